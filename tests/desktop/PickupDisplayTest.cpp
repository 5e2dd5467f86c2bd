// Picking up a protected file as a person does on the desktop: the File ID typed into
// "Pickup file...", a wrong password, the prompt again saying so, the right one; and a
// person who declines the prompt, which ends the pickup without a word.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "DesktopSupport.h"
#include "core/uUtils.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class PickupOnDisplay : public ::testing::Test {
 protected:
  PickupOnDisplay() {
    std::filesystem::create_directories(Shots);
    std::filesystem::create_directories(Home.Path("received"));
    std::ofstream(Home.Path("Settings.ini"))
        << "[Zorvane]\nServiceURL=" << Service.HttpURL() << "\nUserName=demo\nPassword=demo\n"
        << "EMail=demo@example.com\nDownloadDir=" << Home.Path("received") << "\n"
        << "ThreadsCount=2\nChunkSize=1048576\n";
  }

  // Sends Data as File with Password from another program; the File ID.
  std::string SendProtected(const std::string& file, const std::string& data,
                            const std::string& password) {
    WriteFileText(Sender.Path(file), data);
    WriteFileText(Sender.Path("password"), password + "\n");
    const std::string cli = Quote(ZORVANE_CLI) + " --home " + Quote(Sender.Path());
    if (!Shell(cli + " set ServiceURL " + Quote(Service.HttpURL())) ||
        !Shell(cli + " login demo demo"))
      return {};
    const std::string out =
        Shell(cli + " send " + Quote(Sender.Path(file)) + " --to bob@example.com --password-file " +
              Quote(Sender.Path("password")) + " </dev/null 2>/dev/null")
            .value_or("");
    const std::string head = "File ID: ";
    return out.rfind(head, 0) == 0 ? Trim(out.substr(head.size())) : std::string();
  }
  [[nodiscard]] std::vector<std::string> Journal() const {
    return SplitLines(ReadFileText(Home.Path("journal.txt")));
  }
  [[nodiscard]] size_t JournalCount(const std::string& line) const {
    const auto lines = Journal();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // The black hole: the program's visible window of the frame's size.
  QRect MainWindow() {
    QRect found;
    WaitFor(
        [&] {
          for (const auto& [id, geometry] : VisibleWindows("zorvane"))
            if (geometry.size() == QSize(170, 170)) found = geometry;
          return !found.isNull();
        },
        20s);
    return found;
  }
  std::string Failed(const std::string& step) {
    const std::string shot = Shots + "/failed-pickup-" + step + ".png";
    Screenshot(shot);
    return " (screen: " + shot + ")";
  }
  // "Pickup file..." from the black hole's menu (right click, then the keyboard); the File
  // ID typed into its box as a person pastes it, with a blank around it, and Enter.
  void PickUp(const QRect& main, const std::string& fileID) {
    const auto menuShown = [] {
      for (const auto& [id, geometry] : VisibleWindows("zorvane"))
        if (geometry.height() > 200) return true;
      return false;
    };
    XdoTool("mousemove " + std::to_string(main.center().x()) + " " +
            std::to_string(main.center().y()) + " click 3");
    ASSERT_TRUE(WaitFor(menuShown, 10s)) << "the menu did not open" << Failed("menu");
    std::this_thread::sleep_for(200ms);
    XdoTool("key --delay 80 Down Down Return");
    ASSERT_TRUE(WaitForActiveWindow("Pickup file")) << ActiveWindowName() << Failed("file-id");
    XdoTool("type --delay 2 " + Quote(" " + fileID + " "));
    XdoTool("key Return");
  }
  // Waits for the password prompt to have the keyboard for the Nth time.
  void WaitForPrompt(size_t nth) {
    ASSERT_TRUE(WaitFor([&] { return JournalPrompts() >= nth; }, 60s))
        << "no password prompt " << nth << Failed("prompt");
    ASSERT_TRUE(WaitForActiveWindow("Password is required!"))
        << ActiveWindowName() << Failed("prompt");
  }
  [[nodiscard]] size_t JournalPrompts() const {
    const auto lines = Journal();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
      return line.rfind("password\t", 0) == 0;
    }));
  }
  [[nodiscard]] std::vector<std::string> Program() const {
    return {ZORVANE_DESKTOP_PROGRAM, "--home", Home.Path(), "--journal", Home.Path("journal.txt")};
  }
  // Ends the program as a session's end does; it exits well.
  static void End(TProgram& program) {
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
  }

  TReferenceService Service;
  TTempFolder Home;
  TTempFolder Sender;
  const std::string Shots = DESKTOP_SHOTS_DIR;
};

// Whether the dialog at Window shows text in the red of the prompt's problem line. The
// header's picture at the left is left out; the window manager may report the window a
// title bar's height lower than it shows.
bool ShowsRedText(const QImage& screen, const QRect& window) {
  const QRect area = window.adjusted(80, -30, 0, 0);
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), screen.height() - 1); ++y)
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), screen.width() - 1); ++x) {
      const QColor pixel = screen.pixelColor(x, y);
      if (pixel.red() > 150 && pixel.green() < 60 && pixel.blue() < 60) return true;
    }
  return false;
}

// Whether the dialog at Window has been painted: its black header band shows.
bool ShowsHeaderBand(const QImage& screen, const QRect& window) {
  int black = 0;
  const QRect area = window.adjusted(0, -30, 0, 0) & screen.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) black += screen.pixel(x, y) == qRgb(0, 0, 0);
  return black > 200 * 60;
}

// The geometry of the window that has the keyboard.
QRect ActiveWindowGeometry() {
  int x = 0, y = 0, width = 0, height = 0;
  for (const std::string& line : SplitLines(XdoTool("getactivewindow getwindowgeometry --shell"))) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (name == "X") x = value;
    if (name == "Y") y = value;
    if (name == "WIDTH") width = value;
    if (name == "HEIGHT") height = value;
  }
  return {x, y, width, height};
}

std::string RandomData(size_t size) {
  std::string data(size, '\0');
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

TEST_F(PickupOnDisplay, AWrongPasswordIsSaidAndTheRightOneGetsTheFile) {
  const std::string data = RandomData(3 << 20);
  const std::string fileID = SendProtected("Contract.pdf", data, "open sesame");
  ASSERT_FALSE(fileID.empty()) << "the file could not be sent";
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";

  ASSERT_NO_FATAL_FAILURE(PickUp(main, fileID));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt(1));
  // The first prompt has nothing to complain about.
  EXPECT_EQ(Journal().back(), "password\t\t");
  ASSERT_TRUE(WaitFor([] { return ShowsHeaderBand(Screenshot(), ActiveWindowGeometry()); }, 20s))
      << Failed("painted");
  EXPECT_FALSE(ShowsRedText(Screenshot(), ActiveWindowGeometry())) << Failed("no-red");
  XdoTool("type --delay 20 " + Quote("open sesam"));
  XdoTool("key Return");

  // Asked again, with the reason in red under the box, which is empty again.
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt(2));
  EXPECT_EQ(JournalCount("password\tThe password is not correct.\t"), 1u);
  // The first prompt may still be closing: the second one is there once its red line shows.
  ASSERT_TRUE(WaitFor([] { return ShowsRedText(Screenshot(), ActiveWindowGeometry()); }, 20s))
      << Failed("red");
  Screenshot(Shots + "/pickup-password-again.png");
  XdoTool("type --delay 20 " + Quote("open sesame"));
  XdoTool("key Return");

  const std::string received = Home.Path("received/Contract.pdf");
  ASSERT_TRUE(
      WaitFor([&] { return FileExists(received) && !FileExists(received + ".zvpart"); }, 60s))
      << Failed("received");
  EXPECT_TRUE(ReadFileText(received) == data) << "the received file differs";
  EXPECT_EQ(JournalPrompts(), 2u);
  End(program);
  // No error reached the person: no box, no error dialog.
  const std::string log = ReadFileText(Home.Path("Zorvane.log"));
  EXPECT_THAT(log, HasSubstr("the password is not correct"));
  EXPECT_THAT(log, HasSubstr("[TZVDownloader]: Done."));
  EXPECT_THAT(log, Not(HasSubstr("[TfrmMain]: E")));
  for (const std::string& line : Journal()) EXPECT_THAT(line, Not(HasSubstr("box\t"))) << line;
}

// Escape in the password prompt ends that pickup: a log line, no message, no error dialog,
// no file; the program goes on.
TEST_F(PickupOnDisplay, DecliningThePasswordEndsThePickupQuietly) {
  const std::string fileID = SendProtected("Notes.txt", "private notes\n", "open sesame");
  ASSERT_FALSE(fileID.empty()) << "the file could not be sent";
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";

  ASSERT_NO_FATAL_FAILURE(PickUp(main, fileID));
  ASSERT_NO_FATAL_FAILURE(WaitForPrompt(1));
  XdoTool("key Escape");
  const std::string ended = "[TZVDownloader]: No password given: the pickup of " + fileID + " ends";
  ASSERT_TRUE(WaitFor(
      [&] { return ReadFileText(Home.Path("Zorvane.log")).find(ended) != std::string::npos; }, 20s))
      << Failed("declined");
  // Nothing opens for the person to close: the keyboard goes back where it was.
  std::this_thread::sleep_for(1s);
  EXPECT_NE(ActiveWindowName(), "Oooops.... Don't panic!") << Failed("quiet");
  for (const std::string& line : Journal()) EXPECT_THAT(line, Not(HasSubstr("box\t"))) << line;
  EXPECT_THAT(ReadFileText(Home.Path("Zorvane.log")), Not(HasSubstr("No password\n")));
  EXPECT_TRUE(std::filesystem::is_empty(Home.Path("received")));
  // The program is still there for the next pickup.
  EXPECT_FALSE(MainWindow().isNull());
  End(program);
}

}  // namespace

// The desktop program as a person meets it: started against the reference service, a
// file sent through the menu's "Send file..." and picked up again by its File ID through
// "Pickup file...", all with the pointer and the keyboard, then "Exit".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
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
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Share of pixels that differ between the same rectangle of two screenshots.
double ChangedShare(const QImage& a, const QImage& b, const QRect& area) {
  int changed = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
  return static_cast<double>(changed) / (area.width() * area.height());
}

class DesktopRoundTrip : public ::testing::Test {
 protected:
  DesktopRoundTrip() {
    std::filesystem::create_directories(Shots);
    std::filesystem::create_directories(Home.Path("received"));
    std::ofstream(Home.Path("Settings.ini"))
        << "[Zorvane]\nServiceURL=" << Service.HttpURL() << "\nUserName=demo\nPassword=demo\n"
        << "EMail=demo@example.com\nDownloadDir=" << Home.Path("received") << "\n"
        << "ThreadsCount=1\nChunkSize=1048576\n";
  }
  [[nodiscard]] std::vector<std::string> Journal() const {
    return SplitLines(ReadFileText(Home.Path("journal.txt")));
  }
  // True when a notice whose title and text begin with Text was shown, whichever way it
  // took to the user.
  bool NoticeShown(const std::string& text) const {
    for (const std::string& line : Journal())
      if (line.rfind("notice\t", 0) == 0 && line.find("\t" + text) != std::string::npos)
        return true;
    return false;
  }
  bool JournalHas(const std::string& line, size_t times = 1) const {
    const auto lines = Journal();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line)) >= times;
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
  // Keeps the screen as it was when a step failed, for a person to look at.
  std::string Failed(std::string step) {
    // A window's title becomes a plain file name ("?" and "." mean more to the screenshot
    // tool).
    for (char& c : step)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    const std::string shot = Shots + "/failed-" + step + ".png";
    Screenshot(shot);
    return " (screen: " + shot + ")";
  }
  // Opens the command menu with a right click on the black hole and picks an item with
  // the keyboard.
  void Menu(const QRect& main, const std::string& keys) {
    const auto menuShown = [] {
      for (const auto& [id, geometry] : VisibleWindows("zorvane"))
        if (geometry.height() > 200) return true;
      return false;
    };
    XdoTool("mousemove " + std::to_string(main.center().x()) + " " +
            std::to_string(main.center().y()) + " click 3");
    ASSERT_TRUE(WaitFor(menuShown, 10s)) << "the menu did not open" << Failed("menu");
    std::this_thread::sleep_for(200ms);
    XdoTool("key --delay 80 " + keys);
  }

  // Incompressible bytes, so that sending them takes a few seconds.
  static std::string RandomData(size_t size) {
    std::string data(size, '\0');
    std::mt19937_64 random(42);
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      const uint64_t value = random();
      std::memcpy(&data[i], &value, 8);
    }
    return data;
  }
  // Types File into the file dialog that "Send file..." opens and presses Enter; returns
  // once the send-file dialog has the keyboard. On a busy machine the file dialog can be
  // active a moment before its name box takes keys: what was lost is typed again.
  void OpenInFileDialog(const std::string& file) {
    ASSERT_TRUE(WaitForActiveWindow("Open")) << ActiveWindowName() << Failed("open");
    for (int attempt = 0; attempt < 3 && ActiveWindowName() == "Open"; ++attempt) {
      XdoTool("key ctrl+a");
      XdoTool("type --delay 2 " + Quote(file));
      XdoTool("key Return");
      if (WaitForActiveWindow("Send file...", 7s)) return;
    }
    ASSERT_TRUE(WaitForActiveWindow("Send file...")) << ActiveWindowName() << Failed("send");
  }
  // "Send file..." from the menu, the file typed into the file dialog and the recipient
  // into the "To" box; Tab leaves the box for the subject, where Enter presses "Send file".
  // Returns once the transfer started.
  void SendThroughMenu(const QRect& main, const std::string& file) {
    Menu(main, "Down Return");
    ASSERT_NO_FATAL_FAILURE(OpenInFileDialog(file));
    XdoTool("type --delay 2 bob@example.com");
    XdoTool("key Tab Return");
    ASSERT_TRUE(WaitFor([&] { return JournalHas("sound\tcamera_click"); }, 20s));
  }
  [[nodiscard]] std::vector<std::string> Program() const {
    return {ZORVANE_DESKTOP_PROGRAM, "--home", Home.Path(), "--journal", Home.Path("journal.txt")};
  }

  TReferenceService Service;
  TTempFolder Home;
  const std::string Shots = DESKTOP_SHOTS_DIR;
};

TEST_F(DesktopRoundTrip, SendsAndPicksUpThroughTheWindow) {
  const std::string data = RandomData(32 << 20);
  const std::string sample = Home.Path("Holiday film.bin");
  WriteFileText(sample, data);

  TProgram program(
      {ZORVANE_DESKTOP_PROGRAM, "--home", Home.Path(), "--journal", Home.Path("journal.txt")});
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
  // Away from the black hole the iris closes.
  XdoTool("mousemove 20 400");
  std::this_thread::sleep_for(2500ms);
  const QImage idle = Screenshot(Shots + "/idle.png");
  // Per-pixel transparency: the window's transparent corner shows the desktop beneath.
  // (The desktop's background changes from top to bottom only.)
  EXPECT_EQ(idle.pixel(main.left() + 1, main.top() + 1),
            idle.pixel(main.left() - 6, main.top() + 1));
  EXPECT_NE(idle.pixel(main.center()), idle.pixel(main.left() - 6, main.center().y()));
  EXPECT_TRUE(JournalHas("sound\tsuccess"));

  ASSERT_NO_FATAL_FAILURE(SendThroughMenu(main, sample));
  std::this_thread::sleep_for(300ms);
  const QImage sending = Screenshot(Shots + "/transfer.png");
  // The progress display (backdrop, bar, text lines, stop button) covers the black hole.
  EXPECT_GT(ChangedShare(idle, sending, QRect(main.left() + 15, main.top() + 52, 140, 65)), 0.3);

  const std::string done = "Done!\tFile \"Holiday film.bin\" successfully uploaded.\tFile ID: ";
  ASSERT_TRUE(WaitFor([&] { return NoticeShown(done); }, 120s));
  ASSERT_TRUE(WaitFor([&] { return JournalHas("sound\trollover"); }, 5s));
  std::this_thread::sleep_for(700ms);
  Screenshot(Shots + "/notice.png");

  // The File ID reaches the recipient in the service's notice.
  std::string fileID;
  for (const auto& entry : std::filesystem::directory_iterator(Service.DataPath("outbox")))
    fileID = entry.path().stem().string();
  ASSERT_FALSE(fileID.empty());
  EXPECT_THAT(ReadFileText(Service.DataPath("outbox/" + fileID + ".txt")),
              HasSubstr("bob@example.com"));

  Menu(main, "Down Down Return");  // "Pickup file..."
  ASSERT_TRUE(WaitForActiveWindow("Pickup file")) << ActiveWindowName() << Failed("pickup");
  XdoTool("type --delay 2 " + Quote(fileID));
  XdoTool("key Return");
  const std::string received = Home.Path("received/Holiday film.bin");
  // The notice says where the file is; nothing opens by itself.
  ASSERT_TRUE(WaitFor(
      [&] {
        return NoticeShown("File received\t\"Holiday film.bin\" is in " + Home.Path("received"));
      },
      120s));
  EXPECT_TRUE(JournalHas("sound\trollover", 2));
  EXPECT_TRUE(ReadFileText(received) == data) << "the received file differs";

  // The windows that start-up created behind the black hole open from the menu, whose
  // first part now also holds "Copy File ID of ..." for the file sent.
  const std::vector<std::pair<std::string, std::string>> windows = {
      {"Down Down Down Down Down Return", "Feedback?"},
      {"Down Down Down Down Down Down Return", "Software update center"},
      {"Down Down Down Down Down Down Down Return", "Zorvane settings..."},
  };
  for (const auto& [keys, title] : windows) {
    Menu(main, keys);
    EXPECT_TRUE(WaitForActiveWindow(title)) << ActiveWindowName() << Failed(title);
    XdoTool("key Escape");
    EXPECT_TRUE(WaitFor([&] { return ActiveWindowName() != title; }, 10s)) << title;
  }

  // Dragged to 12 pixels from the left edge and 9 above the panel, the black hole snaps
  // into the work area's corner, and the strip follows it.
  const QPoint grip = main.center();
  const QPoint corner(12 + grip.x() - main.left(), 800 - 28 - 9 - 170 + grip.y() - main.top());
  XdoTool("mousemove " + std::to_string(grip.x()) + " " + std::to_string(grip.y()) +
          " mousedown 1 mousemove " + std::to_string(grip.x() + 30) + " " +
          std::to_string(grip.y() + 30) + " sleep 0.1 mousemove " + std::to_string(corner.x()) +
          " " + std::to_string(corner.y()) + " sleep 0.1 mouseup 1");
  QRect moved;
  ASSERT_TRUE(WaitFor(
      [&] {
        moved = MainWindow();
        return moved.topLeft() == QPoint(0, 800 - 28 - 170);
      },
      5s))
      << moved.x() << "," << moved.y();
  const auto strip = [&] {
    for (const auto& [id, geometry] : VisibleWindows("zorvane"))
      if (geometry.size() == QSize(34, 17)) return geometry.topLeft();
    return QPoint();
  };
  EXPECT_TRUE(WaitFor([&] { return strip() == QPoint(170 - 34 + 3, 800 - 28 - 170); }, 5s))
      << strip().x() << "," << strip().y();

  Menu(moved, "Up Return");  // "Exit"
  EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
  const std::string log = ReadFileText(Home.Path("Zorvane.log"));
  EXPECT_THAT(log, MatchesRegex("(.|\n)*\\[TfrmMain\\]: Application started\\. Version: "
                                "[0-9a-f]{40}(.|\n)*"));
  EXPECT_THAT(log, HasSubstr("[TfrmMain]: DoSend(" + sample + ")"));
  EXPECT_THAT(log, HasSubstr("[TZVUploader]: Done."));
  EXPECT_THAT(log, HasSubstr("[TZVDownloader]: Done."));
}

// The middle of what Area of the screen shows in Colour (give or take a little), as a
// person finds a coloured link by eye; a null point when there is none.
QPoint CentreOfColour(const QImage& screen, const QRect& area, QColor colour) {
  QRect found;
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), screen.height() - 1); ++y)
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), screen.width() - 1); ++x) {
      const QColor pixel = screen.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) < 12 &&
          std::abs(pixel.green() - colour.green()) < 12 &&
          std::abs(pixel.blue() - colour.blue()) < 12)
        found |= QRect(x, y, 1, 1);
    }
  return found.isNull() ? QPoint() : found.center();
}

// A person's first start: no account yet. The wizard registers one with the service, the
// black hole comes up, a file goes to two contacts checked in the address book with a
// password, and comes back with that password.
TEST_F(DesktopRoundTrip, FirstStartRegistersThenSendsToTwoContactsWithAPassword) {
  std::ofstream(Home.Path("Settings.ini"))
      << "[Zorvane]\nServiceURL=" << Service.HttpURL() << "\nDownloadDir=" << Home.Path("received")
      << "\nThreadsCount=2\nChunkSize=1048576\n"
      << "[AddressBook]\nBob Marsh=bob@example.org\nAnn Lee=ann.lee@example.com\n"
      << "Carla Diaz=carla.diaz@example.net\n";
  const std::string data = RandomData(3 << 20);
  const std::string sample = Home.Path("Plans.pdf");
  WriteFileText(sample, data);
  TProgram program(Program());

  // The wizard, on the keyboard: Enter takes the new-account choice, the fields follow one
  // another, leaving the last name fills the user name, Enter registers and finishes.
  ASSERT_TRUE(WaitForActiveWindow("Welcome to Zorvane!")) << ActiveWindowName() << Failed("wizard");
  std::this_thread::sleep_for(300ms);
  Screenshot(Shots + "/first-start-wizard.png");
  XdoTool("key Return");
  std::this_thread::sleep_for(300ms);
  XdoTool("type --delay 20 Anna");
  XdoTool("key Tab");
  XdoTool("type --delay 20 Lee");
  XdoTool("key Tab Tab");
  XdoTool("type --delay 20 s3cret");
  XdoTool("key Tab");
  XdoTool("type --delay 20 anna@example.com");
  Screenshot(Shots + "/first-start-new-account.png");
  XdoTool("key Return");
  ASSERT_TRUE(WaitFor(
      [&] {
        return ReadFileText(Home.Path("Settings.ini")).find("UserName=anna_lee") !=
               std::string::npos;
      },
      20s))
      << Failed("register");
  std::this_thread::sleep_for(300ms);
  XdoTool("key Return");  // "Finish"
  ASSERT_TRUE(WaitFor([&] { return JournalHas("box\tAccount information saved"); }, 10s))
      << Failed("saved");
  // The message box, titled with the program's name, takes the keyboard.
  ASSERT_TRUE(WaitForActiveWindow("Zorvane")) << ActiveWindowName() << Failed("saved box");
  XdoTool("key Return");
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear" << Failed("main");

  // "Send file...", the file typed into the file dialog.
  Menu(main, "Down Return");
  ASSERT_NO_FATAL_FAILURE(OpenInFileDialog(sample));
  std::this_thread::sleep_for(500ms);
  // The green "Address Book" link beside the recipients.
  const QPoint link = CentreOfColour(Screenshot(), ActiveWindowGeometry(), QColor(0, 128, 0));
  ASSERT_FALSE(link.isNull()) << Failed("link");
  XdoTool("mousemove " + std::to_string(link.x()) + " " + std::to_string(link.y()) + " click 1");
  ASSERT_TRUE(WaitForActiveWindow("Address book")) << ActiveWindowName() << Failed("book");
  std::this_thread::sleep_for(300ms);
  // Ann Lee and Carla Diaz checked: the keyboard starts on the group's heading, the
  // contacts follow in sorted order. Then "Done".
  XdoTool("key --delay 120 Down space Down Down space");
  Screenshot(Shots + "/first-start-address-book.png");
  XdoTool("key --delay 120 Tab Tab Tab Tab space");
  ASSERT_TRUE(WaitForActiveWindow("Send file...")) << ActiveWindowName() << Failed("done");
  // From the recipients to the password box: checking it puts the keyboard in the empty
  // password box.
  XdoTool("key --delay 120 Tab Tab Tab space");
  XdoTool("type --delay 20 " + Quote("open sesame"));
  Screenshot(Shots + "/first-start-send-file.png");
  XdoTool("key Return");
  const std::string done = "Done!\tFile \"Plans.pdf\" successfully uploaded.\tFile ID: ";
  ASSERT_TRUE(WaitFor([&] { return NoticeShown(done); }, 60s)) << Failed("upload");

  // The notice names both recipients.
  std::string fileID;
  for (const auto& entry : std::filesystem::directory_iterator(Service.DataPath("outbox")))
    fileID = entry.path().stem().string();
  ASSERT_FALSE(fileID.empty());
  const std::string notice = ReadFileText(Service.DataPath("outbox/" + fileID + ".txt"));
  EXPECT_THAT(notice, HasSubstr("To: ann.lee@example.com"));
  EXPECT_THAT(notice, HasSubstr("Cc: carla.diaz@example.net"));
  EXPECT_THAT(notice, ::testing::Not(HasSubstr("bob@example.org")));

  // Picked up again by its File ID, with the password.
  Menu(main, "Down Down Return");  // "Pickup file..."
  ASSERT_TRUE(WaitForActiveWindow("Pickup file")) << ActiveWindowName() << Failed("pickup");
  XdoTool("type --delay 2 " + Quote(fileID));
  XdoTool("key Return");
  ASSERT_TRUE(WaitForActiveWindow("Password is required!"))
      << ActiveWindowName() << Failed("password");
  XdoTool("type --delay 20 " + Quote("open sesame"));
  XdoTool("key Return");
  const std::string received = Home.Path("received/Plans.pdf");
  ASSERT_TRUE(WaitFor(
      [&] { return NoticeShown("File received\t\"Plans.pdf\" is in " + Home.Path("received")); },
      60s))
      << Failed("received");
  EXPECT_TRUE(ReadFileText(received) == data) << "the received file differs";

  Menu(main, "Up Return");  // "Exit"
  EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
}

// A person who leaves the wizard of the first start (Escape, as "Exit") ends the program:
// it stores no account and exits well.
TEST_F(DesktopRoundTrip, LeavingTheFirstStartWizardEndsTheProgram) {
  std::ofstream(Home.Path("Settings.ini")) << "[Zorvane]\nServiceURL=" << Service.HttpURL() << "\n";
  TProgram program(Program());
  ASSERT_TRUE(WaitForActiveWindow("Welcome to Zorvane!")) << ActiveWindowName() << Failed("wizard");
  XdoTool("key Escape");
  EXPECT_EQ(program.WaitForExit(15s), std::optional<int>(0));
  const std::string settings = ReadFileText(Home.Path("Settings.ini"));
  EXPECT_THAT(settings, ::testing::Not(HasSubstr("UserName=")));
  EXPECT_FALSE(JournalHas("box\tAccount information saved"));
  EXPECT_THAT(ReadFileText(Home.Path("Zorvane.log")), HasSubstr("[TfrmMain]: Application started"));
}

// "Exit" while a file is sent: the transfer is cancelled as the program goes down, every
// thread ends and the program exits well.
TEST_F(DesktopRoundTrip, ExitDuringAnUploadEndsTheProgramPromptly) {
  const std::string sample = Home.Path("Large.bin");
  WriteFileText(sample, RandomData(96 << 20));
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
  ASSERT_NO_FATAL_FAILURE(SendThroughMenu(main, sample));
  std::this_thread::sleep_for(300ms);
  Menu(main, "Up Return");  // "Exit", below "Cancel" now
  EXPECT_EQ(program.WaitForExit(15s), std::optional<int>(0));
  const std::string log = ReadFileText(Home.Path("Zorvane.log"));
  EXPECT_THAT(log, HasSubstr("[TZVUploader]: Upload is cancelled by user"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("[TZVUploader]: Done.")));
  EXPECT_FALSE(JournalHas("sound\trollover"));
}

// The end of a session (SIGTERM) while the black hole's frames are still being turned.
TEST_F(DesktopRoundTrip, EndsWellWhenTheSessionEndsAtStartUp) {
  TProgram program(Program());
  ASSERT_FALSE(MainWindow().isNull()) << "the black hole did not appear";
  ::kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
}

}  // namespace

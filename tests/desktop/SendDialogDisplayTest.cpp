// The send-file dialog as a person meets it on a real display, with the keyboard alone
// once the file is chosen: the "Address Book" link reached with Shift+Tab and opened with
// Enter, two contacts checked, one more address typed after them (wrong at first, then
// mended where the dialog points), the file protected with a typed password. The
// service's notice names the three recipients, and the file comes back with that password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "DesktopSupport.h"
#include "core/uUtils.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "transfer/PipelineSupport.h"

namespace {
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class SendDialogOnDisplay : public ::testing::Test {
 protected:
  SendDialogOnDisplay() {
    std::filesystem::create_directories(Shots);
    std::filesystem::create_directories(Home.Path("received"));
    std::ofstream(Home.Path("Settings.ini"))
        << "[Zorvane]\nServiceURL=" << Service.HttpURL() << "\nUserName=demo\nPassword=demo\n"
        << "EMail=demo@example.com\nDownloadDir=" << Home.Path("received") << "\n"
        << "ThreadsCount=2\nChunkSize=1048576\n"
        << "[AddressBook]\nBob Marsh=bob@example.org\nAnn Lee=ann.lee@example.com\n"
        << "Carla Diaz=carla.diaz@example.net\n";
  }
  bool JournalHas(const std::string& line) const {
    for (const std::string& entry : SplitLines(ReadFileText(Home.Path("journal.txt"))))
      if (entry == line) return true;
    return false;
  }
  // The black hole: the program's visible window of the frame's size.
  static QRect BlackHole() {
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
  std::string Failed(const std::string& step) const {
    const std::string shot = Shots + "/failed-send-dialog-" + step + ".png";
    Screenshot(shot);
    return " (screen: " + shot + ")";
  }
  // "Send file..." from the menu of a right click on the black hole; the file typed into
  // the file dialog. On a busy machine the file dialog can be active a moment before its
  // name box takes keys: what was lost is typed again.
  void OpenSendDialog(const QRect& main, const std::string& file) {
    XdoTool("mousemove " + std::to_string(main.center().x()) + " " +
            std::to_string(main.center().y()) + " click 3");
    ASSERT_TRUE(WaitFor(
        [] {
          for (const auto& [id, geometry] : VisibleWindows("zorvane"))
            if (geometry.height() > 200) return true;
          return false;
        },
        10s))
        << "the menu did not open" << Failed("menu");
    XdoTool("key --delay 80 Down Return");
    ASSERT_TRUE(WaitForActiveWindow("Open")) << ActiveWindowName() << Failed("open");
    for (int attempt = 0; attempt < 3 && ActiveWindowName() == "Open"; ++attempt) {
      if (attempt > 0) XdoTool("key ctrl+a");  // the file dialog's own name box
      XdoTool("type --delay 2 " + Quote(file));
      XdoTool("key Return");
      if (WaitForActiveWindow("Send file...", 7s)) return;
    }
    ASSERT_TRUE(WaitForActiveWindow("Send file...")) << ActiveWindowName() << Failed("send");
  }

  TReferenceService Service;
  TTempFolder Home;
  const std::string Shots = DESKTOP_SHOTS_DIR;
};

TEST_F(SendDialogOnDisplay, ContactsATypedAddressAndAPasswordByKeyboard) {
  std::string data(3 << 20, '\0');
  std::mt19937_64 random(7);
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    const uint64_t value = random();
    std::memcpy(&data[i], &value, 8);
  }
  const std::string sample = Home.Path("Budget 2011.xls");
  WriteFileText(sample, data);
  TProgram program(
      {ZORVANE_DESKTOP_PROGRAM, "--home", Home.Path(), "--journal", Home.Path("journal.txt")});
  const QRect main = BlackHole();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear" << Failed("main");
  ASSERT_NO_FATAL_FAILURE(OpenSendDialog(main, sample));

  // The keyboard is in the empty "To" box; one Shift+Tab back is the "Address Book" link,
  // and Enter opens it.
  XdoTool("key shift+Tab Return");
  ASSERT_TRUE(WaitForActiveWindow("Address book")) << ActiveWindowName() << Failed("book");
  // Ann Lee and Carla Diaz checked: the keyboard starts on the group's heading, the
  // contacts follow in sorted order. Then "Done", after "Add contact", "Edit", "Remove".
  XdoTool("key --delay 120 Down space Down Down space");
  XdoTool("key --delay 120 Tab Tab Tab Tab space");
  ASSERT_TRUE(WaitForActiveWindow("Send file...")) << ActiveWindowName() << Failed("done");

  // The chosen contacts stay: the keyboard is after them, on a line of its own. The
  // address typed there lacks its domain's dot.
  XdoTool("type --delay 20 " + Quote("dave@example"));
  // On to the password row: ticking the box puts the keyboard in the empty password box.
  XdoTool("key --delay 120 Tab Tab Tab space");
  XdoTool("type --delay 20 " + Quote("tiger lily"));
  Screenshot(Shots + "/send-dialog-typed.png");
  XdoTool("key Return");
  const std::string refusal =
      "box\t\"dave@example\" is not an e-mail address. Please, correct it in the \"To\" field!";
  ASSERT_TRUE(WaitFor([&] { return JournalHas(refusal); }, 10s)) << Failed("refusal");
  ASSERT_TRUE(WaitForActiveWindow("Zorvane")) << ActiveWindowName() << Failed("refusal box");
  XdoTool("key Return");
  // Back in the dialog, the wrong address is selected: typed over, it is mended. Tab
  // leaves the box for the subject, where Enter presses "Send file".
  ASSERT_TRUE(WaitForActiveWindow("Send file...")) << ActiveWindowName() << Failed("back");
  XdoTool("type --delay 20 " + Quote("dave@example.com"));
  Screenshot(Shots + "/send-dialog-mended.png");
  XdoTool("key Tab Return");

  const std::string outbox = Service.DataPath("outbox");
  std::string fileID;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!std::filesystem::exists(outbox)) return false;
        for (const auto& entry : std::filesystem::directory_iterator(outbox))
          fileID = entry.path().stem().string();
        return !fileID.empty() &&
               ReadFileText(Home.Path("Zorvane.log")).find("[TZVUploader]: Done.") !=
                   std::string::npos;
      },
      60s))
      << Failed("upload");
  const std::string notice = ReadFileText(Service.DataPath("outbox/" + fileID + ".txt"));
  EXPECT_THAT(notice, HasSubstr("To: ann.lee@example.com\r\n"));
  EXPECT_THAT(notice, HasSubstr("Cc: carla.diaz@example.net\r\n"));
  EXPECT_THAT(notice, HasSubstr("Cc: dave@example.com\r\n"));
  EXPECT_THAT(notice, Not(HasSubstr("bob@example.org")));
  EXPECT_THAT(notice, Not(HasSubstr("dave@example\r\n")));

  // The file comes back whole with the password that was typed, and nothing before it.
  TPipelineApp pickup(Service);
  pickup.Platform().QueuePassword("tiger lily");
  const std::string received = pickup.Pickup(fileID);
  ASSERT_FALSE(received.empty()) << pickup.LogFileText();
  EXPECT_EQ(pickup.Platform().PasswordDialogs(), 1);
  EXPECT_TRUE(ReadFileText(received) == data) << "the received file differs";

  ::kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
}

}  // namespace

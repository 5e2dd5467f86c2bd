/*
 * Helpers that drive the built desktop program as a user would. The fixture writes a settings file
 * that points at the reference service and builds the program's command line. The helpers find the
 * program's windows by their size, send mouse and keys through XdoTool, and read the journal file
 * the program writes. Waits are bounded. When a step fails, Failed saves a screenshot and its path
 * is added to the assertion message.
 */
#include "DesktopProgram.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/uUtils.h"

using namespace std::chrono_literals;

TDesktopProgramTest::TDesktopProgramTest(bool account, const std::string& more) {
  // Both folders must exist before the program runs; "received" is the DownloadDir written below.
  std::filesystem::create_directories(Shots);
  std::filesystem::create_directories(Home.Path("received"));
  std::ofstream settings(Home.Path("Settings.ini"));
  settings << "[Zorvane]\nServiceURL=" << Service.HttpURL() << "\n";
  if (account) settings << "UserName=demo\nPassword=demo\nEMail=demo@example.com\n";
  // More is appended as it is, so a test can add its own lines after the fixed settings.
  settings << "DownloadDir=" << Home.Path("received") << "\nThreadsCount=1\n" << more;
}

std::vector<std::string> TDesktopProgramTest::Program(
    const std::vector<std::string>& environment) const {
  std::vector<std::string> argv;
  // With an environment given, the program runs through /usr/bin/env, so the NAME=value pairs
  // apply only to its process.
  if (!environment.empty()) {
    argv.push_back("/usr/bin/env");
    argv.insert(argv.end(), environment.begin(), environment.end());
  }
  argv.insert(argv.end(), {ZORVANE_DESKTOP_PROGRAM, "--home", Home.Path(), "--journal",
                           Home.Path("journal.txt")});
  return argv;
}

bool TDesktopProgramTest::JournalHas(const std::string& line) const {
  // The whole journal is reread on each call, so lines written since the last check are seen; a
  // line must match in full.
  for (const std::string& entry : SplitLines(ReadFileText(Home.Path("journal.txt"))))
    if (entry == line) return true;
  return false;
}

std::string TDesktopProgramTest::JournalLine(const std::string& prefix) const {
  for (const std::string& entry : SplitLines(ReadFileText(Home.Path("journal.txt"))))
    if (entry.rfind(prefix, 0) == 0) return entry;
  return {};
}

QRect TDesktopProgramTest::MainWindow() {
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

QRect TDesktopProgramTest::Strip() {
  for (const auto& [id, geometry] : VisibleWindows("zorvane"))
    if (geometry.size() == QSize(34, 17)) return geometry;
  return {};
}

bool TDesktopProgramTest::MenuShown() {
  for (const auto& [id, geometry] : VisibleWindows("zorvane"))
    if (geometry.height() > 200) return true;
  return false;
}

void ClickAt(QPoint point, int button) {
  XdoTool("mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) + " click " +
          std::to_string(button));
}

void TDesktopProgramTest::Menu(const QRect& main, const std::string& keys) {
  ClickAt(main.center(), 3);
  ASSERT_TRUE(WaitFor(MenuShown, 10s)) << "the menu did not open" << Failed("menu");
  std::this_thread::sleep_for(200ms);
  XdoTool("key --delay 80 " + keys);
}

void TDesktopProgramTest::SendThroughMenu(const QRect& main, const std::string& file) {
  Menu(main, "Down Return");
  ASSERT_TRUE(WaitForActiveWindow("Open")) << ActiveWindowName() << Failed("open");
  // The file dialog can be active a moment before its name box takes keys.
  for (int attempt = 0; attempt < 3 && ActiveWindowName() == "Open"; ++attempt) {
    XdoTool("key ctrl+a");
    XdoTool("type --delay 2 " + Quote(file));
    XdoTool("key Return");
    if (WaitForActiveWindow("Send file...", 7s)) break;
  }
  ASSERT_TRUE(WaitForActiveWindow("Send file...")) << ActiveWindowName() << Failed("send");
  XdoTool("type --delay 2 bob@example.com");
  XdoTool("key Tab Return");
  // The journal line "sound\tcamera_click" is taken as the sign that the transfer started; the
  // wait is up to 20 seconds.
  ASSERT_TRUE(WaitFor([&] { return JournalHas("sound\tcamera_click"); }, 20s)) << Failed("started");
}

void TDesktopProgramTest::PickUpThroughMenu(const QRect& main, const std::string& fileID) {
  Menu(main, "Down Down Return");
  ASSERT_TRUE(WaitForActiveWindow("Pickup file")) << ActiveWindowName() << Failed("pickup");
  XdoTool("type --delay 2 " + Quote(fileID));
  XdoTool("key Return");
}

std::string TDesktopProgramTest::LastFileID() const {
  std::string fileID;
  // The stem of the last entry the iterator yields; empty when outbox has no entries.
  for (const auto& entry : std::filesystem::directory_iterator(Service.DataPath("outbox")))
    fileID = entry.path().stem().string();
  return fileID;
}

std::string TDesktopProgramTest::Failed(const std::string& step) {
  // Each step name has one file, so a second failure of the same step overwrites the earlier
  // screenshot.
  const std::string shot = Shots + "/failed-" + step + ".png";
  Screenshot(shot);
  return " (screen: " + shot + ")";
}

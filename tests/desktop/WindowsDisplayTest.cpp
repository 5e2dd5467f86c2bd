// The program's windows on a real desktop: the strip stays clickable over a black hole
// that stays on top, the pointer passes through the black hole's transparent pixels, the
// send dialog has its taskbar entry, one program runs per folder, and the program ends
// well by Ctrl+Q, SIGTERM and SIGINT whatever window is open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <sstream>
#include <thread>

#include "DesktopProgram.h"
#include "core/uUtils.h"

namespace {
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// A window of another program that counts the presses it gets.
class TWindowBelow : public QWidget {
 public:
  TWindowBelow() {
    setWindowTitle("Window below");
    setGeometry(400, 200, 480, 400);
  }
  int Presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

// The id of the window that has the keyboard.
std::string ActiveWindowId() {
  std::string id = XdoTool("getactivewindow");
  while (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

// True when a taskbar lists the window Id: the window manager manages it and it does not
// ask to be left out.
bool InTaskbar(const std::string& id) {
  std::string managed = Shell("xprop -root _NET_CLIENT_LIST").value_or("");
  std::replace(managed.begin(), managed.end(), ',', ' ');
  const std::string hex = "0x" + QString::number(std::stoul(id), 16).toStdString();
  std::istringstream words(managed);
  std::string word;
  bool listed = false;
  while (words >> word) listed = listed || word == hex;
  return listed && Shell("xprop -id " + id + " _NET_WM_STATE")
                           .value_or("")
                           .find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos;
}

// The program's windows that a taskbar lists.
int TaskbarEntries() {
  int count = 0;
  for (const auto& [id, geometry] : VisibleWindows("zorvane")) count += InTaskbar(id);
  return count;
}

class WindowsOnTheDesktop : public TDesktopProgramTest {
 protected:
  explicit WindowsOnTheDesktop(bool account = true, const std::string& more = {})
      : TDesktopProgramTest(account, more) {}
};

class StayingOnTop : public WindowsOnTheDesktop {
 protected:
  StayingOnTop() : WindowsOnTheDesktop(true, "OnTop=True\n") {}
};

TEST_F(StayingOnTop, TheStripsButtonsStayClickable) {
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
  // A click on the black hole (the window manager raises it), then on the strip's menu
  // button: the menu opens, however often.
  for (int round = 0; round < 2; ++round) {
    ClickAt(main.center());
    std::this_thread::sleep_for(300ms);
    const QRect strip = Strip();
    ASSERT_FALSE(strip.isNull()) << Failed("strip");
    if (round == 0) {
      Screenshot(Shots + "/stay-on-top.png");
      EXPECT_EQ(TaskbarEntries(), 0);
    }
    ClickAt(QPoint(strip.left() + 8, strip.top() + 8));
    ASSERT_TRUE(WaitFor(MenuShown, 10s)) << "round " << round << Failed("strip-menu");
    XdoTool("key Escape");
    ASSERT_TRUE(WaitFor([] { return !MenuShown(); }, 10s));
  }
  // The close button ends the program.
  const QRect strip = Strip();
  ClickAt(QPoint(strip.right() - 8, strip.top() + 8));
  EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
}

TEST_F(WindowsOnTheDesktop, ThePointerPassesThroughTheBlackHolesTransparentPixels) {
  TWindowBelow below;
  below.show();
  ASSERT_TRUE(WaitForActiveWindow("Window below"));
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
  ASSERT_TRUE(below.geometry().contains(main)) << "the black hole is not over the window";
  // The black hole's middle is its own.
  ClickAt(main.center());
  std::this_thread::sleep_for(500ms);
  WaitFor([] { return false; }, 300ms);
  EXPECT_EQ(below.Presses, 0);
  // Its top left corner is transparent: the window below takes the click.
  ClickAt(main.topLeft() + QPoint(3, 3));
  EXPECT_TRUE(WaitFor([&] { return below.Presses == 1; }, 5s)) << below.Presses;
}

TEST_F(WindowsOnTheDesktop, TheSendDialogHasATaskbarEntry) {
  WriteFileText(Home.Path("Plans.pdf"), "plans");
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
  Menu(main, "Down Return");
  ASSERT_TRUE(WaitForActiveWindow("Open")) << ActiveWindowName() << Failed("open");
  for (int attempt = 0; attempt < 3 && ActiveWindowName() == "Open"; ++attempt) {
    XdoTool("key ctrl+a");
    XdoTool("type --delay 2 " + Quote(Home.Path("Plans.pdf")));
    XdoTool("key Return");
    if (WaitForActiveWindow("Send file...", 7s)) break;
  }
  ASSERT_TRUE(WaitForActiveWindow("Send file...")) << ActiveWindowName() << Failed("send");
  const std::string id = ActiveWindowId();
  // What a taskbar reads: a managed, ordinary window that belongs to no other window and
  // does not ask to be left out. It is the program's only entry.
  EXPECT_TRUE(InTaskbar(id));
  const std::string properties =
      Shell("xprop -id " + id + " _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR").value_or("");
  EXPECT_THAT(properties, HasSubstr("_NET_WM_WINDOW_TYPE_NORMAL"));
  EXPECT_THAT(properties, Not(HasSubstr("_NET_WM_WINDOW_TYPE_DIALOG")));
  EXPECT_THAT(properties, HasSubstr("WM_TRANSIENT_FOR:  not found"));
  EXPECT_EQ(TaskbarEntries(), 1);
  Screenshot(Shots + "/send-file-taskbar.png");
  // Ctrl+Q in the dialog ends the program.
  XdoTool("key ctrl+q");
  EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
}

TEST_F(WindowsOnTheDesktop, ASecondStartBringsTheRunningProgramBack) {
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
  // The black hole and its strip have no taskbar entry: the tray icon stands for them.
  EXPECT_EQ(TaskbarEntries(), 0);
  // With a tray icon the black hole can be hidden ("Hide", above "Exit").
  Menu(main, "Up Up Return");
  const auto blackHoles = [] {
    int count = 0;
    for (const auto& [id, geometry] : VisibleWindows("zorvane"))
      count += geometry.size() == QSize(170, 170);
    return count;
  };
  ASSERT_TRUE(WaitFor([&] { return blackHoles() == 0; }, 10s)) << Failed("hide");
  TProgram second(Program());
  EXPECT_EQ(second.WaitForExit(20s), std::optional<int>(0));
  EXPECT_FALSE(MainWindow().isNull()) << Failed("back");
  EXPECT_EQ(blackHoles(), 1);
  EXPECT_TRUE(WaitFor([&] { return !Strip().isNull(); }, 5s)) << Failed("strip back");
  EXPECT_EQ(TaskbarEntries(), 0);
  // Ctrl+Q on the black hole ends it.
  ClickAt(MainWindow().center());
  std::this_thread::sleep_for(300ms);
  XdoTool("key ctrl+q");
  EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
}

class FirstStart : public WindowsOnTheDesktop {
 protected:
  FirstStart() : WindowsOnTheDesktop(false) {}
};

TEST_F(FirstStart, SigtermWhileTheWizardIsOpenEndsTheProgramWell) {
  TProgram program(Program());
  ASSERT_TRUE(WaitForActiveWindow("Welcome to Zorvane!")) << ActiveWindowName() << Failed("wizard");
  // A second start meanwhile brings the wizard to the front instead.
  TProgram second(Program());
  EXPECT_EQ(second.WaitForExit(20s), std::optional<int>(0));
  ::kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.WaitForExit(15s), std::optional<int>(0));
  EXPECT_THAT(ReadFileText(Home.Path("Settings.ini")), Not(HasSubstr("UserName=")));
}

TEST_F(WindowsOnTheDesktop, SigintWhileAModalDialogIsOpenEndsTheProgramWell) {
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
  Menu(main, "Down Down Return");  // "Pickup file..."
  ASSERT_TRUE(WaitForActiveWindow("Pickup file")) << ActiveWindowName() << Failed("pickup");
  ::kill(program.Pid(), SIGINT);
  EXPECT_EQ(program.WaitForExit(15s), std::optional<int>(0));
  EXPECT_THAT(ReadFileText(Home.Path("Zorvane.log")), Not(HasSubstr("Exception")));
}

}  // namespace

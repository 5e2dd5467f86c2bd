/*
 * Tests for the main window, in three groups. The first group checks the pure rules for the
 * progress percentage, the tray hint and the iris hover state. The second group uses a fixture
 * that builds the window only on first use, after a test has set its settings and the scripted
 * transfer manager's state. Those tests drive the window through actions, synthetic Qt events and
 * hand-run ReDraw ticks. They then check what the test platform recorded: questions, sounds, log
 * lines, journal entries and started transfers. The last test runs a real send and pickup against
 * the reference service.
 */
#include "ui/uMainForm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <regex>
#include <thread>

#include "UiTestSupport.h"
#include "core/uAppSettings.h"
#include "core/uFormsUserInteractions.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/Servers.h"
#include "ui/uBlackHole.h"
#include "ui/uButtonsForm.h"
#include "ui/uDesktopIntegration.h"
#include "ui/uQtPlatform.h"
#include "ui/uSettings.h"
#include "ui/uWindowUtils.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Types Recipients into the send-file dialog and presses "Send file".
void SendTo(QWidget* sendFile, const char* recipients) {
  // The dialog's children are found by object name, so "edTo" and "edSendFile" must match the send
  // dialog's names. The recipients are typed before the click so that the click sends with them.
  sendFile->findChild<QPlainTextEdit*>("edTo")->setPlainText(recipients);
  QTest::mouseClick(sendFile->findChild<QPushButton*>("edSendFile"), Qt::LeftButton);
}

// The cases show that halves round to even. 3/200 is 1.5 % and gives 2; 5/200 is 2.5 % and also
// gives 2; 7/200 is 3.5 % and gives 4; 1/200 is 0.5 % and gives 0. A total of zero gives 0, more
// than the total is held at 100, negative progress at 0. The 5e9/1e10 case needs 64-bit
// arithmetic.
TEST(MainFormRules, ProgressPercent) {
  const std::vector<std::tuple<int64_t, int64_t, int>> cases = {
      {0, 0, 0},       {5, 0, 0},       {0, 100, 0},  {50, 100, 50},
      {1, 200, 0},     {3, 200, 2},     {5, 200, 2},  {7, 200, 4},
      {199, 200, 100}, {150, 100, 100}, {-5, 100, 0}, {1000, 1000, 100},
      {42, 100, 42},   {1, 3, 33},      {2, 3, 67},   {5000000000LL, 10000000000LL, 50},
  };
  for (const auto& [transferred, total, percent] : cases) {
    // Each failure is labelled with its transferred/total pair, since all cases share one loop.
    SCOPED_TRACE(std::to_string(transferred) + "/" + std::to_string(total));
    EXPECT_EQ(ProgressPercent(transferred, total), percent);
  }
}

// An idle manager shows only the program's name, whatever the percent and speed. Uploads and
// downloads both show "percent% @ speed" without changing the numbers, including 0 and 100.
TEST(MainFormRules, TrayHint) {
  EXPECT_EQ(TrayHint(tmsIdle, 42, "130 KB/s"), "Zorvane");
  EXPECT_EQ(TrayHint(tmsUploading, 42, "130 KB/s"), "42% @ 130 KB/s");
  EXPECT_EQ(TrayHint(tmsDwnoading, 0, "0 KB/s"), "0% @ 0 KB/s");
  EXPECT_EQ(TrayHint(tmsDwnoading, 100, "9 KB/s"), "100% @ 9 KB/s");
}

TEST(MainFormRules, IrisOpensOnlyUnderThePointerOfAnIdleBlackHole) {
  const std::vector<std::tuple<TPoint, bool, TBladesState>> cases = {
      {{85, 85}, false, bsOpening},  {{85, 85}, true, bsClosing},   {{85, 1}, false, bsOpening},
      {{85, 0}, false, bsClosing},   {{170, 85}, false, bsClosing}, {{169, 85}, false, bsOpening},
      {{0, 0}, false, bsClosing},    {{24, 24}, false, bsClosing},  {{25, 25}, false, bsOpening},
      {{-40, 300}, true, bsClosing},
  };
  for (const auto& [point, busy, state] : cases) {
    SCOPED_TRACE(std::to_string(point.X) + "," + std::to_string(point.Y) + (busy ? " busy" : ""));
    EXPECT_EQ(HoverState(point, busy), state);
  }
}

// The main window of a registered program whose account is set, over a transfer manager
// whose state each test sets.
class MainFormTest : public ::testing::Test {
 protected:
  // The account is filled before any window exists, so sending tests get past the account check
  // unless they clear it.
  MainFormTest() {
    AppSettings->SetString("UserName", "demo");
    AppSettings->SetString("Password", "demo");
  }
  // Creation is deferred so a test can set NoSound, OnTop or the platform first. Resetting FMain
  // makes the next call build a fresh window that reads the settings again.
  TfrmMain& Main() {
    if (!FMain) FMain = std::make_unique<TfrmMain>();
    return *FMain;
  }
  // Writes the scripted manager's fields directly. Nothing is pushed to the window; alMainUpdate
  // and ReDraw read these fields when called.
  void SetBusy(TTransferManagerState state, int64_t total = 0, int64_t transferred = 0) {
    Transfers->State = state;
    Transfers->TotalBytes = total;
    Transfers->Transferred = transferred;
  }
  // Only the message texts are kept, so tests can match the order of questions asked without their
  // styles.
  [[nodiscard]] std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const auto& q : App.Platform().Questions()) texts.push_back(q.Text);
    return texts;
  }

  // Members are destroyed in reverse order. The window in FMain goes first, then the transfers,
  // then the app and its settings, so the window never outlives what it uses.
  TDesktopTestApp App;
  TScriptedTransfers Transfers;
  std::unique_ptr<TfrmMain> FMain;
};

// One construction both writes the defaults and leaves its startup trace in the log and the sound
// list.
TEST_F(MainFormTest, CreationWritesDefaultsLogsTheBuildAndPlaysTheStartupSound) {
  Main();
  EXPECT_EQ(AppSettings->GetString("DownloadDir"), App.Path("Documents/My Downloads"));
  EXPECT_EQ(AppSettings->GetString("SndTransferFinished"), "rollover");
  // The build id must be exactly 40 lowercase hex digits. The optional \r lets the log use either
  // line ending.
  EXPECT_THAT(App.LogFileText(),
              MatchesRegex("(.|\n)*\\[TfrmMain\\]: Application started\\. Version: "
                           "[0-9a-f]{40}\r?\n(.|\n)*"));
  // The logged id must also be the same one BuildId reports, not just well formed.
  EXPECT_THAT(App.LogFileText(), HasSubstr(std::string("Version: ") + BuildId()));
  EXPECT_THAT(App.Platform().SoundsPlayed(), ElementsAre("resource:success"));
}

TEST_F(MainFormTest, NoStartupSoundWhenSoundsAreOff) {
  AppSettings->SetBool("NoSound", true);
  Main();
  EXPECT_TRUE(App.Platform().SoundsPlayed().empty());
}

// Before the first frame is pushed, the window keeps the 173 x 170 box of the black hole.
// StripFollowsTheWindow shows it becoming 170 x 170 after a ReDraw.
TEST_F(MainFormTest, WindowIsTheBlackHoleWithTheStopButtonHidden) {
  TfrmMain& main = Main();
  EXPECT_TRUE(main.windowFlags() & Qt::Tool);
  EXPECT_TRUE(main.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(main.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(main.size(), QSize(173, 170));
  EXPECT_EQ(main.imgStopTransfer->geometry(), QRect(62, 100, 49, 17));
  EXPECT_EQ(main.imgStopTransfer->toolTip(), "Stop transfer");
  EXPECT_FALSE(main.imgStopTransfer->isVisibleTo(&main));
  EXPECT_TRUE(main.acceptDrops());
  EXPECT_EQ(main.tmrReDraw->interval(), 100);
  EXPECT_TRUE(main.tmrReDraw->isActive());
  // First placed in the middle of the screen.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // A tolerance of 2 absorbs the rounding of centring an odd width on the screen.
  EXPECT_LE((main.geometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(MainFormTest, MenuHoldsTheCommandsInOrderWithTheirTagsAndIcons) {
  TfrmMain& main = Main();
  main.show();
  // Visibility and enabled state are set by alMainUpdate, so it runs before the menu is read.
  main.alMainUpdate();
  std::vector<std::string> items;
  for (QAction* action : main.pmTray->actions()) {
    if (action->isSeparator()) {
      items.push_back("-");
      continue;
    }
    // Each entry reads "tag text", plus " (hidden)" when invisible. The File ID item has tag 0 and
    // no text yet, hence the double space.
    items.push_back(std::to_string(action->data().toInt()) + " " + action->text().toStdString() +
                    (action->isVisible() ? "" : " (hidden)"));
    // The commands of the tags have their icons.
    if (action->data().toInt() != 0) {
      // Only tagged commands are checked for icons. The untagged File ID item is skipped.
      EXPECT_EQ(action->icon().availableSizes().value(0), QSize(16, 16)) << items.back();
    }
  }
  // The File ID item waits for a sent file; "Hide" for a tray icon to bring the window
  // back (the offscreen platform has none).
  EXPECT_THAT(items, ElementsAre("2 Send file...", "5 Pickup file...", "8 Cancel (hidden)",
                                 "9 Show received files...", "0  (hidden)", "-",
                                 "7 Bug reporting/Feedback...", "11 Updates...", "3 Settings...",
                                 "6 Show debug console... (hidden)", "-", "10 Stay on top",
                                 "1 Hide (hidden)", "4 Exit"));
  EXPECT_EQ(main.pmTray->defaultAction(), main.ASendFile);
  EXPECT_TRUE(main.AStayOnTop->isCheckable());
  EXPECT_EQ(main.AShowVersion->shortcut(), QKeySequence("Ctrl+Alt+V"));
  // The version command has a shortcut but is not a menu item.
  EXPECT_FALSE(main.pmTray->actions().contains(main.AShowVersion));
  EXPECT_EQ(main.Desktop->TrayIcon()->contextMenu(), main.pmTray);
  EXPECT_EQ(main.Desktop->TrayIcon()->toolTip(), "Zorvane");
}

// The last case returns to idle to show that Send and Pickup come back once a transfer ends, not
// just that they go away.
TEST_F(MainFormTest, CommandsFollowTheTransferState) {
  TfrmMain& main = Main();
  const std::vector<std::pair<TTransferManagerState, bool>> cases = {
      {tmsIdle, false}, {tmsUploading, true}, {tmsDwnoading, true}, {tmsIdle, false}};
  for (const auto& [state, busy] : cases) {
    SCOPED_TRACE(state);
    SetBusy(state);
    main.alMainUpdate();
    EXPECT_EQ(main.ASendFile->isEnabled(), !busy);
    EXPECT_EQ(main.ADownloadFile->isEnabled(), !busy);
    EXPECT_EQ(main.ACancel->isVisible(), busy);
    // These stay usable in every state. The debug console command stays hidden in every state.
    for (QAction* always : {main.AShowHide, main.ASettings, main.AExit, main.AFeedback,
                            main.AShowFiles, main.AStayOnTop, main.AUpdates, main.AShowVersion})
      EXPECT_TRUE(always->isEnabled() && always->isVisible()) << always->text().toStdString();
    EXPECT_FALSE(main.AShowDbgConsole->isVisible());
  }
}

TEST_F(MainFormTest, ShowHideTogglesTheWindowAndTheStripWithIt) {
  TfrmMain& main = Main();
  main.show();
  EXPECT_TRUE(main.FButtons->isVisible());
  main.alMainUpdate();
  EXPECT_EQ(main.AShowHide->text(), "Hide");
  // The command flips the current visibility, and the button strip follows. The caption changes
  // only at the next alMainUpdate.
  main.alMainExecute(TfrmMain::cmdShowHide);
  EXPECT_FALSE(main.isVisible());
  EXPECT_FALSE(main.FButtons->isVisible());
  main.alMainUpdate();
  EXPECT_EQ(main.AShowHide->text(), "Show");
  main.alMainExecute(TfrmMain::cmdShowHide);
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.FButtons->isVisible());
}

TEST_F(MainFormTest, StripFollowsTheWindow) {
  TfrmMain& main = Main();
  main.show();
  main.move(200, 150);
  // After the resize, the strip's x is 200 + 170 - 34 + 3 = 339: three pixels right of a point 34
  // pixels in from the window's right edge, at the window's top.
  main.ReDraw();  // the first pushed frame gives the window the frame's size
  // Pending move events are delivered before the strip is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(main.size(), QSize(170, 170));
  EXPECT_EQ(main.FButtons->pos(), QPoint(200 + 170 - 34 + 3, 150));
  main.move(20, 40);
  QCoreApplication::processEvents();
  EXPECT_EQ(main.FButtons->pos(), QPoint(20 + 170 - 34 + 3, 40));
}

// The cases pin a snap distance of 20 pixels. At 20 from the left the window jumps flush, at 21 it
// stays put. Anything beyond an edge is held at that edge. A corner snaps both axes at once.
TEST_F(MainFormTest, DraggingSnapsToEveryEdgeAndCornerOfTheWorkArea) {
  TfrmMain& main = Main();
  main.show();
  main.ReDraw();
  const TRect area = WorkArea();
  const int w = main.width(), h = main.height();
  // The middle position is far from every edge, so neither axis snaps there.
  const int midX = (area.Left + area.Right - w) / 2, midY = (area.Top + area.Bottom - h) / 2;
  // Proposed top left corner, and where the window ends up.
  const std::vector<std::tuple<const char*, QPoint, QPoint>> cases = {
      {"middle", {midX, midY}, {midX, midY}},
      {"21 from the left", {area.Left + 21, midY}, {area.Left + 21, midY}},
      {"20 from the left", {area.Left + 20, midY}, {area.Left, midY}},
      {"15 from the left", {area.Left + 15, midY}, {area.Left, midY}},
      {"beyond the left", {area.Left - 60, midY}, {area.Left, midY}},
      {"20 from the right", {area.Right - w - 20, midY}, {area.Right - w, midY}},
      {"21 from the right", {area.Right - w - 21, midY}, {area.Right - w - 21, midY}},
      {"beyond the right", {area.Right - w + 90, midY}, {area.Right - w, midY}},
      {"near the top", {midX, area.Top + 7}, {midX, area.Top}},
      {"beyond the top", {midX, area.Top - 100}, {midX, area.Top}},
      {"near the bottom", {midX, area.Bottom - h - 19}, {midX, area.Bottom - h}},
      {"beyond the bottom", {midX, area.Bottom + 5}, {midX, area.Bottom - h}},
      {"top left", {area.Left - 3, area.Top + 12}, {area.Left, area.Top}},
      {"top right", {area.Right - w + 4, area.Top - 9}, {area.Right - w, area.Top}},
      {"bottom left", {area.Left + 2, area.Bottom - h + 30}, {area.Left, area.Bottom - h}},
      {"bottom right", {area.Right, area.Bottom}, {area.Right - w, area.Bottom - h}},
  };
  for (const auto& [name, proposed, expected] : cases) {
    SCOPED_TRACE(name);
    // MoveSnapped is called directly with a proposed top left corner. The window's position
    // afterwards is the result.
    main.MoveSnapped(proposed);
    EXPECT_EQ(main.pos(), expected);
  }
}

TEST_F(MainFormTest, PressingAnyButtonDragsTheWindowAndARightClickOpensTheMenu) {
  TfrmMain& main = Main();
  main.show();
  main.ReDraw();
  main.move(300, 200);
  const TRect area = WorkArea();
  // Press and move events carry the button as held. The release carries none, as a real release
  // would.
  const auto send = [&](QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button) {
    QMouseEvent event(type, local, global, button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &event);
  };
  // Dragged by the middle button to 10 pixels from the left edge: flush with it.
  const QPoint grip(60, 70);
  send(QEvent::MouseButtonPress, grip, main.mapToGlobal(grip), Qt::MiddleButton);
  // The global target puts the window's left edge 10 pixels inside the work area's left. That is
  // within the snap distance, so it ends flush. Its y of 250 is far enough from the top and bottom
  // edges to stay unchanged.
  const QPoint target(area.Left + 10 + grip.x(), 250 + grip.y());
  send(QEvent::MouseMove, grip, target, Qt::MiddleButton);
  send(QEvent::MouseButtonRelease, grip, target, Qt::MiddleButton);
  EXPECT_EQ(main.pos(), QPoint(area.Left, 250));
  // A drag, even with a button other than the right, opens no menu.
  EXPECT_FALSE(main.pmTray->isVisible());
  // A right click that does not move opens the command menu.
  send(QEvent::MouseButtonPress, grip, main.mapToGlobal(grip), Qt::RightButton);
  send(QEvent::MouseButtonRelease, grip, main.mapToGlobal(grip), Qt::RightButton);
  EXPECT_TRUE(main.pmTray->isVisible());
  // The menu is closed so it is not left open behind the test.
  main.pmTray->hide();
}

TEST_F(MainFormTest, TickWhileBusyShowsTheStopButtonAndProgressInTheTrayHint) {
  TfrmMain& main = Main();
  main.show();
  // 420 of 1000 bytes is 42 %.
  SetBusy(tmsUploading, 1000, 420);
  // The speed depends on real time, so only its form is matched, not its value.
  main.TransferSpeed.Start();
  main.ReDraw();
  EXPECT_TRUE(main.imgStopTransfer->isVisible());
  EXPECT_EQ(main.imgStopTransfer->pos(), QPoint(62, 100));
  EXPECT_THAT(main.Desktop->TrayIcon()->toolTip().toStdString(), MatchesRegex("42% @ [0-9]+ KB/s"));
  // 1500 of 1000 is held at 100 %.
  SetBusy(tmsDwnoading, 1000, 1500);
  main.ReDraw();
  EXPECT_THAT(main.Desktop->TrayIcon()->toolTip().toStdString(),
              MatchesRegex("100% @ [0-9]+ KB/s"));
  SetBusy(tmsIdle);
  main.ReDraw();
  // Going idle hides the stop button and sets the tray hint back to the program's name.
  EXPECT_FALSE(main.imgStopTransfer->isVisible());
  EXPECT_EQ(main.Desktop->TrayIcon()->toolTip(), "Zorvane");
}

TEST_F(MainFormTest, PasswordQuestionWaitsWhileTheWindowIsHidden) {
  TfrmMain& main = Main();
  // With the timer stopped, only the test's own ReDraw calls can serve the question. That makes
  // "not while hidden" checkable.
  main.tmrReDraw->stop();  // ticks are run by hand here
  App.Platform().QueuePassword("opensesame");
  std::string password;
  std::atomic<bool> answered{false};
  // AskForPassword blocks on the coordinator thread until the window thread answers it. The queued
  // password is what the platform's dialog returns.
  std::thread coordinator([&] { answered = UserInteractions->AskForPassword(password); });
  // Twenty hidden ticks, 5 ms apart, show that a hidden window holds the question back rather than
  // just being slow.
  for (int tick = 0; tick < 20; ++tick) {
    main.ReDraw();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(App.Platform().PasswordDialogs(), 0);
  main.show();
  // Once shown, the question is taken at the next ticks. WaitUntil keeps ticking until exactly one
  // dialog has run.
  ASSERT_TRUE(WaitUntil([&] {
    main.ReDraw();
    return App.Platform().PasswordDialogs() == 1;
  }));
  coordinator.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(password, "opensesame");
}

TEST_F(MainFormTest, DroppingSendsTheFirstFileOnly) {
  TfrmMain& main = Main();
  WriteFileText(App.Path("first.txt"), "1");
  WriteFileText(App.Path("second.txt"), "2");
  std::string asked;
  // The send dialog is rejected, so the drop reaches the dialog with its file but starts no
  // transfer.
  OnNextModal([&](QWidget* dialog) {
    asked = dialog->findChild<QLabel*>("lblFileName")->text().toStdString();
    qobject_cast<QDialog*>(dialog)->reject();
  });
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(App.Path("first.txt"))),
                QUrl::fromLocalFile(QString::fromStdString(App.Path("second.txt")))});
  QDragEnterEvent enter(QPoint(80, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&main, &enter);
  // The drag must be accepted on entry, or the drop would not be offered.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(80, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&main, &drop);
  ASSERT_TRUE(WaitUntil([&] { return !asked.empty(); }));
  EXPECT_EQ(asked, "first.txt");
  EXPECT_THAT(App.LogFileText(), HasSubstr("[TfrmMain]: DoSend(" + App.Path("first.txt") + ")"));
  // The second URL is dropped silently: it appears nowhere in the log.
  EXPECT_THAT(App.LogFileText(), ::testing::Not(HasSubstr("second.txt")));
  EXPECT_TRUE(Transfers->Started().empty());
}

TEST_F(MainFormTest, SendFileCommandSendsTheChosenFileAndPlaysTheStartSound) {
  TfrmMain& main = Main();
  const std::string file = App.Path("report.pdf");
  WriteFileText(file, "%PDF");
  // The handler for the file dialog queues the handler for the send dialog that follows. It does
  // so before accepting, so the next modal is caught.
  OnNextModal([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->nameFilters(), QStringList{"All Files (*)"});
    OnNextModal([](QWidget* send) { SendTo(send, "ann@example.com"); });
    files->selectFile(QString::fromStdString(file));
    static_cast<QDialog*>(files)->accept();
  });
  main.ASendFile->trigger();
  EXPECT_THAT(Transfers->Started(), ElementsAre("upload " + file));
  // Sending adds the camera_click start sound after the startup success sound.
  EXPECT_THAT(App.Platform().SoundsPlayed(),
              ElementsAre("resource:success", "resource:camera_click"));
  EXPECT_THAT(App.LogFileText(), HasSubstr("[TfrmMain]: DoSend(" + file + ")"));
}

// The File ID is taken without the blanks and line breaks pasted around it; OK with the box
// empty is refused in the dialog itself, which stays open.
TEST_F(MainFormTest, PickupCommandTakesTheFileIDAndRefusesAnEmptyOne) {
  // Empty and whitespace-only IDs are both refused inside the dialog. It stays visible and its
  // label gains a hint. The pasted blanks and CR/LF around the real ID are stripped.
  TfrmMain& main = Main();
  OnNextModal([](QWidget* dialog) {
    auto* input = qobject_cast<QInputDialog*>(dialog);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->windowTitle(), "Pickup file");
    EXPECT_EQ(input->labelText(), "Enter the File ID:");
    EXPECT_EQ(input->textValue(), "");
    for (const char* empty : {"", " \r\n "}) {
      input->setTextValue(empty);
      input->accept();
      EXPECT_TRUE(input->isVisible()) << empty;
      EXPECT_EQ(input->labelText(),
                "Enter the File ID:\nEnter the File ID from the notice you received.");
    }
    input->setTextValue(" K3LMQ8XZ\r\n");
    input->accept();
  });
  main.ADownloadFile->trigger();
  // The second pickup is cancelled and must start nothing, so exactly one download is recorded.
  OnNextModal([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
  main.ADownloadFile->trigger();
  EXPECT_THAT(Transfers->Started(), ElementsAre("download K3LMQ8XZ"));
  // A pickup plays no start sound.
  EXPECT_THAT(App.Platform().SoundsPlayed(), ElementsAre("resource:success"));
}

TEST_F(MainFormTest, DropWhileBusyIsRefusedWithAMessage) {
  TfrmMain& main = Main();
  SetBusy(tmsDwnoading);
  // DropFiles refuses while busy before DoSend is reached. The refusal is an information box, not
  // a question.
  main.DropFiles({QString::fromStdString(App.Path("a.txt"))});
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text,
            "Another file is currently transfering. Please, try again later...");
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_ICONINFORMATION);
  EXPECT_THAT(App.LogFileText(), ::testing::Not(HasSubstr("DoSend")));
}

TEST_F(MainFormTest, SendingWithoutAnAccountOffersTheSettings) {
  TfrmMain& main = Main();
  // The global frmSettings points at a local window for this test. It is cleared before the local
  // is destroyed, so the global never points at a dead window.
  TfrmSettings settings;
  frmSettings = &settings;
  AppSettings->SetString("UserName", "");
  // With no answer the settings stay hidden; yes shows them. Either way nothing is sent.
  for (int answer : {IDNO, IDYES}) {
    App.Platform().QueueAnswer(answer);
    main.DoSend(App.Path("a.txt"));
    EXPECT_EQ(settings.isVisible(), answer == IDYES);
  }
  frmSettings = nullptr;
  const auto questions = App.Platform().Questions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].Text,
            "You did not provide Zorvane account information. Would you like to open setting "
            "dialog?");
  EXPECT_EQ(questions[0].Style, MB_YESNO);
  EXPECT_THAT(App.LogFileText(), ::testing::Not(HasSubstr("DoSend")));
  EXPECT_TRUE(Transfers->Started().empty());
}

TEST_F(MainFormTest, SendingAFolderIsRefusedBeforeAnyDialog) {
  TfrmMain& main = Main();
  std::filesystem::create_directories(App.Path("folder"));
  // A folder is refused with a message before any send dialog opens, so no modal handler is
  // needed.
  main.DoSend(App.Path("folder"));
  EXPECT_THAT(Questions(), ElementsAre("Sorry, Zorvane does not support sending folders yet!"));
  EXPECT_TRUE(Transfers->Started().empty());
}

TEST_F(MainFormTest, VersionBoxShowsTheBuildAndCopiesOnlyOnOK) {
  TfrmMain& main = Main();
  const std::string id = BuildId();
  // The box's text is built from the build id and the executable's four-part version.
  EXPECT_THAT(id, MatchesRegex("[0-9a-f]{40}"));
  const std::string version = GetFileVersionText(App.Platform().GetExecutablePath());
  EXPECT_THAT(version, MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
  QGuiApplication::clipboard()->setText("before");
  // Cancel is queued first: the clipboard must keep "before". The box's default button is the
  // second one, Cancel.
  App.Platform().QueueAnswer(IDCANCEL);
  main.AShowVersion->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  App.Platform().QueueAnswer(IDOK);
  main.AShowVersion->trigger();
  // After OK the clipboard holds "id (version)". The box itself also shows the copy instruction.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), id + " (" + version + ")");
  const auto questions = App.Platform().Questions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].Text,
            "Version: " + id + " (" + version + ")\r\nClick OK to copy this into clipboard");
  EXPECT_EQ(questions[0].Style, MB_OKCANCEL | MB_DEFBUTTON2);
}

TEST_F(MainFormTest, ClosingDuringATransferCancelsItWithoutAQuestion) {
  TfrmMain& main = Main();
  main.show();
  QSignalSpy terminate(&main, &TfrmMain::Terminate);
  SetBusy(tmsUploading);
  // Closing while uploading cancels once, asks nothing, and still ends the program through
  // Terminate.
  EXPECT_TRUE(main.close());
  EXPECT_EQ(Transfers->Cancels, 1);
  EXPECT_TRUE(App.Platform().Questions().empty());
  EXPECT_EQ(terminate.count(), 1);
}

TEST_F(MainFormTest, ClosingWhileIdleCancelsNothing) {
  TfrmMain& main = Main();
  main.show();
  QSignalSpy terminate(&main, &TfrmMain::Terminate);
  // The strip's close request closes the main window. Idle, it cancels nothing but still emits
  // Terminate.
  main.FButtons->CloseRequested();
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(Transfers->Cancels, 0);
  EXPECT_EQ(terminate.count(), 1);
}

TEST_F(MainFormTest, ExitEndsTheProgramWithoutCancelling) {
  TfrmMain& main = Main();
  main.show();
  QSignalSpy terminate(&main, &TfrmMain::Terminate);
  SetBusy(tmsDwnoading);
  // Exit emits Terminate without cancelling, even during a download.
  main.AExit->trigger();
  EXPECT_EQ(terminate.count(), 1);
  // The windows close as the loop ends; that closing cancels nothing either.
  main.close();
  EXPECT_EQ(Transfers->Cancels, 0);
  EXPECT_TRUE(App.Platform().Questions().empty());
  // The tick does nothing once the program is ending.
  main.show();
  // After Exit, a busy tick no longer shows the stop button.
  main.ReDraw();
  EXPECT_FALSE(main.imgStopTransfer->isVisible());
}

TEST_F(MainFormTest, CancelAsksFirstFromTheMenuAndTheStopButton) {
  TfrmMain& main = Main();
  main.show();
  SetBusy(tmsUploading);
  main.ReDraw();
  ASSERT_TRUE(main.imgStopTransfer->isVisible());
  // The menu command and the stop button ask the same yes/no question. No leaves the transfer
  // running; yes cancels it once.
  App.Platform().QueueAnswer(IDNO);
  main.ACancel->trigger();
  EXPECT_EQ(Transfers->Cancels, 0);
  App.Platform().QueueAnswer(IDYES);
  // The click lands at (20, 8), inside the button's 49 x 17 box.
  QTest::mouseClick(main.imgStopTransfer, Qt::LeftButton, {}, QPoint(20, 8));
  EXPECT_EQ(Transfers->Cancels, 1);
  EXPECT_THAT(Questions(), ElementsAre("Are you sure you want to cancel transmission?",
                                       "Are you sure you want to cancel transmission?"));
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MainFormTest, StayOnTopIsStoredAndAppliedAndReadAtCreation) {
  {
    // The first window checks that the setting is stored as "True"/"False" and applied to the
    // shown window's native handle. Dropping it makes the later Main() build a second window that
    // reads the stored value.
    TfrmMain& main = Main();
    EXPECT_FALSE(main.AStayOnTop->isChecked());
    EXPECT_EQ(AppSettings->GetString("OnTop"), "False");
    main.show();
    main.AStayOnTop->trigger();
    EXPECT_TRUE(main.AStayOnTop->isChecked());
    EXPECT_EQ(AppSettings->GetString("OnTop"), "True");
    EXPECT_TRUE(main.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(main.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(main.isVisible());
    main.AStayOnTop->trigger();
    EXPECT_EQ(AppSettings->GetString("OnTop"), "False");
    EXPECT_FALSE(main.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    FMain.reset();
  }
  AppSettings->SetBool("OnTop", true);
  TfrmMain& main = Main();
  EXPECT_TRUE(main.AStayOnTop->isChecked());
  EXPECT_TRUE(main.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MainFormTest, ShowReceivedFilesOpensTheDownloadFolder) {
  // A real Qt platform writes a journal of its actions. Its URL opener always reports success, so
  // nothing is really opened.
  auto qt = std::make_shared<TQtPlatform>(App.Folder());
  qt->SetJournal(App.Path("journal.txt"));
  qt->UrlOpener = [](const QUrl&) { return true; };
  InstallPlatform(qt);
  TfrmMain& main = Main();
  AppSettings->SetString("DownloadDir", "/home/ann/My Downloads");
  main.AShowFiles->trigger();
  // Opening the received files is recorded as an "open" line with the download folder set after
  // creation.
  EXPECT_EQ(SplitLines(ReadFileText(App.Path("journal.txt"))).back(),
            "open\texplorer.exe\t/home/ann/My Downloads");
}

TEST_F(MainFormTest, CompletionCallbacksHandTheNoticesToTheWindowThread) {
  auto qt = std::make_shared<TQtPlatform>(App.Folder());
  qt->SetJournal(App.Path("journal.txt"));
  qt->UrlOpener = [](const QUrl&) { return true; };
  InstallPlatform(qt);
  TfrmMain& main = Main();
  const auto journal = [&] { return SplitLines(ReadFileText(App.Path("journal.txt"))); };
  TUploadFileInfo info;
  info.FileName = "/data/Quarterly report.pdf";
  Transfers->FileID = "7f3a9c21";
  // The callback runs on another thread, joined at once, as a transfer thread would finish. The
  // sound is played there, but the notice is queued for the window thread.
  std::thread([&] { Transfers->FinishUpload()(*Transfers, info); }).join();
  // Only the sound so far: the notice waits for the window thread.
  EXPECT_THAT(journal(), ElementsAre("sound\tsuccess", "sound\trollover"));
  // The notice arrives only when the window thread handles its events.
  QCoreApplication::processEvents();
  // Without a notification service or a tray, the program's own window shows it.
  EXPECT_THAT(journal(), ElementsAre("sound\tsuccess", "sound\trollover",
                                     "notice\twindow\tDone!\tFile \"Quarterly report.pdf\" "
                                     "successfully uploaded.\tFile ID: 7f3a9c21"));
  // The menu offers the File ID of the file just sent.
  EXPECT_TRUE(main.Desktop->ACopyFileID->isVisible());
  EXPECT_EQ(main.Desktop->ACopyFileID->text(), "Copy File ID of \"Quarterly report.pdf\"");
  QGuiApplication::clipboard()->clear();
  // Copying the File ID writes the clipboard, which the journal records as a clipboard line.
  main.Desktop->ACopyFileID->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "7f3a9c21");

  // A pickup says where the file is; nothing opens by itself.
  std::thread([&] { Transfers->FinishDownload()(*Transfers, "/data/in/a b.txt"); }).join();
  QCoreApplication::processEvents();
  const std::vector<std::string> lines = journal();
  // The last three lines are the earlier copy, the finishing sound and a download notice. The
  // notice gives the bare file name and its folder separately.
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre("clipboard\t7f3a9c21", "sound\trollover",
                          "notice\twindow\tFile received\t\"a b.txt\" is in /data/in"));
  // With sounds off the notices still come.
  AppSettings->SetBool("NoSound", true);
  const size_t before = journal().size();
  std::thread([&] { Transfers->FinishUpload()(*Transfers, info); }).join();
  std::thread([&] { Transfers->FinishDownload()(*Transfers, "/data/in/a b.txt"); }).join();
  QCoreApplication::processEvents();
  // With NoSound set, each completion adds only its notice: two lines for the two callbacks.
  EXPECT_EQ(journal().size(), before + 2);
}

TEST_F(MainFormTest, ErrorsOfTheWindowAreLoggedAndUserErrorsShownPlainly) {
  TfrmMain& main = Main();
  // A user error is shown as is, in an error box with OK. It is also logged with its class name.
  main.AEException(EUserError("Authentication error. Make sure your login/password are correct!"));
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text,
            "Authentication error. Make sure your login/password are correct!");
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_ICONERROR | MB_OK);
  EXPECT_THAT(App.LogFileText(),
              HasSubstr("[TfrmMain]: EUserError: Authentication error. Make sure your "
                        "login/password are correct!"));
}

// The program hands over the support windows at start; from then on the window's errors,
// its feedback command and its appearance reach them, and nothing before.
TEST_F(MainFormTest, ErrorsAndFeedbackReachTheSupportWindowsHandedOver) {
  TfrmMain& main = Main();
  std::vector<std::string> calls;
  TSupportWindows support;
  support.Feedback = [&] { calls.push_back("feedback"); };
  support.CheckForUpdates = [&] { calls.push_back("check"); };
  support.HandleException = [&](ILogger& log, const std::exception& e) {
    log.Print("handled");
    calls.push_back(std::string("error: ") + e.what());
  };
  // Once handed over, the support windows get errors, the feedback command and showing the window.
  // The show triggers the update check, recorded third.
  main.SetSupportWindows(std::move(support));
  main.AEException(std::runtime_error("Access violation"));
  main.alMainExecute(TfrmMain::cmdFeedback);
  main.show();
  EXPECT_THAT(calls, ElementsAre("error: Access violation", "feedback", "check"));
  EXPECT_TRUE(App.Platform().Questions().empty());  // no plain box besides the handler
  EXPECT_THAT(App.LogFileText(), HasSubstr("[TfrmMain]: handled"));
  main.hide();
  // Taken back at shutdown, an error is a plain box again.
  main.SetSupportWindows({});
  main.AEException(std::runtime_error("Access violation"));
  EXPECT_EQ(App.Platform().Questions().size(), 1u);
}

// The real road from the window: the reference service, the pickup command's input box,
// the download coordinator, the completion callback and the received file.
TEST(MainFormRoad, SendsAndPicksUpThroughTheReferenceService) {
  // This test builds its own app and window without the fixture, so it can point the service URL
  // at the reference service before creation.
  TDesktopTestApp App;
  TReferenceService service;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  AppSettings->SetString("UserName", "demo");
  AppSettings->SetString("Password", "demo");
  TfrmMain main;
  // The download folder is set after the window is built, after the defaults its creation writes.
  AppSettings->SetString("DownloadDir", App.Path("received"));
  std::filesystem::create_directories(App.Path("received"));
  std::string data;
  // 20,000 numbered rows make a file of a few hundred kilobytes, so the transfer is more than a
  // single small write.
  for (int i = 0; i < 20000; ++i) data += "row " + std::to_string(i) + "\n";
  WriteFileText(App.Path("sent.txt"), data);

  // Sent through the window's one entry for sending, with the address typed.
  OnNextModal([](QWidget* dialog) { SendTo(dialog, "bob@example.com"); });
  main.DoSend(App.Path("sent.txt"));
  // The manager has stopped running once the upload has finished. Sixty seconds is the upper bound
  // on the wait.
  ASSERT_TRUE(WaitUntil([&] { return !TransferManager->Running(); }, std::chrono::seconds(60)));
  const std::string fileID = TransferManager->GetFileID();
  ASSERT_FALSE(fileID.empty());
  EXPECT_THAT(App.Platform().SoundsPlayed(),
              ElementsAre("resource:success", "resource:camera_click", "resource:rollover"));
  // The service stores the notice under the new File ID, and it names the typed recipient.
  EXPECT_THAT(ReadFileText(service.DataPath("outbox/" + fileID + ".txt")),
              HasSubstr("bob@example.com"));

  std::string title, label, initial;
  OnNextModal([&](QWidget* dialog) {
    auto* input = qobject_cast<QInputDialog*>(dialog);
    title = input->windowTitle().toStdString();
    label = input->labelText().toStdString();
    initial = input->textValue().toStdString();
    // The ID just received is typed into the pickup box. Its title, label and empty start are
    // checked after the wait.
    input->setTextValue(QString::fromStdString(fileID));
    input->accept();
  });
  main.ADownloadFile->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !TransferManager->Running(); }, std::chrono::seconds(60)));
  EXPECT_EQ(title, "Pickup file");
  EXPECT_EQ(label, "Enter the File ID:");
  EXPECT_EQ(initial, "");
  EXPECT_TRUE(App.Platform().HandledErrors().empty());
  // The strings are compared inside EXPECT_TRUE, so a mismatch does not print two large strings.
  EXPECT_TRUE(ReadFileText(App.Path("received/sent.txt")) == data);
  // Each finished transfer plays rollover once. The pickup adds no camera_click, matching the
  // scripted pickup test.
  EXPECT_THAT(App.Platform().SoundsPlayed(),
              ElementsAre("resource:success", "resource:camera_click", "resource:rollover",
                          "resource:rollover"));
}

}  // namespace

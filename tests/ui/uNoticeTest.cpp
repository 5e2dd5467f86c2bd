// The notices at the end of a transfer: their texts and actions, the way each takes to
// the user, and the program's own notice window.
#include "ui/uNotice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "UiTestSupport.h"
#include "core/uUtils.h"
#include "ui/uDesktopIntegration.h"
#include "ui/uDesktopNotifications.h"
#include "ui/uNoticeWindow.h"
#include "ui/uNotifier.h"
#include "ui/uQtPlatform.h"
#include "ui/uResImageProvider.h"

namespace {
using ::testing::ElementsAre;

// Each expected TNotice reads as title, body lines, an error flag that only the failures set, and
// (key, label) action pairs whose keys double as button object names in the notice window.
TEST(Notice, TextsNameTheFileAndWhatCanBeDoneWithIt) {
  EXPECT_EQ(UploadDoneNotice("Holiday film.bin", "a1b2c3d4"),
            (TNotice{"Done!",
                     {"File \"Holiday film.bin\" successfully uploaded.", "File ID: a1b2c3d4"},
                     false,
                     {{"copy-file-id", "Copy File ID"}}}));
  EXPECT_EQ(DownloadDoneNotice("/home/ann/My Downloads/Plans.pdf"),
            (TNotice{"File received",
                     {"\"Plans.pdf\" is in /home/ann/My Downloads"},
                     false,
                     {{"show-in-folder", "Show in folder"}, {"open", "Open"}}}));
  // The title depends on the direction. tmsUploading gives "Sending failed" and tmsDwnoading gives
  // "Pickup failed", while the message passes through as the only body line.
  EXPECT_EQ(TransferFailedNotice(tmsUploading, "No free space on the server"),
            (TNotice{"Sending failed", {"No free space on the server"}, true, {}}));
  EXPECT_EQ(TransferFailedNotice(tmsDwnoading, "File not found"),
            (TNotice{"Pickup failed", {"File not found"}, true, {}}));
}

TEST(Notice, TheFirstWayThatExistsIsTaken) {
  // Each case is (service available, tray available, expected path). A desktop service wins
  // whatever the tray says, the tray comes next, and the program's own window is the last resort.
  const std::vector<std::tuple<bool, bool, TNoticePath>> cases = {
      {true, true, TNoticePath::DesktopService},
      {true, false, TNoticePath::DesktopService},
      {false, true, TNoticePath::TrayBalloon},
      {false, false, TNoticePath::Window},
  };
  for (const auto& [service, tray, path] : cases) {
    // std::to_string of a bool gives "1" or "0", so a failure is labelled with the flag pair that
    // caused it.
    SCOPED_TRACE(std::to_string(service) + " " + std::to_string(tray));
    EXPECT_EQ(ChooseNoticePath(service, tray), path);
  }
}

TEST(Notice, TheMenuItemNamesTheFileAndCutsLongNamesInTheMiddle) {
  EXPECT_EQ(CopyFileIDCaption("Plans.pdf"), "Copy File ID of \"Plans.pdf\"");
  // A name of exactly 40 characters is at the limit and stays whole.
  EXPECT_EQ(CopyFileIDCaption(std::string(40, 'a')),
            "Copy File ID of \"" + std::string(40, 'a') + "\"");
  // At most 40 characters, the ellipsis included: 20 before it, 19 after.
  EXPECT_EQ(CopyFileIDCaption("The minutes of the annual meeting of 2024, final.docx"),
            "Copy File ID of \"The minutes of the a\u2026of 2024, final.docx\"");
  // Characters are counted, not bytes ("é" is two), and never split.
  const std::string accents = std::string(19, 'x') + "\u00e9\u00e9" + std::string(19, 'y');
  // 19 + 2 + 19 gives 40 characters in 42 bytes, so the name is kept, which shows that the limit
  // counts characters.
  EXPECT_EQ(CopyFileIDCaption(accents), "Copy File ID of \"" + accents + "\"");
  // 19 + 2 + 30 gives 51 characters. The first 20 are the x run and one "é", then the ellipsis,
  // then the last 19 "y", which is 40 in all, and the second "é" is dropped whole.
  EXPECT_EQ(
      CopyFileIDCaption(std::string(19, 'x') + "\u00e9\u00e9" + std::string(30, 'y')),
      "Copy File ID of \"" + std::string(19, 'x') + "\u00e9\u2026" + std::string(19, 'y') + "\"");
}

TEST(Notice, TheServiceGetsEscapedTextAndTheActionsItCanShow) {
  const TNotice notice = UploadDoneNotice("Q&A <draft>.txt", "f00d");
  // With no capabilities the service gets plain text, with the body lines joined by newlines and
  // no actions.
  const TNotifyArguments plain = NotifyArguments(notice, {});
  EXPECT_EQ(plain.Summary, "Done!");
  EXPECT_EQ(plain.Body, "File \"Q&A <draft>.txt\" successfully uploaded.\nFile ID: f00d");
  EXPECT_TRUE(plain.Actions.isEmpty());
  // Successes go out at urgency 1, and failures at 2.
  EXPECT_EQ(plain.Urgency, 1);
  // Once "body-markup" is offered, &, < and > in the file name are escaped as entities.
  const TNotifyArguments rich = NotifyArguments(notice, {"body", "body-markup", "actions"});
  EXPECT_EQ(rich.Body, "File \"Q&amp;A &lt;draft&gt;.txt\" successfully uploaded.\nFile ID: f00d");
  // A click on the notice copies, as its button does.
  EXPECT_THAT(rich.Actions, ElementsAre("default", "Copy File ID", "copy-file-id", "Copy File ID"));
  EXPECT_EQ(NotifyArguments(TransferFailedNotice(tmsUploading, "x"), {"actions"}).Urgency, 2);
  // A failure has no actions, so it offers none even to a service that can show them.
  EXPECT_TRUE(
      NotifyArguments(TransferFailedNotice(tmsUploading, "x"), {"actions"}).Actions.isEmpty());
}

// Notices of a program on a desktop with neither a session bus nor a tray (the offscreen
// platform has no tray; the test program has no bus).
class NoticeWindowTest : public ::testing::Test {
 protected:
  // The platform keeps its journal in the test app's folder. URL opening is captured into Opened
  // and always reports success, so nothing is launched.
  NoticeWindowTest() : Qt(std::make_shared<TQtPlatform>(App.Folder())) {
    Qt->SetJournal(App.Path("journal.txt"));
    Qt->UrlOpener = [this](const QUrl& url) {
      Opened.push_back(url.toString().toStdString());
      return true;
    };
    InstallPlatform(Qt);
  }
  // Only visible TfrmNotice windows count, so a closed notice drops out even while its widget
  // still exists.
  static std::vector<TfrmNotice*> NoticeWindows() {
    std::vector<TfrmNotice*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* notice = qobject_cast<TfrmNotice*>(window); notice && notice->isVisible())
        windows.push_back(notice);
    return windows;
  }
  // The journal is re-read on every call, and each line is one tab-separated record.
  [[nodiscard]] std::vector<std::string> Journal() const {
    return SplitLines(ReadFileText(App.Path("journal.txt")));
  }

  TDesktopTestApp App;
  std::shared_ptr<TQtPlatform> Qt;
  std::vector<std::string> Opened;
};

// No tray under the offscreen platform and no bus means UploadFinished must take the window path.
TEST_F(NoticeWindowTest, ASentFileIsAnnouncedInTheProgramsWindowAndItsFileIDCopied) {
  QMenu menu;
  menu.addAction("Send file...");
  menu.addSeparator();
  menu.addAction("Exit");
  TDesktopIntegration desktop(&menu, QIcon(), nullptr);
  // With a tray the notice would become a balloon and no window would appear, so the test cannot
  // go on.
  ASSERT_FALSE(desktop.TrayAvailable());
  EXPECT_EQ(menu.actions().at(1), desktop.ACopyFileID);  // before the first separator
  EXPECT_FALSE(desktop.ACopyFileID->isVisible());

  desktop.UploadFinished("Holiday film.bin", "a1b2c3d4");
  ASSERT_EQ(NoticeWindows().size(), 1u);
  TfrmNotice* window = NoticeWindows().front();
  EXPECT_EQ(window->windowTitle(), "Done!");
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->findChild<QLabel*>("lblText")->text(),
            "File \"Holiday film.bin\" successfully uploaded.\nFile ID: a1b2c3d4");
  EXPECT_THAT(Journal(), ElementsAre("notice\twindow\tDone!\tFile \"Holiday film.bin\" "
                                     "successfully uploaded.\tFile ID: a1b2c3d4"));
  // Clearing first means the clipboard check can only pass because of the click.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(window->findChild<QPushButton*>("copy-file-id"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a1b2c3d4");
  // The window closes after the copy, but not necessarily at once, so the test polls.
  EXPECT_TRUE(WaitUntil([] { return NoticeWindows().empty(); }));
  // After an upload the menu item appears, captioned by CopyFileIDCaption.
  EXPECT_TRUE(desktop.ACopyFileID->isVisible());
  EXPECT_EQ(desktop.ACopyFileID->text(), "Copy File ID of \"Holiday film.bin\"");
}

TEST_F(NoticeWindowTest, AReceivedFileIsShownInItsFolderOrOpened) {
  QMenu menu;
  TDesktopIntegration desktop(&menu, QIcon(), nullptr);
  const std::string path = App.Path("received/Plans.pdf");
  // Each button gets a fresh notice, because a click closes the window it was on.
  for (const char* button : {"show-in-folder", "open"}) {
    desktop.DownloadFinished(path);
    ASSERT_EQ(NoticeWindows().size(), 1u);
    QTest::mouseClick(NoticeWindows().front()->findChild<QPushButton*>(button), Qt::LeftButton);
    // Events queued by the click are handled before the next notice is raised.
    QCoreApplication::processEvents();
  }
  const std::vector<std::string> lines = Journal();
  // "Show in folder" is journalled as an explorer.exe /select call, and "Open" as the path with an
  // empty argument field.
  EXPECT_THAT(
      lines,
      ElementsAre("notice\twindow\tFile received\t\"Plans.pdf\" is in " + App.Path("received"),
                  "open\texplorer.exe\t/select,\"" + path + "\"",
                  "notice\twindow\tFile received\t\"Plans.pdf\" is in " + App.Path("received"),
                  "open\t" + path + "\t"));
  // Without a file manager on a bus, the folder opens; "Open" opens the file.
  EXPECT_THAT(Opened, ElementsAre("file://" + App.Path("received"), "file://" + path));
}

TEST_F(NoticeWindowTest, AFailureIsAnnouncedWithoutActions) {
  QMenu menu;
  TDesktopIntegration desktop(&menu, QIcon(), nullptr);
  // A failed download takes the window path just as the successes do.
  desktop.TransferFailed(tmsDwnoading, "File not found");
  ASSERT_EQ(NoticeWindows().size(), 1u);
  TfrmNotice* window = NoticeWindows().front();
  EXPECT_EQ(window->windowTitle(), "Pickup failed");
  QStringList buttons;
  for (auto* button : window->findChildren<QPushButton*>()) buttons << button->text();
  // With no actions the window has only its own Close button.
  EXPECT_THAT(buttons, ElementsAre("Close"));
  // A failure does not reveal the copy item, which only UploadFinished showed above.
  EXPECT_FALSE(desktop.ACopyFileID->isVisible());
}

}  // namespace

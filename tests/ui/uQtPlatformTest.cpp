/*
 * Tests for TQtPlatform, which the fixture installs so that free functions such as ShowMessageBox,
 * HandleApplicationException, PlayEventSound and ShellOpen reach it and log to its journal.
 * Message boxes take their buttons, icon and default from MB_ style flags. A box, a password
 * dialog or an error raised on another thread runs on the window thread while the caller blocks.
 * AbortQuestions makes every pending and later question return the negative answer at once.
 * Further tests cover sound lookup, the parsing of explorer parameters, shell opens that land in
 * the stub URL opener, and the application folder.
 */
#include "ui/uQtPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QAudioDevice>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>

#include "UiTestSupport.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "ui/uPassword.h"
#include "ui/uResImageProvider.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The desktop's platform installed over a registered program, with its journal.
class QtPlatformTest : public ::testing::Test {
 protected:
  // The platform is rooted in the test app's folder, with its journal there too.
  QtPlatformTest() : Qt(std::make_shared<TQtPlatform>(App.Folder())) {
    Qt->SetJournal(App.Path("journal.txt"));
    // The opener is replaced, so a shell request only records the URL and nothing opens on the
    // desktop.
    Qt->UrlOpener = [this](const QUrl& url) {
      Opened.push_back(url.toString().toStdString());
      return false;
    };
    InstallPlatform(Qt);
  }
  [[nodiscard]] std::vector<std::string> Journal() const {
    return SplitLines(ReadFileText(App.Path("journal.txt")));
  }

  TDesktopTestApp App;
  std::shared_ptr<TQtPlatform> Qt;
  std::vector<std::string> Opened;  // what the desktop's opener was given
};

// One MB_ style and what its box has to show: the standard buttons, the default, the icon and the
// answer that Escape gives.
struct TBoxCase {
  unsigned Style;
  std::vector<QMessageBox::StandardButton> Buttons;
  QMessageBox::StandardButton Default;
  QMessageBox::Icon Icon;
  int Escape;  // the answer of Escape
};

TEST_F(QtPlatformTest, MessageBoxesShowTheButtonsIconAndDefaultOfTheirStyle) {
  // Escape gives IDNO for Yes/No boxes, IDCANCEL for OK/Cancel and IDOK for a box with only OK.
  const std::vector<TBoxCase> cases = {
      {MB_OK, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::NoIcon, IDOK},
      {MB_YESNO, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, QMessageBox::NoIcon, IDNO},
      {MB_YESNO | MB_ICONWARNING,
       {QMessageBox::Yes, QMessageBox::No},
       QMessageBox::Yes,
       QMessageBox::Warning,
       IDNO},
      {MB_OKCANCEL | MB_DEFBUTTON2,
       {QMessageBox::Ok, QMessageBox::Cancel},
       QMessageBox::Cancel,
       QMessageBox::NoIcon,
       IDCANCEL},
      {MB_ICONINFORMATION, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Information, IDOK},
      {MB_ICONERROR | MB_OK, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Critical, IDOK},
      {MB_YESNO | MB_ICONQUESTION,
       {QMessageBox::Yes, QMessageBox::No},
       QMessageBox::Yes,
       QMessageBox::Question,
       IDNO},
  };
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(c.Style);
    bool seen = false;
    OnNextModal([&](QWidget* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), "Zorvane");
      // The CR LF pair becomes a single newline, and because the text format is plain, the tag
      // shows literally.
      EXPECT_EQ(box->text(), "first line\nsecond <b>line</b>");
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->icon(), c.Icon);
      std::vector<QMessageBox::StandardButton> buttons;
      for (QAbstractButton* b : box->buttons()) buttons.push_back(box->standardButton(b));
      // The buttons are compared without regard to order, since the style may lay them out
      // differently.
      EXPECT_THAT(buttons, ::testing::UnorderedElementsAreArray(c.Buttons));
      EXPECT_EQ(box->standardButton(box->defaultButton()), c.Default);
      QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessageBox("first line\r\nsecond <b>line</b>", c.Style), c.Escape);
    // This proves the hook actually ran and did not leave the box unseen.
    EXPECT_TRUE(seen);
  }
}

TEST_F(QtPlatformTest, EnterPressesTheDefaultButton) {
  OnNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  EXPECT_EQ(ShowMessageBox("Overwrite?", MB_YESNO), IDYES);
  OnNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  // MB_DEFBUTTON2 makes Cancel the default, so Enter answers IDCANCEL.
  EXPECT_EQ(ShowMessageBox("Copy?", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  // Each box is journalled as "box", a tab, and the text.
  EXPECT_THAT(Journal(), ElementsAre("box\tOverwrite?", "box\tCopy?"));
}

TEST_F(QtPlatformTest, BoxOfAnotherThreadShowsOnTheWindowThreadWhileTheCallerWaits) {
  std::atomic<bool> answered{false};
  QThread* boxThread = nullptr;
  OnNextModal([&](QWidget* dialog) {
    boxThread = QThread::currentThread();
    // The asking thread is still waiting while the box is up.
    QTest::qWait(50);
    EXPECT_FALSE(answered);
    auto* box = qobject_cast<QMessageBox*>(dialog);
    box->button(QMessageBox::Yes)->click();
  });
  auto asked = std::async(std::launch::async, [&] {
    const int answer = ShowMessageBox("It seems like file is used. Try again?", MB_YESNO);
    answered = true;
    return answer;
  });
  ASSERT_TRUE(WaitUntil([&] { return answered.load(); }));
  EXPECT_EQ(asked.get(), IDYES);
  // The hook ran on the application's main thread, not on the async thread that asked.
  EXPECT_EQ(boxThread, qApp->thread());
}

// This thread runs no event loop while it waits on the futures, so the posted questions stay
// pending.
TEST_F(QtPlatformTest, AbortedQuestionsGetTheNegativeAnswerAtOnceAndShowNothing) {
  // The window thread is busy elsewhere: the question waits until it is aborted.
  auto yesNo = std::async(std::launch::async, [] { return ShowMessageBox("Yes?", MB_YESNO); });
  auto okCancel = std::async(std::launch::async, [] { return ShowMessageBox("OK?", MB_OKCANCEL); });
  std::string password = "kept";
  auto dialog =
      std::async(std::launch::async, [&] { return Qt->ExecutePasswordDialog(password, {}); });
  // After 100 ms the question is still unanswered, which shows it is held and not refused.
  EXPECT_EQ(yesNo.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // The abort answers all three pending questions: IDNO, IDCANCEL, and false with the password
  // string untouched.
  Qt->AbortQuestions();
  ASSERT_EQ(yesNo.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  ASSERT_EQ(okCancel.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  ASSERT_EQ(dialog.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_EQ(yesNo.get(), IDNO);
  EXPECT_EQ(okCancel.get(), IDCANCEL);
  EXPECT_FALSE(dialog.get());
  EXPECT_EQ(password, "kept");
  // On the window thread too, and the posted questions never show.
  EXPECT_EQ(ShowMessageBox("Now?", MB_YESNO), IDNO);
  QCoreApplication::processEvents();
  // Processing the posted events afterwards must not open any of the aborted questions.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtPlatformTest, PasswordDialogOfAnotherThreadRunsOnTheWindowThread) {
  OnNextModal([](QWidget* dialog) {
    auto* password = qobject_cast<TfrmPassword*>(dialog);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    QTest::keyClicks(password->edPassword, "s3cret");
    password->Button1->click();
  });
  std::string password;
  auto asked =
      std::async(std::launch::async, [&] { return Qt->ExecutePasswordDialog(password, {}); });
  ASSERT_TRUE(WaitUntil(
      [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(asked.get());
  EXPECT_EQ(password, "s3cret");
}

TEST_F(QtPlatformTest, ErrorOfAnotherThreadIsHandledOnTheWindowThreadBeforeTheThreadGoesOn) {
  std::string handled;
  QThread* handlerThread = nullptr;
  Qt->SetExceptionHandler([&](const std::exception& e) {
    handlerThread = QThread::currentThread();
    // The delay inside the handler makes the test show that the coordinator is still held until
    // the handler has finished.
    QTest::qWait(30);
    handled = ExceptionClassName(e) + ": " + e.what();
  });
  std::atomic<bool> returned{false};
  std::string seenOnReturn;
  std::thread coordinator([&] {
    HandleApplicationException(std::make_exception_ptr(EFtpError("Connection refused")));
    // This copy is taken right after the call returns; it is non-empty only if the handler
    // completed first.
    seenOnReturn = handled;
    returned = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
  coordinator.join();
  EXPECT_EQ(seenOnReturn, "EFtpError: Connection refused");
  EXPECT_EQ(handlerThread, qApp->thread());
  // The silent abort reaches no handler.
  handled.clear();
  // EAbort is swallowed and never reaches the handler.
  HandleApplicationException(std::make_exception_ptr(EAbort()));
  EXPECT_EQ(handled, "");
}

// Before the main window puts its handler in place (while the first-run wizard runs), an
// error is logged and shown; a message meant for the user is shown as it is.
TEST_F(QtPlatformTest, WithoutAHandlerTheErrorIsLoggedAndShown) {
  const std::string invalid = "This File ID is invalid or file was deleted.";
  const std::vector<std::pair<std::exception_ptr, std::string>> cases = {
      {std::make_exception_ptr(EHttpError("Not found")), "EHttpError: Not found"},
      {std::make_exception_ptr(EUserError(invalid)), invalid},
  };
  for (const auto& [error, shown] : cases) {
    SCOPED_TRACE(shown);
    // shown is copied into the lambda, since a structured binding cannot be captured as it stands.
    OnNextModal([shown = shown](QWidget* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text().toStdString(), shown);
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      box->accept();
    });
    // No handler has been set in this test, so the platform logs the error and shows its own
    // critical box.
    Qt->HandleException(error);
  }
  // The log always names the class, even for EUserError, whose box shows only the message.
  EXPECT_THAT(App.LogFileText(), HasSubstr("[TQtPlatform]: EHttpError: Not found"));
  EXPECT_THAT(App.LogFileText(), HasSubstr("[TQtPlatform]: EUserError: " + invalid));
}

TEST_F(QtPlatformTest, ErrorsAfterTheAbortAreOnlyLogged) {
  bool called = false;
  Qt->SetExceptionHandler([&](const std::exception&) { called = true; });
  Qt->AbortQuestions();
  std::thread coordinator(
      [] { HandleApplicationException(std::make_exception_ptr(EUserError("No password"))); });
  coordinator.join();
  EXPECT_FALSE(called);
  EXPECT_THAT(App.LogFileText(), HasSubstr("[TQtPlatform]: EUserError: No password"));
}

TEST_F(QtPlatformTest, BuiltInSoundsAreFoundWithoutRegardToCase) {
  // Lookup ignores case, but the name must match exactly: "(None)", empty, unknown and names with
  // an extension are not found.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"success", true}, {"SUCCESS", true}, {"Camera_Click", true}, {"rollover", true},
      {"(None)", false}, {"", false},       {"missing", false},     {"success.wav", false},
  };
  for (const auto& [name, exists] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Qt->PlaySoundResource(name), exists);
    EXPECT_EQ(!SoundResourceUrl(name).isEmpty(), exists);
  }
  // The resource URL uses the lower-case name, whatever case was asked for.
  EXPECT_EQ(SoundResourceUrl("ROLLOVER"), QUrl("qrc:/rollover.wav"));
  // Only found sounds are journalled, each in the case in which it was asked for.
  EXPECT_THAT(Journal(), ElementsAre("sound\tsuccess", "sound\tSUCCESS", "sound\tCamera_Click",
                                     "sound\trollover"));
  // Playing goes on on the window thread, where no device means a log line, not an error.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // A machine with no output device writes a log line instead of raising an error.
  if (QMediaDevices::defaultAudioOutput().isNull())
    EXPECT_THAT(App.LogFileText(),
                HasSubstr("[TQtPlatform]: No audio device: qrc:/success.wav is not played"));
}

TEST_F(QtPlatformTest, EventSoundsPlayFilesByPathAndResourcesByName) {
  // The file only has to exist, so a four-byte stub is enough.
  WriteFileText(App.Path("own.wav"), "RIFF");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"success", "sound\tsuccess"},
      {App.Path("own.wav"), "sound\t" + App.Path("own.wav")},
  };
  for (const auto& [setting, line] : cases) {
    // The setting key is "Snd" followed by the event name; its value is either a resource name or
    // a file path.
    AppSettings->SetString("SndStartup", setting);
    PlayEventSound("Startup");
    EXPECT_EQ(Journal().back(), line);
  }
  const size_t before = Journal().size();
  AppSettings->SetString("SndStartup", "(None)");
  PlayEventSound("Startup");
  AppSettings->SetString("SndStartup", "success");
  AppSettings->SetBool("NoSound", true);
  PlayEventSound("Startup");
  // "(None)" and the NoSound switch each suppress playing, so no journal line is added.
  EXPECT_EQ(Journal().size(), before);
}

TEST(ExplorerParameters, SelectOrOpen) {
  // A leading "/select," asks for the file to be selected, surrounding quotes are stripped, and an
  // empty string gives an empty path with no selection.
  const std::vector<std::pair<std::string, TExplorerRequest>> cases = {
      {"/select,\"/home/ann/My Downloads/a b.txt\"", {"/home/ann/My Downloads/a b.txt", true}},
      {"/select,/tmp/x.bin", {"/tmp/x.bin", true}},
      {"/home/ann/My Downloads", {"/home/ann/My Downloads", false}},
      {"\"/home/ann/My Downloads\"", {"/home/ann/My Downloads", false}},
      {"", {"", false}},
  };
  for (const auto& [parameters, request] : cases) {
    SCOPED_TRACE(parameters);
    EXPECT_EQ(ParseExplorerParameters(parameters), request);
  }
}

TEST_F(QtPlatformTest, ShellRequestsAreRecordedAndCarriedOutOnTheWindowThread) {
  // Without a session bus nobody can select the file: its folder opens instead.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("XDG_RUNTIME_DIR");
  std::thread coordinator([] { ShellOpen("explorer.exe", "/select,\"/data/in box/a.txt\""); });
  coordinator.join();
  // A request from another thread is journalled at once but is carried out only when the window
  // thread processes its events.
  EXPECT_TRUE(Opened.empty());
  QCoreApplication::processEvents();
  EXPECT_THAT(Opened, ElementsAre("file:///data/in box"));
  ShellOpen("explorer.exe", "/data/My Downloads");
  ShellOpen("https://example.com/buy?credits=10", "");
  ShellOpen(App.Path("notes.txt"), "");
  EXPECT_THAT(Journal(), ElementsAre("open\texplorer.exe\t/select,\"/data/in box/a.txt\"",
                                     "open\texplorer.exe\t/data/My Downloads",
                                     "open\thttps://example.com/buy?credits=10\t",
                                     "open\t" + App.Path("notes.txt") + "\t"));
  // URLs pass through unchanged, while folder and file paths are turned into file URLs.
  EXPECT_THAT(Opened,
              ElementsAre("file:///data/in box", "file:///data/My Downloads",
                          "https://example.com/buy?credits=10", "file://" + App.Path("notes.txt")));
  // No busy cursor may be left in place after the opens.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Nothing opened: the log says so, the user sees no error.
  EXPECT_THAT(App.LogFileText(),
              HasSubstr("[TQtPlatform]: Cannot open the folder of /data/in box/a.txt"));
}

TEST_F(QtPlatformTest, TheApplicationFolderIsTheHomeGiven) {
  // A trailing slash is added only when the given folder lacks one.
  EXPECT_EQ(TQtPlatform("/tmp/zv home").GetAppFolder(), "/tmp/zv home/");
  EXPECT_EQ(TQtPlatform("/tmp/zv/").GetAppFolder(), "/tmp/zv/");
  const std::string exe = TQtPlatform().GetExecutablePath();
  // Without a folder, the application folder is the executable's directory, kept with its trailing
  // slash.
  EXPECT_EQ(TQtPlatform().GetAppFolder(), exe.substr(0, exe.rfind('/') + 1));
}

}  // namespace

/*
 * Drives the application's exception handler and its error dialog, and checks what each kind of
 * error leads to: a message box, the error dialog, the feedback dialog after it, or nothing at
 * all. It also checks the log line each error leaves and the search address the dialog opens. The
 * fixture installs a scripted platform that also records shell opens. Its Handle helper arms a
 * watch for modal dialogs, calls HandleAppException, answers each dialog as a person would and
 * keeps the texts it saw. Tests read those kept fields only after Handle returns.
 */
#include "support/uException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <mutex>

#include "SupportTestHelpers.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uPasswordFilter.h"
#include "core/uReg.h"
#include "support/TestApp.h"
#include "support/uFeedback.h"

namespace {
using ::testing::HasSubstr;
using ::testing::Not;

// The scripted platform that also notes which documents and addresses were opened.
class TOpeningPlatform : public TScriptedPlatform {
 public:
  using TScriptedPlatform::TScriptedPlatform;
  // Each call is kept as file and parameters joined by "|", so a test compares both in one string;
  // an empty parameter string leaves a trailing "|", which the search tests match with EndsWith.
  void ShellOpen(const std::string& fileName, const std::string& parameters) override {
    // Appends go through the lock so that calls from more than one thread cannot interleave on the
    // vector; the tests read Opened only after the opening call has returned.
    std::lock_guard lock(FOpenedLock);
    Opened.push_back(fileName + "|" + parameters);
  }
  // One "file|parameters" entry per ShellOpen, in call order.
  std::vector<std::string> Opened;

 private:
  std::mutex FOpenedLock;
};

// What a person does with the error dialog.
enum class TAnswer { Skip, Escape, Close, Send };

// Platform is initialized from App.Folder(), so App must stay declared above it: members are built
// in declaration order.
class ExceptionTest : public ::testing::Test {
 protected:
  // The body runs after both members exist, so the platform handed over is already built.
  ExceptionTest() { InstallPlatform(Platform); }
  // Feedback that the tests start is never sent anywhere.
  void TearDown() override { TFeedbackThread::WaitForAll(std::chrono::seconds(20)); }

  // Hands E to the handler; Answer is what the person does when the error dialog shows.
  // Returns the class names of the modal dialogs that showed, in order.
  std::vector<std::string> Handle(const std::exception& e, TAnswer answer) {
    // Class names of every modal dialog that showed during this call, including the feedback
    // dialog that follows a Send.
    std::vector<std::string> shown;
    // A std::function rather than a plain lambda, so that the Send case can re-arm the watch with
    // this same handler for the dialog that opens next.
    std::function<void(QWidget*)> onDialog = [&](QWidget* dialog) {
      shown.push_back(dialog->metaObject()->className());
      // The error dialog: keep its label text, then end it the way the chosen answer says.
      if (auto* error = qobject_cast<TfrmException*>(dialog)) {
        ErrorText = error->lblError->toPlainText().toStdString();
        switch (answer) {
          case TAnswer::Skip:
            error->btnSkip->click();
            break;
          case TAnswer::Escape:
            QTest::keyClick(error, Qt::Key_Escape);
            break;
          case TAnswer::Close:
            error->close();
            break;
          case TAnswer::Send:
            // The watch is armed again before Return is pressed, because the feedback dialog opens
            // modally from inside that key press and would otherwise wait with nobody to answer
            // it.
            Watch = WhenModal(onDialog);
            QTest::keyClick(error, Qt::Key_Return);  // the default button
            break;
        }
        // Returning skips the close below, so the answer alone decides how the error dialog ends.
        return;
      }
      // The feedback dialog: keep its presets and report, then close it unsent.
      if (auto* feedback = qobject_cast<TfrmFeedback*>(dialog)) {
        FeedbackType = feedback->cbTicketType->currentText().toStdString();
        FeedbackPriority = feedback->cbPriority->currentText().toStdString();
        FeedbackSubject = feedback->edSubject->text().toStdString();
        FeedbackReport = feedback->Report;
      }
      // Every dialog that is not the error dialog ends here without any button being pressed.
      dialog->close();
    };
    Watch = WhenModal(onDialog);
    // The logger is named "TfrmMain", which is why the tests look for "[TfrmMain]: " in the log.
    HandleAppException(*CreateLogger("TfrmMain"), e);
    // Watch is a QPointer, so it is null if the timer has already gone, and deleting null does
    // nothing; otherwise this stops the watch for the message-box and abort cases, where no dialog
    // shows.
    delete Watch.data();  // a dialog that never showed is not waited for any longer
    return shown;
  }

  TTestApp App;
  std::shared_ptr<TOpeningPlatform> Platform = std::make_shared<TOpeningPlatform>(App.Folder());
  QPointer<QTimer> Watch;
  // Set by onDialog during the last Handle call; a field keeps its earlier value when its dialog
  // did not show.
  std::string ErrorText, FeedbackType, FeedbackPriority, FeedbackSubject, FeedbackReport;
};

// Each case names the dialogs expected, the log line expected and whether a plain error box is
// asked for instead. A user error gets only the box, an abort leaves no trace, and every other
// error, a standard-library one included, gets the error dialog.
TEST_F(ExceptionTest, EachKindOfErrorEndsInItsBoxDialogOrNothing) {
  const EUserError refused("Authentication error. Make sure your login/password are correct!");
  const EWebServiceError unexpected("Error (5): quota exceeded");
  const Exception common("This is test exception.");
  const std::runtime_error foreign("vector::_M_range_check");
  const EAbort aborted;
  struct {
    const std::exception& Error;
    std::vector<std::string> Dialogs;
    // Null marks the case that must add nothing to the log.
    const char* LogLine;  // after "[TfrmMain]: "; none for the silent abort
    bool Box;
  } cases[] = {
      {refused,
       {},
       "EUserError: Authentication error. Make sure your login/password are correct!",
       true},
      {unexpected, {"TfrmException"}, "EWebServiceError: Error (5): quota exceeded", false},
      {common, {"TfrmException"}, "Exception: This is test exception.", false},
      {foreign, {"TfrmException"}, "Exception: vector::_M_range_check", false},
      {aborted, {}, nullptr, false},
  };
  // Snapshots of the question count and the log taken before each case, so only what this case
  // added is checked.
  for (const auto& c : cases) {
    const size_t questions = Platform->Questions().size();
    const std::string logBefore = LoggerService->GetContent();
    EXPECT_EQ(Handle(c.Error, TAnswer::Skip), c.Dialogs) << c.Error.what();
    // The log only grows, so the part past the old length is exactly what this case wrote.
    const std::string added = LoggerService->GetContent().substr(logBefore.size());
    if (c.LogLine != nullptr)
      EXPECT_THAT(added, HasSubstr(std::string("[TfrmMain]: ") + c.LogLine));
    else
      EXPECT_EQ(added, "");
    const auto asked = Platform->Questions();
    // ASSERT, so that asked.back() is never read when the count is wrong.
    ASSERT_EQ(asked.size() - questions, c.Box ? 1u : 0u) << c.Error.what();
    if (c.Box) {
      // The box shows the error's own text, with no class name in front of it.
      EXPECT_EQ(asked.back().Text, c.Error.what());
      EXPECT_EQ(asked.back().Style, MB_OK | MB_ICONERROR);
    }
  }
}

// None of the three non-sending answers opens anything after the error dialog. The label always
// holds the class name, a space, a line break and then the message.
TEST_F(ExceptionTest, TheDialogNamesTheErrorAndOnlySendingOpensTheFeedback) {
  const Exception error("This is test exception.");
  for (const TAnswer answer : {TAnswer::Skip, TAnswer::Escape, TAnswer::Close}) {
    EXPECT_EQ(Handle(error, answer), std::vector<std::string>{"TfrmException"});
    EXPECT_EQ(ErrorText, "Exception \nThis is test exception.");
  }
  // Only Send adds the feedback dialog, preset as an urgent incident with the message as its
  // subject.
  EXPECT_EQ(Handle(error, TAnswer::Send),
            (std::vector<std::string>{"TfrmException", "TfrmFeedback"}));
  EXPECT_EQ(FeedbackType, "Incident");
  EXPECT_EQ(FeedbackPriority, "Urgent");
  EXPECT_EQ(FeedbackSubject, "This is test exception.");
  // rfind with position 0 is a starts-with check: the report opens with the error line, a blank
  // line and then the date.
  EXPECT_EQ(
      FeedbackReport.rfind("Exception: This is test exception.\r\n\r\nCurrent date/time: ", 0), 0u);
  EXPECT_THAT(FeedbackReport, HasSubstr("[TfrmMain]: Exception: This is test exception."));
}

// The search link opens the search address once, with the label's text as the query, and leaves
// the dialog open.
TEST_F(ExceptionTest, GoogleThisErrorSearchesForTheLabelAndKeepsTheDialogOpen) {
  TfrmException dialog;
  dialog.SetError(EWebServiceError("Error (5): a & b #1"));
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Oooops.... Don't panic!");
  EXPECT_EQ(dialog.lblGoogle->text().contains("Google this error"), true);
  EXPECT_THAT(dialog.lblGoogle->toolTip().toStdString(),
              HasSubstr("Search Google for this error."));
  // The signal is emitted directly, as a click on the link would; "search" is only the link's
  // argument.
  emit dialog.lblGoogle->linkActivated("search");
  ASSERT_EQ(Platform->Opened.size(), 1u);
  // The build's search address, with the label's text as the query: encoded, so that the
  // line break, "&" and "#" stay part of it.
  EXPECT_THAT(Platform->Opened[0], ::testing::StartsWith("https://"));
  // The query is percent-encoded: each space becomes %20, the CRLF becomes %0D%0A, the parentheses
  // %28 and %29, the colon %3A, "&" %26 and "#" %23. The trailing "|" is the empty parameter
  // string.
  EXPECT_THAT(
      Platform->Opened[0],
      ::testing::EndsWith("=EWebServiceError%20%0D%0AError%20%285%29%3A%20a%20%26%20b%20%231|"));
  // The address the dialog reports and the one it opened must agree.
  EXPECT_EQ(dialog.SearchAddress() + "|", Platform->Opened[0]);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.btnSend->isDefault());
}

// The search leaves the machine: the passwords that an error's message may carry stay
// behind, while the label still shows the user the message as it is.
TEST_F(ExceptionTest, GoogleThisErrorSendsNoPassword) {
  // Two kinds of stored secret: the account's password in the settings, and a file password
  // remembered for the run.
  AppSettings->SetString("Password", "Acc-Pw-3303");
  RememberSecret("File-Pw-3304");
  TfrmException dialog;
  // The message carries the account password, the file password inside a quoted name, and a "PWD =
  // x" pair whose value is filtered as well, as the expected query shows.
  dialog.SetError(Exception("login Acc-Pw-3303 refused for \"File-Pw-3304.zip\", PWD = x"));
  // Filtering applies to the query only; the label still shows the raw text.
  EXPECT_THAT(dialog.lblError->toPlainText().toStdString(), HasSubstr("Acc-Pw-3303"));
  emit dialog.lblGoogle->linkActivated("search");
  ASSERT_EQ(Platform->Opened.size(), 1u);
  EXPECT_THAT(Platform->Opened[0],
              ::testing::EndsWith("=Exception%20%0D%0Alogin%20%5BFILTERED%5D%20refused%20for%20%22%"
                                  "5BFILTERED%5D.zip%22%2C%20PWD%20%3D%20%5BFILTERED%5D|"));
}

// With a short message the window is 422 by 190 and cannot be resized. A 2000-character message
// keeps the width and makes the window taller.
TEST_F(ExceptionTest, TheDialogKeepsItsSizeAndGrowsOnlyForLongMessages) {
  TfrmException dialog;
  dialog.SetError(Exception("short"));
  EXPECT_EQ(dialog.size(), QSize(422, 190));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // a fixed border
  TfrmException longer;
  longer.SetError(Exception(std::string(2000, 'x') + " end"));
  EXPECT_EQ(longer.width(), 422);
  EXPECT_GT(longer.height(), 190);
}
}  // namespace

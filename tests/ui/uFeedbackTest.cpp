/*
 * Tests the feedback dialog and the background sender that files help-desk tickets with a
 * reference service. They check the dialog's presets, the report viewer, what a filed ticket and
 * its attachment hold, the filtering of passwords, and the logging of failures. One
 * TReferenceService serves the whole suite, and SetUp points the help-desk settings at it before
 * each test. Run opens the dialog as Execute does and hands it to a callback that acts on it.
 * Tickets are sent by TFeedbackThread senders, so each test waits with WaitForAll before counting
 * tickets, and TearDown waits again so that no sender outlives the test's app.
 */
#include "support/uFeedback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "SupportTestHelpers.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "transfer/PipelineSupport.h"
#include "transfer/uFtpClient.h"
#include "webservice/uHttpClient.h"
#include "webservice/uWebService.h"

namespace {
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The longest a test waits for pending senders to finish.
constexpr auto Grace = std::chrono::seconds(20);

class FeedbackTest : public ::testing::Test {
 protected:
  // One service for every test in the suite; Tickets() therefore compares against a count taken at
  // the start of each test rather than against zero.
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() { delete Service; }
  // Runs after the fixture's App member is built, so every dialog and sender in the test sees
  // these help-desk settings.
  void SetUp() override {
    AppSettings->SetString("HelpDeskURL", Service->HelpDeskURL());
    AppSettings->SetString("HelpDeskCAFile", Service->CAFile());
    AppSettings->SetString("EMail", "user@example.com");
  }
  // No sender may outlive the services of the test's program.
  void TearDown() override { TFeedbackThread::WaitForAll(Grace); }

  // Opens the dialog as Execute does and lets Answer act on it as a person would.
  static void Run(const std::exception* error, std::function<void(TfrmFeedback&)> answer) {
    // Stays false if no modal showed, which the EXPECT after Execute reports.
    bool answered = false;
    WhenModal([&](QWidget* dialog) {
      auto* feedback = qobject_cast<TfrmFeedback*>(dialog);
      answered = true;
      // A different dialog is closed, so that Execute returns instead of waiting for an answer.
      if (feedback == nullptr) {
        ADD_FAILURE() << "not the feedback dialog: " << dialog->metaObject()->className();
        dialog->close();
        return;
      }
      answer(*feedback);
    });
    // A null error opens the dialog as the menu does; an error opens it about that error.
    TfrmFeedback::Execute(error);
    EXPECT_TRUE(answered);
  }

  // Reads the JSON the service filed for ticket Number; the tests take before + 1 as the ticket
  // just made, since numbers follow the count.
  static nlohmann::json Ticket(int number) {
    return nlohmann::json::parse(
        ReadFileText(Service->DataPath("helpdesk/tickets/" + std::to_string(number) + ".json")));
  }
  static int Tickets() { return Service->Stat("helpdesk_tickets"); }

  static TReferenceService* Service;
  TTestApp App;
};
// Definition of the suite-wide pointer; it is null between suites.
TReferenceService* FeedbackTest::Service = nullptr;

// An error presets an urgent incident, with the message as subject and a report of the error, the
// date, the thread count and the log. Escape closes the dialog and files nothing.
TEST_F(FeedbackTest, AnErrorPresetsAnUrgentIncidentAboutIt) {
  const EWebServiceError error("Error (5): quota exceeded");
  const int before = Tickets();
  Run(&error, [](TfrmFeedback& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Feedback?");
    EXPECT_EQ(dialog.cbTicketType->currentText(), "Incident");
    EXPECT_EQ(dialog.cbPriority->currentText(), "Urgent");
    EXPECT_EQ(dialog.edSubject->text(), "Error (5): quota exceeded");
    EXPECT_THAT(
        dialog.Report,
        StartsWith("EWebServiceError: Error (5): quota exceeded\r\n\r\nCurrent date/time: "));
    EXPECT_THAT(dialog.Report, HasSubstr("\r\nThreads count: "));
    EXPECT_THAT(dialog.Report, HasSubstr("\r\n\r\nLog:\r\nSession started"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  // The wait comes before the count, because any send would run on a sender thread.
  TFeedbackThread::WaitForAll(Grace);
  EXPECT_EQ(Tickets(), before);  // Escape sends nothing
}

// Opened from the menu, the dialog is plain feedback at normal priority, with an empty subject,
// the report included and Send as default. Closing files nothing.
TEST_F(FeedbackTest, FromTheMenuItOpensAsPlainFeedback) {
  const int before = Tickets();
  Run(nullptr, [](TfrmFeedback& dialog) {
    EXPECT_EQ(dialog.cbTicketType->currentText(), "Feedback");
    // Four ticket types; index 4 of the priorities is the highest.
    EXPECT_EQ(dialog.cbTicketType->count(), 4);
    EXPECT_EQ(dialog.cbPriority->currentText(), "Normal");
    EXPECT_EQ(dialog.cbPriority->itemText(4), "VERY URGENT");
    EXPECT_TRUE(dialog.edSubject->text().isEmpty());
    EXPECT_EQ(dialog.edSubject->placeholderText(), "Like, \"How can I send a folder?\"");
    EXPECT_TRUE(dialog.chkIncludeReport->isChecked());
    EXPECT_TRUE(dialog.btnSend->isDefault());
    EXPECT_THAT(dialog.Report, StartsWith("Current date/time: "));
    dialog.close();
  });
  TFeedbackThread::WaitForAll(Grace);
  EXPECT_EQ(Tickets(), before);  // closing sends nothing
}

// The viewer is armed inside the first answer because it opens modally from the link, while the
// feedback dialog is itself still modal.
TEST_F(FeedbackTest, ViewItShowsTheReportEvenWhenItIsNotSent) {
  Run(nullptr, [](TfrmFeedback& dialog) {
    dialog.chkIncludeReport->setChecked(false);
    WhenModal([&](QWidget* view) {
      EXPECT_EQ(view->windowTitle(), "Report");
      EXPECT_EQ(view->size(), QSize(600, 500));
      EXPECT_TRUE(view->windowFlags().testFlag(Qt::Tool));
      auto* memo = view->findChild<QPlainTextEdit*>();
      ASSERT_NE(memo, nullptr);
      EXPECT_TRUE(memo->isReadOnly());
      // The report uses CRLF; the text edit holds LF, so the expected text is converted first.
      EXPECT_EQ(memo->toPlainText(), QString::fromStdString(dialog.Report).replace("\r\n", "\n"));
      EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
      view->close();
    });
    emit dialog.lblViewIt->linkActivated("report");
    // reject ends the feedback dialog unsent.
    dialog.reject();
  });
}

// The log is filled with every kind of secret before the dialog opens: an FTP login, a web-service
// post with a password field, a proxy address with credentials, and a message naming the account
// password. The report, and the ticket built from it, must hold none of them.
TEST_F(FeedbackTest, SendsTheTicketWithTheReportAndNoPasswordInIt) {
  // A run whose log saw an FTP login, a web-service request, a proxy address with
  // credentials, and the account's password in a message.
  AppSettings->SetString("Password", "Tiger-7731");
  // The upload answer comes as key=value lines; the value is everything after the first "=", and
  // rfind with position 0 tests the key prefix.
  TFTPAccountInfo account;
  for (const std::string& line :
       Service->Post("/ftpusers/upload.php", "username=demo&password=demo&to=a%40b.c")) {
    const std::string value = line.substr(line.find('=') + 1);
    if (line.rfind("ftpserver=", 0) == 0) account.FTPServer = value;
    if (line.rfind("ftpuser=", 0) == 0) account.FTPUser = value;
    if (line.rfind("ftppassword=", 0) == 0) account.FTPPassword = value;
  }
  // An empty password would make the check at the end meaningless, so the test stops here instead.
  ASSERT_FALSE(account.FTPPassword.empty());
  // The connection is dropped at once; only the login lines it logs are needed.
  FtpClient->Connect(account).reset();
  std::vector<std::string> answer;
  HttpClient->Post(Service->HttpURL() + "/ftpusers/upload.php",
                   {"username=demo", "password=Tiger-7731", "to=a@b.c"}, answer);
  // The credentials sit in the host part of the proxy address, where a filter cannot match them by
  // a "PWD =" pattern.
  CreateLogger("TIndyHttpClient")
      ->Print("Using proxy-server %s:%d for HTTP", "bob:Prox-55@proxy.lan", 8080);
  CreateLogger("TX")->Print("login Tiger-7731 refused");

  const int before = Tickets();
  std::string report;
  Run(nullptr, [&](TfrmFeedback& dialog) {
    report = dialog.Report;
    // Type index 3 and priority index 4 come back in the ticket as ids "3" and "4".
    dialog.cbTicketType->setCurrentIndex(3);
    dialog.cbPriority->setCurrentIndex(4);
    // Typed key by key, with "<", ">" and "&", which must reach the ticket unescaped.
    QTest::keyClicks(dialog.edSubject, "It <crashes> & burns");
    dialog.edDescription->setPlainText("Line one\nLine \"two\"");
    QTest::mouseClick(dialog.btnSend, Qt::LeftButton);
  });
  TFeedbackThread::WaitForAll(Grace);
  // On failure the log is printed, which holds the sender's error lines.
  ASSERT_EQ(Tickets(), before + 1) << LoggerService->GetContent();

  const auto ticket = Ticket(before + 1);
  EXPECT_EQ(ticket["fields"]["subject"], "It <crashes> & burns");
  EXPECT_EQ(ticket["fields"]["description"], "Line one\nLine \"two\"");
  EXPECT_EQ(ticket["fields"]["requester-email"], "user@example.com");
  EXPECT_EQ(ticket["fields"]["ticket-type-id"], "3");
  EXPECT_EQ(ticket["fields"]["priority-id"], "4");
  // A fixed tag that every ticket carries.
  EXPECT_EQ(ticket["fields"]["set-tags"], "zorvane");
  ASSERT_EQ(ticket["attachments"].size(), 1u);
  // The uploads token names the folder where the service stored the attachment.
  const std::string token = ticket["fields"]["uploads"];
  const std::string stored =
      ReadFileText(Service->DataPath("helpdesk/uploads/" + token + "/report.txt"));
  // The attachment is the report exactly as the dialog held it, so the filtering is already done
  // before it is shown.
  EXPECT_EQ(stored, report);
  EXPECT_THAT(stored, HasSubstr("UN = " + account.FTPUser + ", PWD = [FILTERED]"));
  EXPECT_THAT(stored, HasSubstr("login [FILTERED] refused"));
  for (const std::string& secret :
       {account.FTPPassword, std::string("Tiger-7731"), std::string("Prox-55")})
    EXPECT_THAT(stored, Not(HasSubstr(secret))) << secret;
  // A successful send asks the user nothing.
  EXPECT_TRUE(App.Platform().Questions().empty());
}

// With the report unchecked, the ticket has no uploads field and the service stores no upload. The
// defaults from the menu give type id "0" and priority id "2".
TEST_F(FeedbackTest, WithoutTheSystemInformationNothingIsAttached) {
  const int before = Tickets();
  const int uploads = Service->Stat("helpdesk_uploads");
  Run(nullptr, [](TfrmFeedback& dialog) {
    dialog.chkIncludeReport->setChecked(false);
    dialog.edSubject->setText("Send folders?");
    dialog.edDescription->setPlainText("How?");
    dialog.btnSend->click();
  });
  TFeedbackThread::WaitForAll(Grace);
  ASSERT_EQ(Tickets(), before + 1);
  const auto ticket = Ticket(before + 1);
  EXPECT_FALSE(ticket["fields"].contains("uploads"));
  EXPECT_EQ(ticket["fields"]["ticket-type-id"], "0");
  EXPECT_EQ(ticket["fields"]["priority-id"], "2");
  EXPECT_EQ(Service->Stat("helpdesk_uploads"), uploads);
}

// Nothing listens on a free port, so both steps fail: the report upload first, then the ticket.
// Each is logged under the sender's name, and no box is shown.
TEST_F(FeedbackTest, AFailureToSendIsLoggedAndShownToNobody) {
  AppSettings->SetString("HelpDeskURL", "https://127.0.0.1:" + std::to_string(FreePort()));
  Run(nullptr, [](TfrmFeedback& dialog) {
    dialog.edSubject->setText("Lost ticket");
    dialog.btnSend->click();
  });
  TFeedbackThread::WaitForAll(Grace);
  const std::string log = LoggerService->GetContent();
  EXPECT_THAT(log, HasSubstr("[TFeedbackThread]: Unable to send the report to the help desk: "));
  EXPECT_THAT(
      log, HasSubstr("[TFeedbackThread]: Unable to create the help-desk ticket \"Lost ticket\": "));
  EXPECT_TRUE(App.Platform().Questions().empty());
}

// Nothing answers on the silent socket, so the sender waits. WaitForAll with 200 ms must still end
// it, and the sender logs that the ticket could not be created.
TEST_F(FeedbackTest, TheProgramsEndStopsASenderThatWaitsForAnAnswer) {
  // A help desk that takes the connection and never says a word.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves port 0, so bind picks a free port, which getsockname reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The socket listens so that connections are accepted but never read; it is closed only after
  // the wait, so the sender never gets an answer.
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  AppSettings->SetString("HelpDeskURL",
                         "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

  // Resume takes ownership of the sender and starts it.
  auto thread = std::make_unique<TFeedbackThread>();
  thread->Subject = "Never answered";
  TFeedbackThread::Resume(std::move(thread));
  TFeedbackThread::WaitForAll(std::chrono::milliseconds(200));
  ::close(silent);
  EXPECT_THAT(LoggerService->GetContent(),
              HasSubstr("Unable to create the help-desk ticket \"Never answered\": "));
}

// Four senders run at once, and every one of them must file its ticket.
TEST_F(FeedbackTest, SeveralTicketsMaySendAtOnce) {
  const int before = Tickets();
  for (int i = 0; i < 4; ++i) {
    auto thread = std::make_unique<TFeedbackThread>();
    thread->Subject = "Ticket " + std::to_string(i);
    thread->Report = "report " + std::to_string(i);
    TFeedbackThread::Resume(std::move(thread));
  }
  TFeedbackThread::WaitForAll(Grace);
  EXPECT_EQ(Tickets(), before + 4);
}
// Everything that the help desk received, file by file: tickets as posted and as filed,
// and attachments.
std::map<std::string, std::string> HelpDeskFiles(const TReferenceService& service) {
  std::map<std::string, std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(service.DataPath("helpdesk")))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFileText(entry.path());
  return files;
}

// A run that handled every kind of password (the account's, one typed at a failed sign-in,
// a file's, the FTP accounts' of a send and a pickup), and a bug report whose error and
// description carry some of them: what the help desk receives holds none of them, and no
// copy of the settings file.
TEST(FeedbackSecretsTest, TheHelpDeskReceivesNoPassword) {
  // A full pipeline over the reference service, with a registered account and a file sent and
  // picked up under a password.
  TReferenceService service;
  TPipelineApp app(service);
  const std::string account = "Acc-Pw-4471", typed = "Typed-Pw-1290", file = "File-Pw-8812";
  WebService->RegisterNewAccount({"Kim", "Lee", "keeper", "keeper@example.com", account});
  AppSettings->SetString("UserName", "keeper");
  AppSettings->SetString("Password", account);
  AppSettings->SetString("HelpDeskURL", service.HelpDeskURL());
  AppSettings->SetString("HelpDeskCAFile", service.CAFile());
  AppSettings->SetString("EMail", "keeper@example.com");
  // A failed sign-in with another password, so that this password too reaches the log.
  EXPECT_THROW((void)WebService->GetAccountInfo("keeper", typed), EUserError);

  // A file of 200000 bytes, sent under its own password; the pickup takes that password from the
  // platform's queued answer.
  MakeFile(app.Path("ledger.txt"), "text", 200000);
  const std::string fileID = app.Send(app.Path("ledger.txt"), file);
  ASSERT_FALSE(fileID.empty()) << LoggerService->GetContent();
  app.Platform().QueuePassword(file);
  ASSERT_FALSE(app.Pickup(fileID).empty()) << LoggerService->GetContent();
  // The service keeps the upload's FTP password in its state file. At least 8 characters, so a
  // chance match in the received text is unlikely.
  const auto state = nlohmann::json::parse(ReadFileText(service.DataPath("state.json")));
  const std::string ftp = state["uploads"][fileID]["ftppassword"];
  ASSERT_GE(ftp.size(), 8u);

  // An error whose message names a password, and a user who writes passwords down.
  const Exception error("Cannot open \"" + app.Path(file + ".txt") + "\" for " + ftp);
  bool answered = false;
  WhenModal([&](QWidget* dialog) {
    auto* feedback = qobject_cast<TfrmFeedback*>(dialog);
    answered = feedback != nullptr;
    if (feedback == nullptr) {
      dialog->close();
      return;
    }
    // The subject comes from the message and is already filtered.
    EXPECT_THAT(feedback->edSubject->text().toStdString(), Not(HasSubstr(ftp)));
    feedback->edDescription->setPlainText(QString::fromStdString("The recipient typed " + file +
                                                                 " and my sign-in with " + typed +
                                                                 " or " + account + " fails"));
    QTest::mouseClick(feedback->btnSend, Qt::LeftButton);
  });
  const int before = service.Stat("helpdesk_tickets");
  TfrmFeedback::Execute(&error);
  TFeedbackThread::WaitForAll(Grace);
  ASSERT_TRUE(answered);
  ASSERT_EQ(service.Stat("helpdesk_tickets"), before + 1);

  const auto received = HelpDeskFiles(service);
  // The ticket as posted, the ticket as filed, and the report, at least.
  ASSERT_GE(received.size(), 3u);  // the ticket as posted and as filed, and the report
  const std::string settings = ReadFileText(app.Path("Settings.ini"));
  // The settings file must hold a password line. Its first 40 characters are then used as a
  // fingerprint, which no received file may contain.
  ASSERT_THAT(settings, HasSubstr("Password="));
  for (const auto& [name, text] : received) {
    SCOPED_TRACE(name);
    for (const std::string& secret : {account, typed, file, ftp})
      EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    // Nor may any file hold the settings file's section header.
    EXPECT_THAT(text, Not(HasSubstr("[Zorvane]")));
    EXPECT_THAT(text, Not(HasSubstr(settings.substr(0, 40))));
  }
  const auto ticket = nlohmann::json::parse(
      ReadFileText(service.DataPath("helpdesk/tickets/" + std::to_string(before + 1) + ".json")));
  // The description typed into the dialog is filtered too: each of the three passwords becomes
  // [FILTERED].
  EXPECT_EQ(ticket["fields"]["description"],
            "The recipient typed [FILTERED] and my sign-in with [FILTERED] or [FILTERED] fails");
  EXPECT_EQ(ticket["attachments"].size(), 1u);
  EXPECT_EQ(ticket["attachments"][0]["filename"], "report.txt");
}

}  // namespace

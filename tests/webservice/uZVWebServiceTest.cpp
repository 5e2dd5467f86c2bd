#include "webservice/uZVWebService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/uAppSettings.h"
#include "core/uCurl.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "support/CannedHttpServer.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {

// The web service against a server that answers what each test says.
class WebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { AppSettings->SetString("ServiceURL", Server.URL() + "/"); }
  void Answer(const std::string& body) { Server.Answer("HTTP/1.0 200 OK", "text/plain", body); }
  // The message of the error that GetAccountInfo raises for Body.
  template <class E>
  std::string AccountError(const std::string& body) {
    Answer(body);
    try {
      (void)WebService->GetAccountInfo("user1", "pw");
    } catch (const E& e) {
      return e.Message();
    }
    return "(no error)";
  }
  TTestApp App;
  TCannedHttpServer Server;
};

TEST_F(WebServiceTest, UploadRequestOfTheWorkedExample) {
  Answer("errorno=0\r\nftpserver=ftp.example.com\r\nftpuser=ABCD2345\r\nftppassword=pw");
  TUploadFileInfo file;
  file.FileName = "/home/user1/Work/Q4 report.pdf";
  file.FileSize = 1048576;
  file.Recipients = "a@x.com\r\n\r\nb@x.com\r\nc@x.com";
  file.Subject = "Q4 report";
  file.Message = "see attached\r\nthanks";
  file.Password = "never sent";
  TFTPAccountInfo account;
  WebService->GetUploadInfo("user1", "p@ss", account, file);
  EXPECT_EQ(Server.LastBody(),
            "username=user1&password=p%40ss&filename=Q4%20report.pdf&filesize=1048576"
            "&to=a%40x.com&cc[0]=b%40x.com&cc[1]=c%40x.com&subject=Q4%20report"
            "&message=see%20attached%0D%0Athanks");
  EXPECT_THAT(Server.Requests().back(), ::testing::StartsWith("POST /ftpusers/upload.php "));
  EXPECT_EQ(account, (TFTPAccountInfo{"ftp.example.com", "ABCD2345", "pw"}));

  file.Subject.clear();
  file.Message.clear();
  WebService->GetUploadInfo("user1", "", account, file);
  EXPECT_EQ(Server.LastBody(),
            "username=user1&filename=Q4%20report.pdf&filesize=1048576&to=a%40x.com"
            "&cc[0]=b%40x.com&cc[1]=c%40x.com");
}

TEST_F(WebServiceTest, AnswersAndTheirErrors) {
  Answer("ERRORNO=0\r\nCredits=25\r\ncredits=99\r\nsignup_date=2010-11-30");
  const TZVAccountInfo info = WebService->GetAccountInfo("user1", "pw");
  EXPECT_EQ(info.CreditsCount, 25);
  EXPECT_EQ(info.SignupDateStr, "2010-11-30");

  const std::string base = Server.URL();
  struct {
    const char* Body;
    const char* Message;
  } userErrors[] = {
      {"errorno=1\r\nerrorstr=wrong password",
       "Authentication error. Make sure your login/password are correct!"},
      {"errorno=6",
       "This File ID is invalid or file was deleted. Make sure you copy-pasted correct value."},
      {"errorno=7", "Upload was canceled. Recipient will not receive your file!"},
  };
  for (const auto& c : userErrors) EXPECT_EQ(AccountError<EUserError>(c.Body), c.Message);
  EXPECT_EQ(AccountError<EUserError>("errorno=2"),
            "Oops, seems like your copy of Zorvane is out of sync with our servers. Please, get "
            "new version at " +
                base);

  struct {
    const char* Body;
    const char* Message;
  } serviceErrors[] = {
      {"errorno=5\r\nerrorstr=quota exceeded", "Error (5): quota exceeded"},
      {"errorno=00\r\nerrorstr=odd", "Error (00): odd"},
      {"errorno=\r\nerrorstr=odd", "Error (): odd"},
      // Answers that do not come from the service say so, with what they hold.
      {"<html><head><title>502 Bad Gateway</title></head>\r\n<body>nginx</body></html>",
       "The service sent an answer that is not its own: \"502 Bad Gateway nginx\""},
      {"<html></html>", "The service sent an answer that is not its own: \"<html></html>\""},
      {"a < b\r\nc > d", "The service sent an answer that is not its own: \"a < b c > d\""},
      {"garbage\x01\x02\x1b[2J here\r\nok",
       "The service sent an answer that is not its own: "
       "\"garbage [2J here ok\""},
      {"", "The service sent an empty answer"},
      {"\r\n \t\r\n", "The service sent an empty answer"},
      {"errorno=0", "Field \"credits\" not found in Web-server response"},
      {"errorno=0\r\ncredits=", "Field \"signup_date\" not found in Web-server response"},
  };
  for (const auto& c : serviceErrors) EXPECT_EQ(AccountError<EWebServiceError>(c.Body), c.Message);
  // A long page is cut, never inside a character.
  Server.Answer("HTTP/1.0 200 OK", "text/plain; charset=utf-8",
                std::string(119, 'x') + "\xC3\xA9tail" + std::string(5000, 'y'));
  try {
    (void)WebService->GetAccountInfo("user1", "pw");
    ADD_FAILURE() << "no error";
  } catch (const EWebServiceError& e) {
    EXPECT_EQ(e.Message(), "The service sent an answer that is not its own: \"" +
                               std::string(119, 'x') + "\xC3\xA9...\"");
  }
  EXPECT_EQ(AccountError<EConvertError>("errorno=0\r\ncredits=lots\r\nsignup_date=x"),
            "'lots' is not a valid integer value");
}

TEST_F(WebServiceTest, DownloadInformationAndNotifications) {
  Answer(
      "errorno=0\r\nftpserver=127.0.0.1:2121\r\nftppassword=pw\r\nfilename=big.iso\r\n"
      "filesize=3000000000");
  TDownloadFileInfo info;
  WebService->GetDownloadInfo("ABCD2345", info);
  EXPECT_EQ(Server.LastBody(), "ftpuser=ABCD2345");
  EXPECT_EQ(info.FTPAccount, (TFTPAccountInfo{"127.0.0.1:2121", "ABCD2345", "pw"}));
  EXPECT_EQ(info.FileName, "big.iso");
  EXPECT_EQ(info.FileSize, 3000000000);

  // A failed check leaves the result as it was.
  Answer("errorno=0\r\nftpserver=elsewhere");
  EXPECT_THROW(WebService->GetDownloadInfo("ABCD2345", info), EWebServiceError);
  EXPECT_EQ(info.FTPAccount.FTPServer, "127.0.0.1:2121");

  // A notice's answer decides nothing: an error number in it, or no answer at all, returns
  // normally. The upload's notice hands the error back, so that the sender can learn of it.
  Answer("errorno=9\r\nerrorstr=refused");
  EXPECT_EQ(WebService->NotifyUploadComplete("ABCD2345", true), "Error (9): refused");
  EXPECT_EQ(Server.LastBody(), "ftpuser=ABCD2345&cancel=1");
  EXPECT_EQ(WebService->NotifyUploadComplete("ABCD2345", false), "Error (9): refused");
  EXPECT_EQ(Server.LastBody(), "ftpuser=ABCD2345&cancel=0");
  WebService->NotifyDownloadComplete("ABCD2345");
  EXPECT_EQ(Server.LastBody(), "ftpuser=ABCD2345");
  const struct {
    const char* Answer;
    const char* Complaint;
  } notices[] = {
      {"errorno=0", ""},
      {"", ""},
      {"\r\n", ""},
      {"errorno=7", "Upload was canceled. Recipient will not receive your file!"},
      {"<html><body>Bad gateway</body></html>",
       "The service sent an answer that is not its own: \"Bad gateway\""},
  };
  for (const auto& notice : notices) {
    Answer(notice.Answer);
    EXPECT_EQ(WebService->NotifyUploadComplete("ABCD2345", false), notice.Complaint)
        << notice.Answer;
  }

  Answer("errorno=0");
  WebService->RegisterNewAccount({"Ann", "", "ann", "ann@x.com", "pw"});
  EXPECT_EQ(Server.LastBody(), "username=ann&password=pw&email=ann%40x.com&firstname=Ann");
  EXPECT_THROW((void)WebService->GetAccountInfo("ann", "pw"), EWebServiceError);
}

TEST(WebServiceAgainstTheServiceTest, AccountsAndFiles) {
  TReferenceService service;
  TTestApp app;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  EXPECT_EQ(WebService->GetAccountInfo("demo", "demo").SignupDateStr, "2010-11-30");
  EXPECT_THROW((void)WebService->GetAccountInfo("demo", "wrong"), EUserError);
  WebService->RegisterNewAccount({"Ann", "Lee", "ann", "ann@example.com", "secret"});
  EXPECT_EQ(WebService->GetAccountInfo("ann", "secret").CreditsCount, 10);
  EXPECT_THROW(WebService->RegisterNewAccount({"Ann", "Lee", "ann", "ann@example.com", "x"}),
               EWebServiceError);

  TUploadFileInfo file{"/tmp/a.txt", "bob@example.com", "Hi", "", "", false, "LZip (default)", 5};
  TFTPAccountInfo account;
  WebService->GetUploadInfo("ann", "secret", account, file);
  EXPECT_EQ(account.FTPServer, service.FtpAddress());
  TDownloadFileInfo info;
  WebService->GetDownloadInfo(account.FTPUser, info);
  EXPECT_EQ(info.FileName, "a.txt");
  EXPECT_EQ(info.FileSize, 5);
  WebService->NotifyUploadComplete(account.FTPUser, true);
  EXPECT_THROW(WebService->GetDownloadInfo(account.FTPUser, info), EUserError);
  EXPECT_THROW(WebService->GetDownloadInfo("NOSUCH23", info), EUserError);
}

// A service on another host over plain http: the user is told once in the run, in the log
// and by a message, that the account's password and the file list travel in clear. The
// requests go through a proxy on this host, so that nothing leaves it.
TEST_F(WebServiceTest, PlainHttpToAnotherHostIsWarnedOfOnce) {
  AppSettings->SetBool("UseProxy", true);
  AppSettings->SetString("ProxyHost", "127.0.0.1");
  AppSettings->SetInt("ProxyPort", Server.Port());
  Answer("errorno=0\r\ncredits=3\r\nsignup_date=2011-01-01");
  const std::string warning =
      "is not encrypted (http): your account password and the list of your files travel over "
      "the network in clear, where others can read them. Use an https address for the service "
      "if it has one.";
  struct {
    const char* Url;
    bool Warned;
  } cases[] = {
      {"http://files.zorvane.invalid", true},
      {"http://user:Url-Pw-31@other.zorvane.invalid/", true},
      {"http://localhost:1/", false},  // through the proxy too: this host all the same
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    AppSettings->SetString("ServiceURL", c.Url);
    const size_t before = App.Platform().Questions().size();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(WebService->GetAccountInfo("user1", "pw").CreditsCount, 3);
    const auto questions = App.Platform().Questions();
    ASSERT_EQ(questions.size() - before, c.Warned ? 1u : 0u);
    if (!c.Warned) continue;
    const std::string shown = UrlWithoutCredentials(ServiceBaseURL());
    EXPECT_EQ(questions.back().Text, "The service address " + shown + " " + warning);
    EXPECT_EQ(questions.back().Style, MB_OK | MB_ICONWARNING);
    const std::string log = LoggerService->GetContent();
    EXPECT_THAT(
        log, ::testing::HasSubstr("[TZVWebServie]: The service address " + shown + " " + warning));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Url-Pw-31")));
  }
  EXPECT_THAT(Server.Requests().front(),
              ::testing::StartsWith("POST http://files.zorvane.invalid/ftpusers/"));
}

}  // namespace

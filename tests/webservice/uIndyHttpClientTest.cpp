#include "webservice/uIndyHttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/CannedHttpServer.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class HttpClientTest : public ::testing::Test {
 protected:
  TTestApp App;
  TCannedHttpServer Server;
  std::vector<std::string> Result;
  void Post(const std::vector<std::string>& fields) {
    HttpClient->Post(Server.URL() + "/ftpusers/upload.php", fields, Result);
  }
};

TEST_F(HttpClientTest, EncodesTheFormBody) {
  EXPECT_EQ(EncodeFormData({"a=a&b=c+d e", "cc[0]=x@y.z", "m=line\r\nnext", "plain", "u=é~-._"}),
            "a=a%26b%3Dc%2Bd%20e&cc[0]=x%40y.z&m=line%0D%0Anext&plain&u=%C3%A9~-._");
  EXPECT_EQ(EncodeFormData({}), "");
}

TEST_F(HttpClientTest, PostsAnHttp10FormAndLogsWithoutThePassword) {
  Server.Answer("HTTP/1.0 200 OK", "text/plain", "errorno=0\r\n");
  Post({"username=user1", "password=secret", "subject=Q4 report"});
  EXPECT_THAT(Result, ElementsAre("errorno=0"));
  const std::string request = Server.Requests().back();
  EXPECT_THAT(request, StartsWith("POST /ftpusers/upload.php HTTP/1.0\r\n"));
  EXPECT_THAT(request, HasSubstr("Content-Type: application/x-www-form-urlencoded\r\n"));
  EXPECT_EQ(Server.LastBody(), "username=user1&password=secret&subject=Q4%20report");
  const std::string log = LoggerService->GetContent();
  EXPECT_THAT(log,
              HasSubstr("[TIndyHttpClient]: >>> POST " + Server.URL() + "/ftpusers/upload.php"));
  EXPECT_THAT(log,
              HasSubstr("[TIndyHttpClient]: >>> username = \"user1\", password = \"[FILTERED]\", "
                        "subject = \"Q4 report\""));
  EXPECT_THAT(log, HasSubstr("[TIndyHttpClient]: <<< errorno = \"0\""));

  Post({});
  EXPECT_EQ(Server.LastBody(), "");
  EXPECT_THAT(LoggerService->GetContent(), HasSubstr(">>> (empty)"));
}

TEST_F(HttpClientTest, SplitsAndDecodesTheAnswer) {
  struct {
    const char* ContentType;
    std::string Body;
    std::vector<std::string> Lines;
  } cases[] = {
      {"text/plain", "a=1\r\nb=2\nc=3\rd=4", {"a=1", "b=2", "c=3", "d=4"}},
      {"text/plain", "a=1\r\n\r\nb=2\r\n", {"a=1", "", "b=2"}},
      {"", "name=caf\xE9", {"name=café"}},  // no charset: ISO-8859-1
      {"text/plain; charset=utf-8", "name=café", {"name=café"}},
      {"text/plain; charset=\"windows-1251\"", "name=\xCF\xF0\xE8", {"name=При"}},
  };
  for (const auto& c : cases) {
    Server.Answer("HTTP/1.0 200 OK", c.ContentType, c.Body);
    Post({"x=1"});
    EXPECT_EQ(Result, c.Lines) << c.Body;
  }
}

TEST_F(HttpClientTest, FailuresLeaveTheResultUntouched) {
  Result = {"kept"};
  Server.Answer("HTTP/1.0 500 Internal Server Error", "text/plain", "errorno=0");
  try {
    Post({"x=1"});
    FAIL() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Message(), "HTTP/1.0 500 Internal Server Error");
  }
  Server.Answer("HTTP/1.0 302 Found\r\nLocation: /elsewhere", "text/plain", "");
  EXPECT_THROW(Post({"x=1"}), EHttpError);
  EXPECT_EQ(Server.Requests().size(), 2u);  // the redirect was not followed
  EXPECT_THROW(HttpClient->Post("http://127.0.0.1:" + std::to_string(FreePort()) + "/", {}, Result),
               EHttpError);
  EXPECT_THAT(Result, ElementsAre("kept"));
  EXPECT_THAT(LoggerService->GetContent(), ::testing::Not(HasSubstr("<<<")));
}

TEST_F(HttpClientTest, ThroughAnHttpProxy) {
  TProxy proxy;
  AppSettings->SetBool("UseProxy", true);
  AppSettings->SetString("ProxyHost", "127.0.0.1");
  AppSettings->SetInt("ProxyPort", proxy.Port());
  Post({"x=1"});
  EXPECT_THAT(Result, ElementsAre("errorno=0"));
  EXPECT_THAT(proxy.Log(), HasSubstr("/ftpusers/upload.php"));
  EXPECT_THAT(
      LoggerService->GetContent(),
      HasSubstr("Using proxy-server 127.0.0.1:" + std::to_string(proxy.Port()) + " for HTTP"));
  AppSettings->SetString("ProxyPort", "not a port");
  AppSettings->SetString("ProxyHost", "127.0.0.2");
  EXPECT_THROW(Post({"x=1"}), EHttpError);
  EXPECT_THAT(LoggerService->GetContent(), HasSubstr("Using proxy-server 127.0.0.2:8080 for HTTP"));
}

// Posts to the reference service's endpoint, whose faults the tests arm.
class HttpClientAgainstTheServiceTest : public HttpClientTest {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() { delete Service; }
  void SetUp() override { Service->ClearFaults(); }
  static TReferenceService* Service;
  const std::string URL = Service->HttpURL() + "/ftpusers/user_information.php";

  // Posts, and says how long the post took and what it raised.
  std::pair<std::chrono::milliseconds, std::string> TimedPost() {
    const auto started = std::chrono::steady_clock::now();
    std::string error = "no error";
    try {
      HttpClient->Post(URL, {"username=demo", "password=demo"}, Result);
    } catch (const Exception& e) {
      error = e.ClassName() + ": " + e.Message();
    }
    return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started),
            error};
  }
};
TReferenceService* HttpClientAgainstTheServiceTest::Service = nullptr;

// A service that accepts and never answers, or answers a byte a second, costs the
// whole-request time and no more; one that never accepts, the connect time.
TEST_F(HttpClientAgainstTheServiceTest, SilenceEndsWithinTheTimeOuts) {
  AppSettings->SetInt("HttpTimeout", 1);
  Result = {"kept"};
  for (const char* kind : {"silent", "drip"}) {
    SCOPED_TRACE(kind);
    Service->ArmFault("HTTP", "user_information.php", 0, 1, kind);
    const auto [took, error] = TimedPost();
    EXPECT_EQ(error, "EHttpError: " + URL + " did not answer within 1 seconds");
    EXPECT_LT(took, 4s);
  }
  EXPECT_THAT(Result, ElementsAre("kept"));

  TUnacceptingPort gone;
  AppSettings->SetInt("HttpConnectTimeout", 1);
  AppSettings->SetInt("HttpTimeout", 60);
  const std::string url = "http://127.0.0.1:" + std::to_string(gone.Port()) + "/";
  const auto started = std::chrono::steady_clock::now();
  try {
    HttpClient->Post(url, {}, Result);
    ADD_FAILURE() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Message(), "No connection to " + url + " within 1 seconds");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

  // Without the settings the defaults hold, and a healthy service is unaffected by them.
  AppSettings->SetString("HttpConnectTimeout", "");
  AppSettings->SetString("HttpTimeout", "");
  EXPECT_EQ(TimedPost().second, "no error");
  EXPECT_THAT(Result, ::testing::Contains("credits=100"));
}

// The stop order of the thread's abort scope ends a post that waits for its answer.
TEST_F(HttpClientAgainstTheServiceTest, AStopOrderEndsAPostAtOnce) {
  Service->ArmFault("HTTP", "user_information.php", 0, 1, "silent");
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stop = true;
  });
  std::pair<std::chrono::milliseconds, std::string> outcome;
  {
    const TAbortScope scope(stop);
    outcome = TimedPost();
  }
  stopper.join();
  EXPECT_EQ(outcome.second, "EAbort: Operation aborted");
  EXPECT_GE(outcome.first, 300ms);
  EXPECT_LT(outcome.first, 1000ms);
  // The scope is closed: the flag that is still set stops nothing any more.
  EXPECT_EQ(TimedPost().second, "no error");
}

// A service's answer is a few lines: one of more than a MiB is refused as soon as it is
// known to be one, whether its size is announced or not, and nothing of it is kept.
TEST_F(HttpClientAgainstTheServiceTest, AnOversizedAnswerIsRefused) {
  Result = {"kept"};
  for (const char* kind : {"huge", "endless"}) {
    SCOPED_TRACE(kind);
    Service->ArmFault("HTTP", "user_information.php", 0, 1, kind, 64 << 20);
    EXPECT_EQ(TimedPost().second, "EHttpError: The service's answer is larger than 1024 KB");
  }
  EXPECT_THAT(Result, ElementsAre("kept"));
  EXPECT_THAT(LoggerService->GetContent(), ::testing::Not(HasSubstr("<<<")));
}

TEST_F(HttpClientTest, TheAnswerCapIsOneMebibyte) {
  Server.Answer("HTTP/1.0 200 OK", "text/plain", std::string(1048576, 'a'));
  Post({"x=1"});
  EXPECT_EQ(Result.at(0).size(), 1048576u);
  Server.Answer("HTTP/1.0 200 OK", "text/plain", std::string(1048577, 'a'));
  EXPECT_THROW(Post({"x=1"}), EHttpError);
}

// A long answer is read whole, and its log line shows its start and says what it left out.
TEST_F(HttpClientTest, ALongAnswerIsLoggedCut) {
  std::string body;
  for (int i = 0; i < 1000; ++i)
    body += "name" + std::to_string(i) + "=" + std::string(90, 'v') + "\r\n";
  Server.Answer("HTTP/1.0 200 OK", "text/plain", body);
  Post({"x=1"});
  ASSERT_EQ(Result.size(), 1000u);
  EXPECT_EQ(Result.back(), "name999=" + std::string(90, 'v'));
  std::string line;
  for (const std::string& l : SplitLines(LoggerService->GetContent()))
    if (l.find("[TIndyHttpClient]: <<< ") != std::string::npos) line = l;
  const std::string logged = line.substr(line.find("<<< ") + 4);
  // The answer as the log shows it (name = "value", ...) takes 103888 bytes: its first
  // 4 KiB end inside the value of name39.
  const std::string value(90, 'v');
  const std::string left = " [... 99792 more bytes]";
  EXPECT_EQ(logged.size(), 4096 + left.size());
  EXPECT_THAT(logged, StartsWith("name0 = \"" + value + "\", name1 = \"" + value + "\", "));
  EXPECT_THAT(logged, ::testing::EndsWith("\", name39 = \"" + std::string(79, 'v') + left));
}

// A user name and password written into the service's address go with the request, but
// never into a log line or an error message, which the user may send with a bug report.
TEST_F(HttpClientAgainstTheServiceTest, CredentialsInTheAddressAreNeverLoggedOrShown) {
  AppSettings->SetInt("HttpTimeout", 1);
  AppSettings->SetInt("HttpConnectTimeout", 1);
  TUnacceptingPort gone;
  const std::string silent = Service->HttpURL().substr(7) + "/ftpusers/user_information.php";
  const std::string unaccepting = "127.0.0.1:" + std::to_string(gone.Port()) + "/";
  struct {
    const char* Name;
    std::string Address;  // without the scheme and the credentials
    std::string Message;
  } cases[] = {
      {"silent", silent, "http://" + silent + " did not answer within 1 seconds"},
      {"unaccepting", unaccepting, "No connection to http://" + unaccepting + " within 1 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Service->ArmFault("HTTP", "user_information.php", 0, 1, "silent");
    try {
      HttpClient->Post("http://ann:Url-Pw-77@" + c.Address, {"username=ann"}, Result);
      ADD_FAILURE() << "no error";
    } catch (const EHttpError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    const std::string log = LoggerService->GetContent();
    EXPECT_THAT(log, HasSubstr(">>> POST http://" + c.Address));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("Url-Pw-77")));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("ann:")));
  }
}

// TLS certificates are verified: a service whose certificate no trusted authority signed
// is refused before anything is sent to it.
TEST_F(HttpClientAgainstTheServiceTest, AnUntrustedCertificateIsRefused) {
  const int before = Service->Stat("helpdesk_unauthenticated") + Service->Stat("helpdesk_refused");
  try {
    HttpClient->Post(Service->HelpDeskURL() + "/ftpusers/user_information.php",
                     {"username=demo", "password=demo"}, Result);
    ADD_FAILURE() << "an untrusted certificate was accepted";
  } catch (const EHttpError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("certificate"));
  }
  EXPECT_EQ(Service->Stat("helpdesk_unauthenticated") + Service->Stat("helpdesk_refused"), before);
}

}  // namespace

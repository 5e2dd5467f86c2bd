#include "webservice/uIndyHttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "support/CannedHttpServer.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {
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

}  // namespace

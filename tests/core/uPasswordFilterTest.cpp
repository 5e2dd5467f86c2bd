#include "core/uPasswordFilter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/TestApp.h"

namespace {
using ::testing::HasSubstr;
using ::testing::Not;

TEST(PasswordFilterTest, HidesPasswordsInTheShapesTheLogHolds) {
  struct {
    std::string Text;
    std::string Hidden;
  } cases[] = {
      // FTP connection lines: the password is the rest of the line, blanks and commas too.
      {"CONNECT 127.0.0.1:2121, UN = ABCD2345, PWD = s3cr, et",
       "CONNECT 127.0.0.1:2121, UN = "
       "ABCD2345, PWD = [FILTERED]"},
      {"PWD = a\r\nnext line", "PWD = [FILTERED]\r\nnext line"},
      // Name lists of the HTTP client, whatever the case of the name.
      {"<<< errorno = \"0\", ftpserver = \"h:21\", ftpuser = \"ID\", ftppassword = \"p, w\"",
       "<<< errorno = \"0\", ftpserver = \"h:21\", ftpuser = \"ID\", ftppassword = \"[FILTERED]\""},
      {"user = \"bob\", Password = \"x\", subject = \"hi\"",
       "user = \"bob\", Password = \"[FILTERED]\", subject = \"hi\""},
      {"password = \"[FILTERED]\"", "password = \"[FILTERED]\""},
      {"password = \"unterminated", "password = \"[FILTERED]"},
      // Form data and bare pairs.
      {"username=u&password=p%40ss&x=1", "username=u&password=[FILTERED]&x=1"},
      {"NEW_PASSWORD=abc def", "NEW_PASSWORD=[FILTERED] def"},
      // Addresses with credentials, with and without a scheme.
      {"Using proxy-server bob:pa:ss@proxy.lan:8080 for FTP",
       "Using proxy-server bob:[FILTERED]@proxy.lan:8080 for FTP"},
      {"GET https://user:pw@host/x and ftp://u:v@[::1]/",
       "GET https://user:[FILTERED]@host/x and ftp://u:[FILTERED]@[::1]/"},
      // Texts that only look alike keep what they say.
      {"Password dialog shown; passwords=3; the password: none",
       "Password dialog shown; passwords=3; the password: none"},
      {"to = \"bob@example.com\", at 12:30 in /a/b:c@d",
       "to = \"bob@example.com\", at 12:30 in "
       "/a/b:c@d"},
      {"password=", "password="},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HidePasswords(c.Text), c.Hidden) << c.Text;
}

TEST(PasswordFilterTest, HidesKnownSecretsAsWholeWords) {
  struct {
    std::string Text;
    std::vector<std::string> Secrets;
    std::string Hidden;
  } cases[] = {
      {"login tiger refused (tiger)", {"tiger"}, "login [FILTERED] refused ([FILTERED])"},
      {"tigers and Tiger stay", {"tiger"}, "tigers and Tiger stay"},
      {"pw !x! and a!x!b", {"!x!"}, "pw [FILTERED] and a[FILTERED]b"},
      {"longer secret12 first", {"secret", "secret12"}, "longer [FILTERED] first"},
      {"nothing to hide", {"", "absent"}, "nothing to hide"},
      {"z\xc3\xa9tiger", {"tiger"}, "z\xc3\xa9tiger"},
  };
  for (const auto& c : cases) EXPECT_EQ(HidePasswords(c.Text, c.Secrets), c.Hidden) << c.Text;
}

// A list is masked field by field before it becomes a line: a password that holds a quote
// and a comma, which would end a quoted value early in a finished line, is hidden whole.
TEST(PasswordFilterTest, HidesPasswordFieldsOfAListWhole) {
  const std::vector<std::string> lines = {"username=bob",     "password=Pa\", sw = \"x",
                                          "FtpPassword=a=b",  "passwords=3",
                                          "password=",        "nopassword",
                                          "errorstr=password"};
  EXPECT_THAT(
      HidePasswordFields(lines),
      ::testing::ElementsAre("username=bob", "password=[FILTERED]", "FtpPassword=[FILTERED]",
                             "passwords=3", "password=", "nopassword", "errorstr=password"));
  // The finished line keeps a part of such a password; the masked list keeps none.
  EXPECT_THAT(HidePasswords(FormatNameValueList({"ftppassword=Pa\", qz9"})), HasSubstr("qz9"));
  EXPECT_THAT(FormatNameValueList(HidePasswordFields({"ftppassword=Pa\", qz9"})),
              Not(HasSubstr("qz9")));
}

TEST(PasswordFilterTest, TheLogKeepsNoPasswordInMemoryOrInTheFile) {
  TTestApp app;
  const auto log = CreateLogger("TIndyFtpConnection");
  log->Print("CONNECT %s, UN = %s, PWD = %s", "127.0.0.1:2121", "ABCD2345", "Zq9-secret");
  log->Print("<<< %s", "ftppassword = \"Zq9-secret\"");
  for (const std::string& text :
       std::vector<std::string>{LoggerService->GetContent(), app.LogFileText()}) {
    EXPECT_THAT(text, Not(HasSubstr("Zq9-secret")));
    EXPECT_THAT(text, HasSubstr("[TIndyFtpConnection]: CONNECT 127.0.0.1:2121, UN = ABCD2345, "
                                "PWD = [FILTERED]"));
    EXPECT_THAT(text, HasSubstr("<<< ftppassword = \"[FILTERED]\""));
  }
}
// Passwords that the run handled are hidden wherever they stand in what leaves the
// machine, beside those the caller names; the shapes the log knows stay hidden as well.
TEST(PasswordFilterTest, HidesEveryRememberedSecret) {
  RememberSecret("Rmb-File-Pw1");
  RememberSecret("Rmb-Ftp-Pw2");
  RememberSecret("");
  EXPECT_EQ(
      HideKnownSecrets("file Rmb-File-Pw1, ftp Rmb-Ftp-Pw2, account Acc-9, PWD = x", {"Acc-9"}),
      "file [FILTERED], ftp [FILTERED], account [FILTERED], PWD = [FILTERED]");
  EXPECT_EQ(HideKnownSecrets("Rmb-File-Pw10 is another word"), "Rmb-File-Pw10 is another word");
}

}  // namespace

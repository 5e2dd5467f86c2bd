/*
 * Tests the help desk client. TokenFromAnswer and TicketXml are plain formatting functions and are
 * tested directly. ZenDeskTest runs TZenDesk against one TReferenceService shared by the whole
 * suite. SetUp points the help desk URL, the CA file and the user's e-mail at it, and counters
 * read through Stat show what reached it. UploadAttachment returns a token, and CreateTicket sends
 * the ticket as XML that names that token.
 */
#include "services/uZenDesk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The token is what lies between the first two quotes. With no quote the whole answer is the
// token, and with a single quote it is the rest after that quote.
TEST(ZenDeskFormatTest, ReadsTheTokenBetweenTheFirstTwoQuotes) {
  struct {
    std::string Answer, Token;
  } cases[] = {
      {"<uploads token=\"abc123\"><attachments/></uploads>", "abc123"},
      {"plain", "plain"},
      {"only \"one quote", "one quote"},
      {"\"\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TokenFromAnswer(c.Answer), c.Token) << c.Answer;
}

TEST(ZenDeskFormatTest, WritesTheTicketAsOneLineOfEscapedElements) {
  // A question of normal urgency from a user with no e-mail address, without attachment.
  EXPECT_EQ(TicketXml("Send folders?", "How?", "", 1, 2, "zorvane", ""),
            "<ticket><subject>Send folders?</subject><description>How?</description>"
            "<requester-email></requester-email><ticket-type-id>1</ticket-type-id>"
            "<priority-id>2</priority-id><set-tags>zorvane</set-tags></ticket>");
  // The five XML special characters become entities, CR LF stays, and the control byte \x01 is
  // dropped.
  EXPECT_EQ(TicketXml("<b>", "a & \"b\" 'c'\r\nd\x01", "u@example.com", 2, 3, "zorvane", "T1"),
            "<ticket><subject>&lt;b&gt;</subject><description>a &amp; &quot;b&quot; &apos;c&apos;"
            "\r\nd</description><requester-email>u@example.com</requester-email>"
            "<ticket-type-id>2</ticket-type-id><priority-id>3</priority-id>"
            "<set-tags>zorvane</set-tags><uploads>T1</uploads></ticket>");
}

class ZenDeskTest : public ::testing::Test {
 protected:
  // Created once for the suite, so tickets made by earlier tests remain; tests count relative to
  // the number before.
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() { delete Service; }
  // Also called again before each case of the refusal test, to undo the previous case's changes to
  // the settings.
  void SetUp() override {
    AppSettings->SetString("HelpDeskURL", Service->HelpDeskURL());
    AppSettings->SetString("HelpDeskCAFile", Service->CAFile());
    AppSettings->SetString("EMail", "user@example.com");
  }
  // The stored ticket of that number: its XML as received, and its elements as parsed.
  static std::string TicketXmlOf(int number) {
    return ReadFileText(Service->DataPath("helpdesk/tickets/" + std::to_string(number) + ".xml"));
  }
  static nlohmann::json TicketOf(int number) {
    return nlohmann::json::parse(
        ReadFileText(Service->DataPath("helpdesk/tickets/" + std::to_string(number) + ".json")));
  }
  // How many tickets the service has accepted so far.
  static int Tickets() { return Service->Stat("helpdesk_tickets"); }

  static TReferenceService* Service;
  TTestApp App;
};
TReferenceService* ZenDeskTest::Service = nullptr;

TEST_F(ZenDeskTest, FilesATicketWithAndWithoutAttachment) {
  TZenDesk helpDesk;
  const std::string report = "Current date/time: 2010-12-31 23:59:59\r\nLog:\r\nz\xc3\xa9ro\r\n";
  const std::string token = helpDesk.UploadAttachment("report.txt", "", report);
  EXPECT_THAT(token, MatchesRegex("[0-9a-f]{24}"));
  EXPECT_EQ(ReadFileText(Service->DataPath("helpdesk/uploads/" + token + "/report.txt")), report);

  const int before = Tickets();
  // CreateTicket takes priority before type, unlike TicketXml: 3 and 2 here give ticket-type-id 2
  // and priority-id 3.
  helpDesk.CreateTicket("Crash <on> start", "Steps: a & b \"quoted\"", "zorvane", token, 3, 2);
  ASSERT_EQ(Tickets(), before + 1);
  EXPECT_EQ(TicketXmlOf(before + 1),
            "<ticket><subject>Crash &lt;on&gt; start</subject><description>Steps: a &amp; b "
            "&quot;quoted&quot;</description><requester-email>user@example.com</requester-email>"
            "<ticket-type-id>2</ticket-type-id><priority-id>3</priority-id>"
            "<set-tags>zorvane</set-tags><uploads>" +
                token + "</uploads></ticket>");
  const auto ticket = TicketOf(before + 1);
  EXPECT_EQ(ticket["fields"]["subject"], "Crash <on> start");
  EXPECT_EQ(ticket["fields"]["description"], "Steps: a & b \"quoted\"");
  EXPECT_EQ(ticket["content_type"], "application/xml");
  EXPECT_EQ(ticket["user"], "support@zorvane.com");
  ASSERT_EQ(ticket["attachments"].size(), 1u);
  EXPECT_EQ(ticket["attachments"][0]["filename"], "report.txt");
  EXPECT_EQ(ticket["attachments"][0]["content_type"], "application/binary");
  EXPECT_EQ(ticket["attachments"][0]["size"], report.size());

  // Priority 2 and type 1, and with no token the XML has no uploads element.
  helpDesk.CreateTicket("Send folders?", "How?", "zorvane", "", 2, 1);
  const auto plain = TicketOf(before + 2);
  EXPECT_EQ(plain["elements"], nlohmann::json({"subject", "description", "requester-email",
                                               "ticket-type-id", "priority-id", "set-tags"}));
  EXPECT_TRUE(plain["attachments"].empty());
  // The credentials went with the first request of each connection: no challenge needed.
  EXPECT_EQ(Service->Stat("helpdesk_unauthenticated"), 0);
}

TEST_F(ZenDeskTest, GoesThroughTheProxyByConnect) {
  TProxy proxy;
  // With the proxy on, both requests must go through it as a CONNECT tunnel to the service's host
  // and port.
  AppSettings->SetBool("UseProxy", true);
  AppSettings->SetString("ProxyHost", "127.0.0.1");
  AppSettings->SetString("ProxyPort", std::to_string(proxy.Port()));
  TZenDesk helpDesk;
  const std::string token = helpDesk.UploadAttachment("report.txt", "", "via proxy");
  const int before = Tickets();
  helpDesk.CreateTicket("Behind a proxy", "It works", "zorvane", token, 2, 0);
  EXPECT_EQ(Tickets(), before + 1);
  // "via proxy" is 9 bytes, so the attachment arrived whole through the tunnel.
  EXPECT_EQ(TicketOf(before + 1)["attachments"][0]["size"], 9);
  // The service's port is what follows the last colon of its URL.
  const std::string port = Service->HelpDeskURL().substr(Service->HelpDeskURL().rfind(':') + 1);
  EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT 127.0.0.1:" + port));
  // The client logs which proxy it used.
  EXPECT_THAT(LoggerService->GetContent(),
              HasSubstr("Using proxy-server 127.0.0.1:" + std::to_string(proxy.Port())));
}

TEST_F(ZenDeskTest, RefusesAndIsRefusedWithoutLeavingAnything) {
  const int tickets = Tickets();
  const int uploads = Service->Stat("helpdesk_uploads");
  const int refused = Service->Stat("helpdesk_refused");
  // Each case changes one thing and names a piece of the error text it expects; "onnect" matches
  // both "Connect" and "connect".
  struct {
    const char* What;
    std::function<void()> Setup;
    THelpDeskAccount Account;
    const char* Error;
  } cases[] = {
      {"wrong password", [] {}, {HelpDeskAccount.User, "wrong"}, "401"},
      {"untrusted certificate", [] { AppSettings->SetString("HelpDeskCAFile", ""); },
       HelpDeskAccount, "certificate"},
      {"plain http", [] { AppSettings->SetString("HelpDeskURL", Service->HttpURL()); },
       HelpDeskAccount, "http"},
      {"nobody listening",
       [] {
         // A free port where nothing listens.
         AppSettings->SetString("HelpDeskURL", "https://127.0.0.1:" + std::to_string(FreePort()));
       },
       HelpDeskAccount, "onnect"},
  };
  for (const auto& c : cases) {
    // SetUp restores the settings before the case changes one of them.
    SetUp();
    c.Setup();
    // The account is passed in, so the wrong password is sent only in that case.
    TZenDesk helpDesk(c.Account);
    try {
      (void)helpDesk.UploadAttachment("report.txt", "", "secret report");
      ADD_FAILURE() << c.What << ": the upload went through";
    } catch (const EHttpError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.Error)) << c.What;
    }
    // Filing a ticket fails in the same way, and no ticket is added.
    EXPECT_THROW(helpDesk.CreateTicket("s", "d", "zorvane", "", 2, 0), EHttpError) << c.What;
  }
  EXPECT_EQ(Tickets(), tickets);
  // Only the wrong password reaches the service and is refused, once for the upload and once for
  // the ticket; the other cases fail before the service takes a request.
  EXPECT_EQ(Service->Stat("helpdesk_refused") - refused, 2);  // the wrong password's two
  EXPECT_EQ(Service->Stat("helpdesk_uploads"), uploads);
}
}  // namespace

/*
 * Sends feedback and bug reports to the help desk through its XML web interface. UploadAttachment
 * and CreateTicket each build a URL from HelpDeskBaseURL and hand a body to Post. Post sets up a
 * fresh curl handle each time: HTTPS only, verified certificates, basic authentication from the
 * account, the proxy settings, and an optional abort flag. It then performs the request and
 * returns the answer's body. The token an upload answers is passed to CreateTicket, which puts it
 * in the ticket's uploads element; TicketXml and EscapeXml build that body.
 */
#include "services/uZenDesk.h"

#include "core/uAppSettings.h"
#include "core/uCurl.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "webservice/uIndyHttpClient.h"

#ifndef ZORVANE_HELPDESK_URL
// Used only when the build defines no address of its own; the setting "HelpDeskURL" still
// overrides it at run time.
#define ZORVANE_HELPDESK_URL "https://127.0.0.1:8443"
#endif

namespace {
// curl's transfer-info callback: a nonzero return makes curl stop the transfer. Abort is FAbort,
// handed over through CURLOPT_XFERINFODATA, so a null flag never stops it.
int AbortWhenAsked(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(abort);
  return flag != nullptr && flag->load() ? 1 : 0;
}

// Only Text is escaped; Name is written as it stands, and every caller passes a fixed element
// name.
void AppendElement(std::string& xml, std::string_view name, std::string_view text) {
  xml += '<';
  xml += name;
  xml += '>';
  xml += EscapeXml(text);
  xml += "</";
  xml += name;
  xml += '>';
}
}  // namespace

std::string HelpDeskBaseURL() {
  std::string url = AppSettings->GetString("HelpDeskURL");
  if (url.empty()) url = ZORVANE_HELPDESK_URL;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

TZenDesk::TZenDesk(THelpDeskAccount account, const std::atomic<bool>* abort)
    : FAccount(std::move(account)), FAbort(abort), Log(CreateLogger("TZenDesk")) {}

std::string TZenDesk::UploadAttachment(const std::string& fileName, const std::string& token,
                                       const std::string& content) {
  // Both values are plain words; encoding them keeps an odd token from breaking the query.
  const std::string url = HelpDeskBaseURL() + "/uploads.xml?filename=" + PercentEncode(fileName) +
                          "&token=" + PercentEncode(token);
  return TokenFromAnswer(Post(url, "application/binary", content));
}

void TZenDesk::CreateTicket(const std::string& subject, const std::string& description,
                            const std::string& tags, const std::string& token, int priorityID,
                            int ticketTypeID) {
  // The requester's address is the setting "EMail", read anew on every call.
  const std::string body = TicketXml(subject, description, AppSettings->GetString("EMail"),
                                     ticketTypeID, priorityID, tags, token);
  (void)Post(HelpDeskBaseURL() + "/tickets.xml", "application/xml", body);
}

std::string TZenDesk::Post(const std::string& url, const std::string& contentType,
                           const std::string& body) {
  TCurlHandle connection = NewCurlHandle();
  CURL* http = connection.get();
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(http, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(http, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(http, CURLOPT_URL, url.c_str());
  // The account's password goes with every request: never over a connection in clear.
  curl_easy_setopt(http, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are not followed, so the credentials go only to the URL given.
  curl_easy_setopt(http, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(http, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(http, CURLOPT_SSL_VERIFYHOST, 2L);
  // A help desk whose certificate comes from an authority of its own (a company's, or the
  // reference service's) is trusted through the setting "HelpDeskCAFile".
  const std::string authorities = AppSettings->GetString("HelpDeskCAFile");
  if (!authorities.empty()) curl_easy_setopt(http, CURLOPT_CAINFO, authorities.c_str());
  // Basic authentication alone, so that it goes with the first request.
  curl_easy_setopt(http, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(http, CURLOPT_USERNAME, FAccount.User.c_str());
  curl_easy_setopt(http, CURLOPT_PASSWORD, FAccount.Password.c_str());
  SetUpProxy(http, TProxyProtocol::HTTP, *Log);

  // An empty "Expect:" header stops curl from sending "Expect: 100-continue" and waiting before
  // the body. The list lives until this function returns, past the request that uses it.
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str()),
                        "Expect:"),
      &curl_slist_free_all);
  curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(http, CURLOPT_POST, 1L);
  // curl reads Body in place without copying it, so it must outlive PerformHttpRequest; the
  // caller's string does.
  curl_easy_setopt(http, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(http, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(http, CURLOPT_XFERINFOFUNCTION, &AbortWhenAsked);
  curl_easy_setopt(http, CURLOPT_XFERINFODATA, FAbort);
  // The callback is enabled only when there is a flag to watch.
  curl_easy_setopt(http, CURLOPT_NOPROGRESS, FAbort != nullptr ? 0L : 1L);
  // The help desk's answers are a few lines, like the service's.
  THttpAnswer answer;
  answer.MaxBody = MaxAnswerSize;
  CollectAnswer(http, answer);

  // An attachment may be large (a log file): the request lasts as long as bytes keep moving.
  const CURLcode code = PerformHttpRequest(http, url, THttpWait::Stall);
  // Raises when the transfer failed or the server refused; the text names the help desk as the one
  // that answered.
  CheckHttpAnswer(http, code, answer, errorText, "The help desk's");
  return answer.Body;
}

// For an answer such as token="abc1" the result is abc1. With only one quote, as in token="abc1,
// it is abc1 again, taken to the end.
std::string TokenFromAnswer(std::string_view answer) {
  const size_t first = answer.find('"');
  if (first == std::string_view::npos) return std::string(answer);
  const size_t second = answer.find('"', first + 1);
  if (second == std::string_view::npos) return std::string(answer.substr(first + 1));
  return std::string(answer.substr(first + 1, second - first - 1));
}

std::string TicketXml(std::string_view subject, std::string_view description,
                      std::string_view requesterEmail, int ticketTypeID, int priorityID,
                      std::string_view tags, std::string_view token) {
  std::string xml = "<ticket>";
  AppendElement(xml, "subject", subject);
  AppendElement(xml, "description", description);
  AppendElement(xml, "requester-email", requesterEmail);
  AppendElement(xml, "ticket-type-id", std::to_string(ticketTypeID));
  AppendElement(xml, "priority-id", std::to_string(priorityID));
  AppendElement(xml, "set-tags", tags);
  // Without a token there is no uploads element at all, not an empty one.
  if (!token.empty()) AppendElement(xml, "uploads", token);
  return xml + "</ticket>";
}

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Bytes from 128 up pass unchanged, since the cast makes them unsigned, so UTF-8 text
        // survives. For example, "a\x01b" becomes "ab".
        if (static_cast<unsigned char>(c) >= 32 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

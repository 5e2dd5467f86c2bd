#pragma once
// The help desk's XML web interface, through which feedback and bug reports arrive as
// tickets: an attachment upload that answers a token, and the creation of a ticket that
// names that token. HTTPS only, certificates verified, basic authentication with the
// first request, through the proxy (CONNECT) when the settings say so. No Qt here.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "core/uLogger.h"

// The help-desk account under which every ticket is filed; users of the program have
// none of their own.
struct THelpDeskAccount {
  std::string User;
  std::string Password;
};
inline const THelpDeskAccount HelpDeskAccount{"support@zorvane.com", "pNxQuAVe5823"};

// The help desk's base address: the setting "HelpDeskURL", or the build's default; no
// trailing "/".
[[nodiscard]] std::string HelpDeskBaseURL();

// Any thread; each request makes its own connection.
class TZenDesk {
 public:
  // Abort, when given, ends a request that is under way as soon as it turns true; it must
  // outlive the object. Requests have the bounds of PerformHttpRequest (no connection, or no
  // byte moved for "HttpTimeout" seconds) and answers are capped at MaxAnswerSize.
  explicit TZenDesk(THelpDeskAccount account = HelpDeskAccount,
                    const std::atomic<bool>* abort = nullptr);

  // Uploads Content as the attachment FileName, joining the attachments of Token (empty
  // for the first one); returns the token of the answer. Raises EHttpError when the
  // request fails or is refused.
  [[nodiscard]] std::string UploadAttachment(const std::string& fileName, const std::string& token,
                                             const std::string& content);
  // Files a ticket from the user of the setting "EMail"; Token names its attachments,
  // none when empty. Raises EHttpError when the request fails or is refused.
  void CreateTicket(const std::string& subject, const std::string& description,
                    const std::string& tags, const std::string& token, int priorityID,
                    int ticketTypeID);

 private:
  // One POST on a new connection; returns the answer's body.
  std::string Post(const std::string& url, const std::string& contentType, const std::string& body);

  THelpDeskAccount FAccount;
  const std::atomic<bool>* FAbort;
  std::shared_ptr<ILogger> Log;
};

// The token of an upload's answer: the text between its first and second double quote;
// everything after the quote when there is only one; the whole answer when there is none.
[[nodiscard]] std::string TokenFromAnswer(std::string_view answer);

// The ticket as the help desk takes it: one line of elements, every text escaped, the
// uploads element only with a token.
[[nodiscard]] std::string TicketXml(std::string_view subject, std::string_view description,
                                    std::string_view requesterEmail, int ticketTypeID,
                                    int priorityID, std::string_view tags, std::string_view token);

// Text as XML character data: &, <, >, " and ' as entities; control characters that XML
// cannot carry (all below 32 but tab, line feed and carriage return) left out.
[[nodiscard]] std::string EscapeXml(std::string_view text);

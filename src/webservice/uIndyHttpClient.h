#pragma once
// The HTTP client on libcurl: one HTTP/1.0 connection per post, no redirects followed,
// through the HTTP proxy when the settings say so.

#include "core/uLogger.h"
#include "webservice/uHttpClient.h"

// Any thread: each post has its own curl handle.
class TIndyHttpClient : public IHttpClient {
 public:
  TIndyHttpClient();
  void Post(const std::string& url, const std::vector<std::string>& postData,
            std::vector<std::string>& resultData) override;

 private:
  std::shared_ptr<ILogger> Log;
};

// The form body: name=value lines joined by "&", each value percent-encoded from its
// UTF-8 bytes (all but letters, digits and "-._~"); names and lines without "=" as is.
[[nodiscard]] std::string EncodeFormData(const std::vector<std::string>& postData);
// The lines of an answer body, as UTF-8 text decoded from the charset that the
// Content-Type (null when the answer has none) names; ISO-8859-1 when it names none or
// one this system does not know.
[[nodiscard]] std::vector<std::string> AnswerLines(const std::string& body,
                                                   const char* contentType);

#pragma once
// The HTTP client on libcurl: one HTTP/1.0 connection per post, no redirects followed,
// through the HTTP proxy when the settings say so.

#include "core/uLogger.h"
#include "webservice/uHttpClient.h"

// The most of an answer that is read: the service's answers are a few lines.
inline constexpr size_t MaxAnswerSize = 1048576;
// The most of an answer that its log line shows.
inline constexpr size_t MaxLoggedAnswer = 4096;

// Any thread: each post has its own curl handle. A post ends with EAbort as soon as the
// stop order of the calling thread's abort scope comes, and with EHttpError when the
// service does not connect within "HttpConnectTimeout" seconds, the whole exchange takes
// more than "HttpTimeout" seconds, or the answer is larger than MaxAnswerSize.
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

// Text as a log line shows it: its first MaxLoggedAnswer bytes, and how many were left out.
[[nodiscard]] std::string CutForLog(const std::string& text);

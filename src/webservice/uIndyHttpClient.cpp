/*
 * Sends one form post with libcurl and returns the answer as UTF-8 lines. Post encodes the
 * name=value fields with EncodeFormData, sets up the handle, runs the request, checks it, then
 * passes the body and its Content-Type to AnswerLines. AnswerLines reads the charset with
 * CharsetOf and converts the body with DecodeBody before splitting it into lines. The request and
 * the answer are logged with password fields hidden, and the logged answer is shortened by
 * CutForLog.
 */
#include "webservice/uIndyHttpClient.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>

#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uCurl.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uPasswordFilter.h"
#include "core/uReg.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"

namespace {
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The charset parameter of a Content-Type, lower case; empty when there is none.
std::string CharsetOf(const char* contentType) {
  // A null Content-Type gives an empty charset, which DecodeBody reads as ISO-8859-1.
  if (contentType == nullptr) return {};
  const std::string type = Lower(contentType);
  const size_t at = type.find("charset=");
  if (at == std::string::npos) return {};
  // 8 is the length of "charset=". For example, "text/plain; Charset=\"UTF-8\"" is lowered, the
  // part after "charset=" is "\"utf-8\"", there is no separator to cut at, and removing the quotes
  // leaves "utf-8".
  std::string charset = type.substr(at + 8);
  charset = charset.substr(0, charset.find_first_of("; \t"));
  charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
  return charset;
}

// The body as UTF-8 text, from the charset the answer names; ISO-8859-1 when it names
// none or one this system does not know.
std::string DecodeBody(const std::string& body, const std::string& charset) {
  // US-ASCII bytes are already valid UTF-8, so these charsets pass through unchanged.
  if (charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return body;
  if (charset.empty() || charset == "iso-8859-1" || charset == "latin1") return Latin1ToUtf8(body);
  iconv_t converter = iconv_open("UTF-8//TRANSLIT", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return Latin1ToUtf8(body);
  // Four output bytes per input byte plus some slack lets one iconv call convert the whole body.
  // Any failure, including input the charset cannot hold, falls back to reading the original bytes
  // as Latin-1.
  std::string out(body.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(body.data());
  size_t inLeft = body.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return Latin1ToUtf8(body);
  // outLeft is the room iconv did not use; trimming it leaves only the converted bytes.
  out.resize(out.size() - outLeft);
  return out;
}
}  // namespace

std::vector<std::string> AnswerLines(const std::string& body, const char* contentType) {
  return SplitLines(DecodeBody(body, CharsetOf(contentType)));
}

std::string EncodeFormData(const std::vector<std::string>& postData) {
  std::string body;
  // For example, {"user=x", "flag"} becomes "user=x&flag": only the part after the first "=" is
  // encoded, and a line without "=" is copied as it is.
  for (size_t i = 0; i < postData.size(); ++i) {
    if (i > 0) body += '&';
    const std::string& line = postData[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      body += line;
      continue;
    }
    body += line.substr(0, eq + 1) + PercentEncode(line.substr(eq + 1));
  }
  return body;
}

std::string CutForLog(const std::string& text) {
  if (text.size() <= MaxLoggedAnswer) return text;
  size_t cut = MaxLoggedAnswer;
  // UTF-8 continuation bytes match 10xxxxxx. If a three-byte character starts at byte 4095, bytes
  // 4096 and 4097 are continuations, so cut stops at 4095 and the note counts every byte from
  // there on.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;  // whole characters
  return text.substr(0, cut) +
         Format(" [... %d more bytes]", static_cast<int64_t>(text.size() - cut));
}

TIndyHttpClient::TIndyHttpClient() : Log(CreateLogger("TIndyHttpClient")) {}

void TIndyHttpClient::Post(const std::string& url, const std::vector<std::string>& postData,
                           std::vector<std::string>& resultData) {
  TCurlHandle connection = NewCurlHandle();
  CURL* http = connection.get();
  // Set before the transfer so that CheckHttpAnswer can read libcurl's message; it must outlive
  // the request.
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(http, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(http, CURLOPT_NOSIGNAL, 1L);
  SetUpProxy(http, TProxyProtocol::HTTP, *Log);
  Log->Print(">>> POST %s", UrlWithoutCredentials(url));
  Log->Print(">>> %s", FormatNameValueList(HidePasswordFields(postData)));

  // libcurl keeps a pointer to the POSTFIELDS data rather than a copy, so body has to live until
  // the request has been performed.
  const std::string body = EncodeFormData(postData);
  struct curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  // Frees the header list when Post returns, after the transfer that used it.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         &curl_slist_free_all);
  THttpAnswer answer;
  answer.MaxBody = MaxAnswerSize;
  curl_easy_setopt(http, CURLOPT_URL, url.c_str());
  curl_easy_setopt(http, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(http, CURLOPT_POST, 1L);
  curl_easy_setopt(http, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(http, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(http, CURLOPT_FOLLOWLOCATION, 0L);
  CollectAnswer(http, answer);

  // A service that accepts and never answers, or answers a byte at a time, costs the
  // whole-request time at most; one that does not accept, the connect time.
  const CURLcode code = PerformHttpRequest(http, url, THttpWait::WholeRequest);
  CheckHttpAnswer(http, code, answer, errorText, "The service's");
  const char* contentType = nullptr;
  // contentType stays null when the answer has no such header. It points into the handle's memory,
  // so it is used here, before the connection is destroyed.
  curl_easy_getinfo(http, CURLINFO_CONTENT_TYPE, &contentType);
  resultData = AnswerLines(answer.Body, contentType);
  Log->Print("<<< %s", CutForLog(FormatNameValueList(HidePasswordFields(resultData))));
}

#include "webservice/uIndyHttpClient.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>

#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uCurl.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uReg.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"

namespace {
struct TAnswer {
  std::string Body;
  std::string StatusLine;
  bool TooLarge = false;  // the body grew past MaxAnswerSize and was not read further
};

size_t CollectBody(char* data, size_t size, size_t count, void* answer) {
  auto* collected = static_cast<TAnswer*>(answer);
  if (collected->Body.size() + size * count > MaxAnswerSize) {
    collected->TooLarge = true;
    return 0;  // curl ends the transfer
  }
  collected->Body.append(data, size * count);
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* answer) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // The last status line counts: a proxy's CONNECT answer comes first.
  if (line.rfind("HTTP/", 0) == 0) static_cast<TAnswer*>(answer)->StatusLine = line;
  return size * count;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The charset parameter of a Content-Type, lower case; empty when there is none.
std::string CharsetOf(const char* contentType) {
  if (contentType == nullptr) return {};
  const std::string type = Lower(contentType);
  const size_t at = type.find("charset=");
  if (at == std::string::npos) return {};
  std::string charset = type.substr(at + 8);
  charset = charset.substr(0, charset.find_first_of("; \t"));
  charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
  return charset;
}

// The body as UTF-8 text, from the charset the answer names; ISO-8859-1 when it names
// none or one this system does not know.
std::string DecodeBody(const std::string& body, const std::string& charset) {
  if (charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return body;
  if (charset.empty() || charset == "iso-8859-1" || charset == "latin1") return Latin1ToUtf8(body);
  iconv_t converter = iconv_open("UTF-8//TRANSLIT", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return Latin1ToUtf8(body);
  std::string out(body.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(body.data());
  size_t inLeft = body.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return Latin1ToUtf8(body);
  out.resize(out.size() - outLeft);
  return out;
}
}  // namespace

std::string EncodeFormData(const std::vector<std::string>& postData) {
  std::string body;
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
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(http, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(http, CURLOPT_NOSIGNAL, 1L);
  // A service that accepts and never answers, or answers a byte at a time, costs the
  // whole-request time at most; one that does not accept, the connect time.
  const int64_t connectTimeout = AppSettings->GetIntEx("HttpConnectTimeout", 1, 3600, 30);
  const int64_t timeout = AppSettings->GetIntEx("HttpTimeout", 1, 86400, 120);
  curl_easy_setopt(http, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
  curl_easy_setopt(http, CURLOPT_TIMEOUT, static_cast<long>(timeout));
  // An announced size above the cap is refused before the body is read.
  curl_easy_setopt(http, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxAnswerSize));

  SetUpProxy(http, TProxyProtocol::HTTP, *Log);
  Log->Print(">>> POST %s", url);
  Log->Print(">>> %s", FormatNameValueList(postData));

  const std::string body = EncodeFormData(postData);
  struct curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         &curl_slist_free_all);
  TAnswer answer;
  curl_easy_setopt(http, CURLOPT_URL, url.c_str());
  curl_easy_setopt(http, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(http, CURLOPT_POST, 1L);
  curl_easy_setopt(http, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(http, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(http, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(http, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(http, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(http, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(http, CURLOPT_HEADERDATA, &answer);

  // The stop order of the calling thread's abort scope ends the post within a round.
  const TCurlMultiHandle multi(curl_multi_init());
  const CURLcode code = RunCurlTransfer(multi.get(), http, [] { CheckAbort(); });
  if (answer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
    throw EHttpError(Format("The service's answer is larger than %s", FormatSize(MaxAnswerSize)));
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected = 0;
    curl_easy_getinfo(http, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected == 0)
      throw EHttpError(Format("No connection to %s within %d seconds", url, connectTimeout));
    throw EHttpError(Format("%s did not answer within %d seconds", url, timeout));
  }
  if (code != CURLE_OK) throw EHttpError(errorText[0] ? errorText : curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(http, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    throw EHttpError(answer.StatusLine.empty() ? "HTTP " + std::to_string(status)
                                               : answer.StatusLine);
  const char* contentType = nullptr;
  curl_easy_getinfo(http, CURLINFO_CONTENT_TYPE, &contentType);
  resultData = SplitLines(DecodeBody(answer.Body, CharsetOf(contentType)));
  Log->Print("<<< %s", CutForLog(FormatNameValueList(resultData)));
}

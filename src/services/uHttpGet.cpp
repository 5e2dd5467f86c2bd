#include "services/uHttpGet.h"

#include <exception>

#include "core/uCurl.h"
#include "core/uExceptions.h"

namespace {
// What the curl callbacks of one request share; lives on the requesting thread's stack
// and is handed to curl by address, so it must not move while the request runs.
struct TRequest {
  const THttpGetHandlers& Handlers;
  CURL* Handle;
  bool LengthTold = false;
  std::exception_ptr Error;  // an error of a handler, rethrown after curl returns
  std::string StatusLine;
};

size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  auto& request = *static_cast<TRequest*>(context);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // The last status line counts: a proxy's answer may come first.
  if (line.rfind("HTTP/", 0) == 0) request.StatusLine = line;
  return size * count;
}

bool StatusIsSuccess(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status <= 299;
}

size_t OnBody(char* data, size_t size, size_t count, void* context) {
  auto& request = *static_cast<TRequest*>(context);
  // An error page is not a file: nothing of it reaches the handlers.
  if (!StatusIsSuccess(request.Handle)) return size * count;
  try {
    if (!request.LengthTold) {
      request.LengthTold = true;
      curl_off_t length = -1;
      curl_easy_getinfo(request.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length >= 0 && request.Handlers.OnLength) request.Handlers.OnLength(length);
    }
    if (request.Handlers.OnData) request.Handlers.OnData(data, size * count);
  } catch (...) {
    // Curl cannot carry the error: keep it and make curl stop; it is rethrown below.
    request.Error = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& request = *static_cast<TRequest*>(context);
  return request.Handlers.Abort != nullptr && request.Handlers.Abort->load() ? 1 : 0;
}
}  // namespace

void HttpGet(const std::string& url, ILogger& log, const THttpGetHandlers& handlers) {
  TCurlHandle connection = NewCurlHandle();
  CURL* http = connection.get();
  TRequest request{handlers, http, false, nullptr, {}};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(http, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(http, CURLOPT_NOSIGNAL, 1L);
  SetUpProxy(http, TProxyProtocol::HTTP, log);
  curl_easy_setopt(http, CURLOPT_URL, url.c_str());
  curl_easy_setopt(http, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(http, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(http, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(http, CURLOPT_WRITEDATA, &request);
  curl_easy_setopt(http, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(http, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(http, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(http, CURLOPT_XFERINFODATA, &request);
  curl_easy_setopt(http, CURLOPT_NOPROGRESS, 0L);

  // A file of any size may come, as long as its bytes keep coming.
  const CURLcode code = PerformHttpRequest(http, url, THttpWait::Stall);
  if (request.Error) std::rethrow_exception(request.Error);
  if (code == CURLE_ABORTED_BY_CALLBACK) throw EHttpError("The request was aborted");
  if (code != CURLE_OK) throw EHttpError(errorText[0] ? errorText : curl_easy_strerror(code));
  if (!StatusIsSuccess(http)) {
    long status = 0;
    curl_easy_getinfo(http, CURLINFO_RESPONSE_CODE, &status);
    throw EHttpError(request.StatusLine.empty() ? "HTTP " + std::to_string(status)
                                                : request.StatusLine);
  }
}

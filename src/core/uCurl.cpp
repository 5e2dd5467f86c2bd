/*
 * Wraps libcurl for the program's requests. It creates handles with one-time global setup and
 * collects bodies and status lines into a THttpAnswer. It runs transfers on a multi handle with a
 * callback between polls, so abort and stall checks can raise mid-transfer. It turns curl and HTTP
 * failures into EHttpError and offers address helpers for logging and for spotting clear-text
 * traffic. CheckHttpAnswer reads what CollectAnswer's callbacks filled, so it is called after the
 * transfer.
 */
#include "core/uCurl.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <new>

#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uPasswordFilter.h"
#include "core/uReg.h"
#include "core/uUtils.h"

// call_once runs curl_global_init exactly once, before the first easy handle, even when threads
// race here.
TCurlHandle NewCurlHandle() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return TCurlHandle(curl_easy_init());
}

namespace {
// A nonzero MaxBody caps the body: taking fewer bytes than offered makes curl stop with a write
// error. TooLarge records why, so CheckHttpAnswer reports the cap instead. With MaxBody 1000, 900
// held and 200 arriving, the piece is refused.
size_t CollectBody(char* data, size_t size, size_t count, void* answer) {
  auto* collected = static_cast<THttpAnswer*>(answer);
  if (collected->MaxBody != 0 && collected->Body.size() + size * count > collected->MaxBody) {
    collected->TooLarge = true;
    return 0;  // curl ends the transfer
  }
  collected->Body.append(data, size * count);
  return size * count;
}

// Intermediate responses such as redirects send their own status lines, so the last "HTTP/" line
// seen is kept.
size_t CollectHeader(char* data, size_t size, size_t count, void* answer) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) static_cast<THttpAnswer*>(answer)->StatusLine = line;
  return size * count;
}
}  // namespace

void CollectAnswer(CURL* handle, THttpAnswer& answer) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer);
  // An announced size above the cap is refused before the body is read.
  if (answer.MaxBody != 0)
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(answer.MaxBody));
}

// Between runs after each perform while the transfer is still going. The poll waits at most 1 ms,
// so Between is asked often. An exception from Between leaves this function, and TRemover still
// detaches the handle on that path.
CURLcode RunCurlTransfer(CURLM* multi, CURL* handle, const std::function<void()>& between) {
  curl_multi_add_handle(multi, handle);
  struct TRemover {
    CURLM* Multi;
    CURL* Handle;
    ~TRemover() { curl_multi_remove_handle(Multi, Handle); }
  } remover{multi, handle};
  CURLcode result = CURLE_OK;
  for (int running = 1; running;) {
    // A multi-level failure has no per-transfer code, so it is reported as CURLE_FAILED_INIT.
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (!running) break;
    between();
    curl_multi_poll(multi, nullptr, 0, 1, nullptr);
  }
  int queued = 0;
  // The result is taken from this handle's done message; with no such message it stays CURLE_OK.
  while (CURLMsg* message = curl_multi_info_read(multi, &queued))
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
      result = message->data.result;
  return result;
}

// Timeouts are read on every call, and bad values fall back to 30 and 120 seconds. WholeRequest
// lets curl cap the whole transfer at the timeout. Stall uses the same number as the longest
// silence the watch allows. Any other mode has only the connect limit.
CURLcode PerformHttpRequest(CURL* handle, const std::string& url, THttpWait wait) {
  const int64_t connectTimeout = AppSettings->GetIntEx("HttpConnectTimeout", 1, 3600, 30);
  const int64_t timeout = AppSettings->GetIntEx("HttpTimeout", 1, 86400, 120);
  const std::string shown = UrlWithoutCredentials(url);  // messages are logged and shown
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
  if (wait == THttpWait::WholeRequest)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout));
  // The stall clock is set back by every byte either way once connected. Curl's own
  // low-speed rule would not do: it judges an average over several seconds, so a burst
  // before the silence would keep the request alive for longer than the setting says.
  using TClock = std::chrono::steady_clock;
  TClock::time_point lastMove = TClock::now();
  // -1 never equals a real byte total, so the first connected check restarts the clock rather than
  // judging it.
  curl_off_t moved = -1;
  const auto watch = [&] {
    CheckAbort();  // the stop order of the calling thread's abort scope
    if (wait != THttpWait::Stall) return;
    curl_off_t connected = 0, down = 0, up = 0;
    curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &up);
    const TClock::time_point now = TClock::now();
    // While connect time is 0 the clock keeps restarting, leaving that phase to the connect
    // timeout. With timeout 120, a total stuck at 5000 bytes for 120 s after connecting raises.
    if (connected == 0 || down + up != moved) {
      moved = down + up;
      lastMove = now;
    } else if (now - lastMove >= std::chrono::seconds(timeout)) {
      throw EHttpError(
          Format("The connection to %s stalled: nothing moved for %d seconds", shown, timeout));
    }
  };
  const TCurlMultiHandle multi(curl_multi_init());
  const CURLcode code = RunCurlTransfer(multi.get(), handle, watch);
  // A zero connect time tells a connect timeout from a whole-request one, so the message quotes
  // the matching setting.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected = 0;
    curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected == 0)
      throw EHttpError(Format("No connection to %s within %d seconds", shown, connectTimeout));
    throw EHttpError(Format("%s did not answer within %d seconds", shown, timeout));
  }
  return code;
}

void CheckHttpAnswer(CURL* handle, CURLcode code, const THttpAnswer& answer, const char* errorText,
                     const std::string& whose) {
  // A refused body also makes curl return an error code, so the size check comes first to give the
  // clearer message.
  if (answer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
    throw EHttpError(Format("%s answer is larger than %s", whose,
                            FormatSize(static_cast<int64_t>(answer.MaxBody))));
  // The caller's error text is preferred when it is non-empty; otherwise curl's generic text for
  // the code is used.
  if (code != CURLE_OK) throw EHttpError(errorText[0] ? errorText : curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Any status outside 2xx raises, redirects not followed included. The server's own status line
  // is used when one was seen.
  if (status < 200 || status > 299)
    throw EHttpError(answer.StatusLine.empty() ? "HTTP " + std::to_string(status)
                                               : answer.StatusLine);
}

namespace {
struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using TUrl = std::unique_ptr<CURLU, TUrlDeleter>;

// Url parsed as curl parses it; empty when it is no address.
TUrl ParseUrl(const std::string& url) {
  (void)NewCurlHandle();  // the library initialised
  // CURLU_GUESS_SCHEME lets an address without a scheme parse, with curl guessing one from the
  // host.
  TUrl parsed(curl_url());
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK)
    return {};
  return parsed;
}

// One part of a parsed address; empty when it has none.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // curl allocates the text, so it is copied and then released with curl_free.
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string result = text;
  curl_free(text);
  return result;
}

bool IsLoopbackHost(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (host == "localhost" || (host.size() > 10 && host.ends_with(".localhost"))) return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  return false;
}
}  // namespace

std::string UrlWithoutCredentials(const std::string& url) {
  const TUrl parsed = ParseUrl(url);
  // Text curl cannot parse still goes through HidePasswords before it is logged or shown.
  if (!parsed) return HidePasswords(url);
  if (UrlPart(parsed.get(), CURLUPART_USER).empty() &&
      UrlPart(parsed.get(), CURLUPART_PASSWORD).empty())
    return url;  // as it was written
  // Options sit in the user-info part, so they are removed along with the name and password.
  curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_OPTIONS, nullptr, 0);
  return UrlPart(parsed.get(), CURLUPART_URL);
}

bool TravelsInClear(const std::string& url) {
  const TUrl parsed = ParseUrl(url);
  if (!parsed) return false;  // no address, no request either
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const bool plain = std::string(scheme) != "https";
  curl_free(scheme);
  return plain && !IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST));
}

std::string PercentEncode(const std::string& text) {
  // Empty text returns without creating a handle; a null result from curl is treated as out of
  // memory.
  if (text.empty()) return {};
  const TCurlHandle handle = NewCurlHandle();
  char* escaped = curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) throw std::bad_alloc();
  std::string result = escaped;
  curl_free(escaped);
  return result;
}

TProxySettings ReadProxySettings() {
  TProxySettings proxy;
  proxy.Host = AppSettings->GetString("ProxyHost");
  int64_t port = 0;
  // A port that is not numeric or lies outside 1..65535 leaves Port as TProxySettings initialises
  // it.
  if (TryStrToInt64(AppSettings->GetString("ProxyPort"), port) && port > 0 && port < 65536)
    proxy.Port = static_cast<int>(port);
  proxy.UseProxy = AppSettings->GetBool("UseProxy");
  return proxy;
}

void SetUpProxy(CURL* handle, TProxyProtocol protocol, ILogger& log) {
  const TProxySettings proxy = ReadProxySettings();
  if (!proxy.UseProxy) {
    // An empty proxy string makes curl use no proxy, even one named in environment variables.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    return;
  }
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.Host.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
  if (protocol == TProxyProtocol::FTP) {
    // Headers named without a value are left out of the CONNECT request: curl would
    // add a Host and a Proxy-Connection line of its own. The list is read by every
    // handle that opens a tunnel and lives as long as the program.
    static const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> noHeaders(
        curl_slist_append(
            curl_slist_append(curl_slist_append(nullptr, "Host:"), "Proxy-Connection:"),
            "User-Agent:"),
        &curl_slist_free_all);
    // FTP goes through an HTTP/1.0 CONNECT tunnel. Separate header handling keeps these proxy
    // headers off the requests sent to the server itself.
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP_1_0));
    curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    curl_easy_setopt(handle, CURLOPT_PROXYHEADER, noHeaders.get());
    log.Print("Using proxy-server %s:%d for FTP", proxy.Host, proxy.Port);
  } else {
    // Other protocols use a plain HTTP proxy with no tunnel set here.
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    log.Print("Using proxy-server %s:%d for HTTP", proxy.Host, proxy.Port);
  }
}

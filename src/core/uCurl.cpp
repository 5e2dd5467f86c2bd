#include "core/uCurl.h"

#include <mutex>
#include <new>

#include "core/uAppSettings.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"

TCurlHandle NewCurlHandle() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return TCurlHandle(curl_easy_init());
}

CURLcode RunCurlTransfer(CURLM* multi, CURL* handle, const std::function<void()>& between) {
  curl_multi_add_handle(multi, handle);
  struct TRemover {
    CURLM* Multi;
    CURL* Handle;
    ~TRemover() { curl_multi_remove_handle(Multi, Handle); }
  } remover{multi, handle};
  CURLcode result = CURLE_OK;
  for (int running = 1; running;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (!running) break;
    between();
    curl_multi_poll(multi, nullptr, 0, 1, nullptr);
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued))
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
      result = message->data.result;
  return result;
}

std::string PercentEncode(const std::string& text) {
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
  if (TryStrToInt64(AppSettings->GetString("ProxyPort"), port) && port > 0 && port < 65536)
    proxy.Port = static_cast<int>(port);
  proxy.UseProxy = AppSettings->GetBool("UseProxy");
  return proxy;
}

void SetUpProxy(CURL* handle, TProxyProtocol protocol, ILogger& log) {
  const TProxySettings proxy = ReadProxySettings();
  if (!proxy.UseProxy) {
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
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP_1_0));
    curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    curl_easy_setopt(handle, CURLOPT_PROXYHEADER, noHeaders.get());
    log.Print("Using proxy-server %s:%d for FTP", proxy.Host, proxy.Port);
  } else {
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    log.Print("Using proxy-server %s:%d for HTTP", proxy.Host, proxy.Port);
  }
}

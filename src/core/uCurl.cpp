#include "core/uCurl.h"

#include <mutex>

#include "core/uAppSettings.h"
#include "core/uReg.h"
#include "core/uUtils.h"

TCurlHandle NewCurlHandle() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return TCurlHandle(curl_easy_init());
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

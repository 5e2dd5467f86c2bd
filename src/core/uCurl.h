#pragma once
// What the FTP access and the HTTP client share: curl handles with an owner, and the
// proxy settings.

#include <curl/curl.h>

#include <memory>
#include <string>

struct TCurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;

struct TCurlMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using TCurlMultiHandle = std::unique_ptr<CURLM, TCurlMultiDeleter>;

// A new easy handle; the library is initialised on first use.
[[nodiscard]] TCurlHandle NewCurlHandle();

struct TProxySettings {
  bool UseProxy = false;
  std::string Host;
  int Port = 8080;
};

// "UseProxy", "ProxyHost", and "ProxyPort" as a number, 8080 when it is not one.
[[nodiscard]] TProxySettings ReadProxySettings();

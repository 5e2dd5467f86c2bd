#pragma once
// What the FTP access and the HTTP client share: curl handles with an owner, and the
// proxy set-up.

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class ILogger;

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

// What an HTTP request brought back: the body as received, and the last status line (a
// proxy's answer to CONNECT comes before the server's). With MaxBody set, a body larger
// than MaxBody bytes, announced or not, ends the transfer and sets TooLarge.
struct THttpAnswer {
  std::string Body;
  std::string StatusLine;
  size_t MaxBody = 0;     // 0: no cap
  bool TooLarge = false;  // the body grew past MaxBody and was not read further
};
// Makes Handle collect its answer into Answer, which must stay where it is until the
// transfer has ended.
void CollectAnswer(CURL* handle, THttpAnswer& answer);

// Runs Handle's transfer to its end inside Multi, watching its sockets in rounds of a
// millisecond (curl's own wait may sleep a whole second before it sees a server's last
// reply), and calls Between after every round: what Between raises ends the transfer and
// comes out of here. Handle is out of Multi again whatever happens. Returns curl's result.
[[nodiscard]] CURLcode RunCurlTransfer(CURLM* multi, CURL* handle,
                                       const std::function<void()>& between);

// How long an HTTP request may take once connected: a short exchange (the service's posts,
// the help desk's) is bounded as a whole; a file's download only while bytes keep coming.
enum class THttpWait { WholeRequest, Stall };

// Every HTTP request of the program runs through here, with the same bounds: no connection
// within "HttpConnectTimeout" seconds (30), or more than "HttpTimeout" seconds (120) for the
// whole exchange (WholeRequest) or without a byte (Stall), ends it with an EHttpError that
// names URL and the seconds. The stop order of the thread's abort scope ends it with EAbort.
// Returns curl's result otherwise.
[[nodiscard]] CURLcode PerformHttpRequest(CURL* handle, const std::string& url, THttpWait wait);

// Raises EHttpError unless the request that ended with Code brought a 2xx answer: "<Whose>
// answer is larger than <cap>" for a body over Answer's cap, curl's message (ErrorText when
// curl filled it) for a failed exchange, else the answer's status line ("HTTP <status>" when
// it has none). Whose names the answerer, as in "The service's".
void CheckHttpAnswer(CURL* handle, CURLcode code, const THttpAnswer& answer, const char* errorText,
                     const std::string& whose);

// Url as it may be logged or shown: without a user name and password in it. Text that is
// no address comes back with what looks like a password hidden (HidePasswords).
[[nodiscard]] std::string UrlWithoutCredentials(const std::string& url);
// Url is a plain http address of another host than this one: what goes to it, passwords
// included, can be read on the way.
[[nodiscard]] bool TravelsInClear(const std::string& url);

// Text with every byte but ASCII letters, digits and "-._~" written as "%" and two
// upper-case hexadecimal digits.
[[nodiscard]] std::string PercentEncode(const std::string& text);

struct TProxySettings {
  bool UseProxy = false;
  std::string Host;
  int Port = 8080;
};

// "UseProxy", "ProxyHost", and "ProxyPort" as a number, 8080 when it is not one.
[[nodiscard]] TProxySettings ReadProxySettings();

// What goes through the proxy: FTP control and data connections through CONNECT
// tunnels, or HTTP requests handed to the proxy.
enum class TProxyProtocol { FTP, HTTP };

// Sets Handle up from the settings: through the proxy when "UseProxy" says so, logging
// "Using proxy-server <host>:<port> for FTP" (or HTTP) to Log; else with no proxy at
// all, not even one named by the environment. An FTP tunnel is asked for with an
// HTTP/1.0 CONNECT request of one line and an empty line, without further headers.
void SetUpProxy(CURL* handle, TProxyProtocol protocol, ILogger& log);

#pragma once
// GET requests of whole files from the service's web server, for the update centre: one
// connection per request, through the HTTP proxy when the settings say so.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class ILogger;

struct THttpGetHandlers {
  // Called before the first byte when the answer declares the body's length.
  std::function<void(int64_t length)> OnLength;
  // Called with each piece of the body, in order.
  std::function<void(const char* data, size_t size)> OnData;
  // Read while the request runs: when it turns true the request ends with EHttpError.
  const std::atomic<bool>* Abort = nullptr;
};

// Fetches URL. Raises EHttpError when the host cannot be reached, the answer's status is
// not 2xx (the body is then not handed on), the request was aborted, or it ran into the
// bounds of PerformHttpRequest (no connection, or no byte for "HttpTimeout" seconds); an
// error of a handler ends the request and is rethrown. Proxy use is logged to Log.
// Any thread: each request has its own curl handle.
void HttpGet(const std::string& url, ILogger& log, const THttpGetHandlers& handlers);

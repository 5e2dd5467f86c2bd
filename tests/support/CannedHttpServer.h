#pragma once
// A loopback HTTP server that answers every request with the answer it is given and
// keeps each request it received, whole.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCannedHttpServer {
 public:
  TCannedHttpServer();
  ~TCannedHttpServer();
  TCannedHttpServer(const TCannedHttpServer&) = delete;
  TCannedHttpServer& operator=(const TCannedHttpServer&) = delete;

  [[nodiscard]] std::string URL() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  [[nodiscard]] int Port() const { return FPort; }
  // The answer to send: a status line, a Content-Type (none when empty) and a body.
  void Answer(std::string statusLine, std::string contentType, std::string body);
  // Requests received so far: head and body as they came.
  [[nodiscard]] std::vector<std::string> Requests() const;
  // The body of the last request.
  [[nodiscard]] std::string LastBody() const;

 private:
  void Serve();

  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  std::string FStatusLine = "HTTP/1.0 200 OK";
  std::string FContentType = "text/plain";
  std::string FBody = "errorno=0\r\n";
  std::vector<std::string> FRequests;
  std::thread FThread;
};

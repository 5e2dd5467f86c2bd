/*
 * Runs a loopback HTTP server on its own thread. It reads one request per connection, stores it
 * whole, and replies with the current canned status line, Content-Type and body. Answer may change
 * the reply at any time, and Requests and LastBody read what arrived; all of them share FLock with
 * the serving thread. The destructor stops the loop through FStop and joins the thread before
 * closing the listener.
 */
#include "support/CannedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TCannedHttpServer::TCannedHttpServer() {
  FListener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves port 0, so the system picks a free port, which getsockname reads
  // back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListener, 16) != 0)
    throw std::runtime_error("cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Serve(); });
}

TCannedHttpServer::~TCannedHttpServer() {
  FStop = true;
  FThread.join();
  ::close(FListener);
}

void TCannedHttpServer::Answer(std::string statusLine, std::string contentType, std::string body) {
  std::lock_guard lock(FLock);
  FStatusLine = std::move(statusLine);
  FContentType = std::move(contentType);
  FBody = std::move(body);
}

std::vector<std::string> TCannedHttpServer::Requests() const {
  std::lock_guard lock(FLock);
  return FRequests;
}

std::string TCannedHttpServer::LastBody() const {
  std::lock_guard lock(FLock);
  if (FRequests.empty()) return {};
  const std::string& request = FRequests.back();
  return request.substr(request.find("\r\n\r\n") + 4);
}

void TCannedHttpServer::Serve() {
  while (!FStop) {
    pollfd waiting{FListener, POLLIN, 0};
    // The 20 ms timeout lets the loop see FStop soon after the destructor sets it, so the join
    // does not wait for a client that never comes.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept(FListener, nullptr, nullptr);
    if (client < 0) continue;
    // Read the head, then as much body as Content-Length says.
    std::string request;
    char buffer[4096];
    size_t expected = std::string::npos;
    // expected stays npos until the head is complete. A head ending at 100 with Content-Length: 12
    // then gives 100 + 4 + 12 = 116 bytes. Only that exact spelling is found; without it the body
    // counts as empty.
    while (expected == std::string::npos || request.size() < expected) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
      const size_t headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos && expected == std::string::npos) {
        size_t length = 0;
        const size_t at = request.find("Content-Length: ");
        if (at != std::string::npos && at < headEnd) length = std::stoul(request.substr(at + 16));
        expected = headEnd + 4 + length;
      }
    }
    std::string answer;
    {
      std::lock_guard lock(FLock);
      FRequests.push_back(request);
      answer = FStatusLine + "\r\n";
      if (!FContentType.empty()) answer += "Content-Type: " + FContentType + "\r\n";
      answer += "Content-Length: " + std::to_string(FBody.size()) + "\r\n\r\n" + FBody;
    }
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(client);
  }
}

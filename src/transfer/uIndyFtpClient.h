#pragma once
// FTP access on libcurl: passive, binary, one logged-in control connection per
// connection object, reused by every Put and Get; through an HTTP proxy's CONNECT
// tunnel when the settings say so.

#include <chrono>
#include <exception>

#include "core/uCurl.h"
#include "core/uLogger.h"
#include "transfer/uFtpClient.h"

// One thread at a time: the worker that holds it; SetAbortFlag's flag is read on that
// thread while any thread may set it. A transfer also ends with EAbort when the stop
// order of the calling thread's abort scope comes, and with EFtpError when nothing has
// moved, neither data nor a reply, for "FtpStallTimeout" seconds. Curl points at this
// object's members: it must not move.
class TIndyFtpConnection : public IFtpConnection {
 public:
  // Connects and logs in within "FtpConnectTimeout" seconds, or raises EFtpError.
  explicit TIndyFtpConnection(const TFTPAccountInfo& account);
  // Logs "DISCONNECT" and closes the connection.
  ~TIndyFtpConnection() override;
  TIndyFtpConnection(const TIndyFtpConnection&) = delete;
  TIndyFtpConnection& operator=(const TIndyFtpConnection&) = delete;

  void Put(const std::string& fileName, TStream& stream, const TProgressProc& proc) override;
  void Get(const std::string& fileName, TStream& stream, const TProgressProc& proc) override;
  void SetAbortFlag(const std::atomic<bool>* flag) override { FAbortFlag = flag; }

 private:
  // Runs one transfer with the callback in place; rethrows what a callback raised.
  void Perform(const TProgressProc& proc, int64_t expectedTotal);
  static size_t ReadData(char* buffer, size_t size, size_t count, void* self);
  static size_t WriteData(char* buffer, size_t size, size_t count, void* self);
  static size_t HeaderLine(char* buffer, size_t size, size_t count, void* self);
  static int TransferInfo(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
  void Report(int64_t count);
  [[nodiscard]] std::string FileURL(const std::string& fileName);

  [[nodiscard]] CURLcode Drive();
  // Raises EAbort on a stop order, EFtpError once nothing has moved for the stall time.
  void CheckProgress();

  std::shared_ptr<ILogger> FLog;
  TCurlHandle FTP;
  TCurlMultiHandle FMulti;
  TProgressProc FProgressProc;  // the callback of the transfer in progress
  int64_t FMax = 0;             // its expected total
  std::string FBaseURL;
  std::string FServer;
  int64_t FConnectTimeout = 0;  // seconds
  int64_t FStallTimeout = 0;    // seconds
  bool FConnecting = false;     // the connection is being opened and logged in
  int64_t FMoved = 0;           // bytes the transfer in progress has moved so far
  std::chrono::steady_clock::time_point FLastActivity;  // of a byte moved or a reply
  TStream* FStream = nullptr;                           // the stream of the transfer in progress
  bool FUploading = false;
  int64_t FReported = -1;
  std::atomic<const std::atomic<bool>*> FAbortFlag{nullptr};
  std::exception_ptr FError;     // what a callback raised, to rethrow after curl returns
  std::string FProxyStatusLine;  // the proxy's last answer to a CONNECT request
  char FErrorText[CURL_ERROR_SIZE] = {};
};

class TIndyFtpClient : public IFtpClient {
 public:
  [[nodiscard]] std::shared_ptr<IFtpConnection> Connect(const TFTPAccountInfo& account) override {
    return std::make_shared<TIndyFtpConnection>(account);
  }
};

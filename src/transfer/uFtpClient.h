#pragma once
// FTP access: one logged-in connection per worker, storing and fetching whole files.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/uStreams.h"
#include "core/uTransferRecords.h"

// Called with the expected total of the running transfer (0 for a fetch, which learns
// no size) and the bytes moved so far. An exception it raises aborts the transfer and
// comes out of Put or Get.
using TProgressProc = std::function<void(int64_t total, int64_t count)>;

class IFtpConnection {
 public:
  virtual ~IFtpConnection() = default;
  // Stores the whole stream, from its first byte whatever its position, as FileName;
  // replaces a file of that name.
  virtual void Put(const std::string& fileName, TStream& stream, const TProgressProc& proc) = 0;
  // Fetches FileName into the stream from its position, until the server ends the data
  // connection.
  virtual void Get(const std::string& fileName, TStream& stream, const TProgressProc& proc) = 0;
  // While Flag is set to a flag, Put and Get look at it every few milliseconds, even while
  // no byte moves, and end with EAbort once it is true. The flag must outlive its use;
  // nullptr stops looking.
  virtual void SetAbortFlag(const std::atomic<bool>* flag) = 0;
};

class IFtpClient {
 public:
  virtual ~IFtpClient() = default;
  // A connection that is connected and logged in, or an exception.
  [[nodiscard]] virtual std::shared_ptr<IFtpConnection> Connect(const TFTPAccountInfo& account) = 0;
};

#pragma once
// What the upload and download workers share: a thread that moves one chunk over the
// connection of its slot (connecting when the slot has none yet), its progress, the
// order to stop, and the error that ended it.

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "chunks/uChunkProcessor.h"
#include "core/uLogger.h"
#include "transfer/uFtpClient.h"

class TTransferWorker {
 public:
  virtual ~TTransferWorker();  // waits for the thread
  TTransferWorker(const TTransferWorker&) = delete;
  TTransferWorker& operator=(const TTransferWorker&) = delete;

  void Start();
  // The thread has ended; Wait then makes everything it wrote visible.
  [[nodiscard]] bool Finished() const { return FFinished; }
  void Wait();
  // Tells the worker to stop: its transfer aborts at the next progress report.
  void Terminate() { FTerminated = true; }

  // Raises the error that ended the run, if one did.
  void CheckError() const {
    if (Error) std::rethrow_exception(Error);
  }

  std::shared_ptr<IFtpConnection> FtpConnection;  // after the run: the connection it used
  TFTPAccountInfo FtpAccount;
  std::shared_ptr<IChunkProcerssor> Processor;
  std::string ChunkName;
  std::atomic<int64_t> Progress{0};  // bytes of this chunk's transfer so far
  int Attempt = 1;                   // 1 for a chunk's first try, more for its retries
  std::exception_ptr Error;

 protected:
  TTransferWorker() = default;
  virtual void Execute() = 0;
  // Stores each report in Progress; raises EAbort once the worker is told to stop.
  [[nodiscard]] TProgressProc ProgressCallback();
  // The slot's connection, or a new one when there is none.
  IFtpConnection& Connection();

 private:
  std::thread FThread;
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FTerminated{false};
};

// How often a chunk is tried, each time on a new connection, before the transfer fails.
inline constexpr int MaxChunkAttempts = 3;

// Logs why a chunk is tried again, or raises the worker's error when it has had all its
// tries. Called by a coordinator for a collected worker that failed.
void RetryOrFail(ILogger& log, const TTransferWorker& worker);

#pragma once
// One chunk's transfer on a worker thread, and the thread that runs it. A worker only runs
// inside a TWorkerThread, which joins the thread before the worker is destroyed.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "chunks/uChunkProcessor.h"
#include "core/uThread.h"
#include "transfer/uFtpClient.h"

// Moves one chunk over the connection of its slot, connecting when the slot has none.
// Everything but Progress and the stop order is written before the thread starts or read
// after it was joined.
class TTransferWorker {
 public:
  virtual ~TTransferWorker() = default;
  TTransferWorker(const TTransferWorker&) = delete;
  TTransferWorker& operator=(const TTransferWorker&) = delete;

  // The bytes of the file that count as moved while the worker runs, and once it is done.
  [[nodiscard]] virtual int64_t RunningBytes() const = 0;
  [[nodiscard]] virtual int64_t ChunkBytes() = 0;
  // Whether another try, on a new connection, may end the error of a try.
  [[nodiscard]] virtual bool WorthRetrying(const std::exception&) const { return true; }

  // Tells the worker to stop: its transfer ends within a poll round. Any thread.
  void Terminate() { FTerminated = true; }

  std::shared_ptr<IFtpConnection> FtpConnection;  // after the run: the connection it used
  TFTPAccountInfo FtpAccount;
  std::shared_ptr<IChunkProcerssor> Processor;
  std::string ChunkName;
  std::atomic<int64_t> Progress{0};  // bytes of this chunk's transfer so far
  int Attempt = 1;                   // 1 for a chunk's first try, more for its retries
  std::exception_ptr Error;

 protected:
  TTransferWorker() = default;
  // The work of one try, on the worker thread.
  virtual void Execute() = 0;
  // Clears what a failed try left before the next one.
  virtual void PrepareRetry() {}
  // Stores each report in Progress; raises EAbort once the worker is told to stop.
  [[nodiscard]] TProgressProc ProgressCallback();
  // The slot's connection, or a new one when there is none; the stop order ends its
  // transfers.
  IFtpConnection& Connection();

 private:
  friend class TWorkerThread;
  void Run();
  std::atomic<bool> FTerminated{false};
};

// A worker and its thread. Destroying it tells the worker to stop and waits for the
// thread before the worker goes. Used by the coordinator thread only.
class TWorkerThread {
 public:
  // Starts the worker's first try. Ended, if given, is called on the worker's thread as each
  // try ends, once Finished is true.
  explicit TWorkerThread(std::unique_ptr<TTransferWorker> worker,
                         std::function<void()> ended = nullptr);
  ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // The try has ended; everything the worker wrote is visible.
  [[nodiscard]] bool Finished();
  // Starts the next try of the same chunk on a new connection.
  void Retry();
  [[nodiscard]] TTransferWorker& Worker() { return *FWorker; }

 private:
  void Start();

  std::unique_ptr<TTransferWorker> FWorker;
  std::function<void()> FEnded;
  std::atomic<bool> FTryEnded{false};
  TThread FThread;  // last: joined before the worker is destroyed
};

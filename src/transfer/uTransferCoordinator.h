#pragma once
// What the upload and download coordinators share: the frame of a coordinator's run, and
// the slot sweep that hands chunks to worker threads. Used on the coordinator thread only.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/uLogger.h"
#include "transfer/uTransferState.h"
#include "transfer/uTransferWorker.h"

// How often a chunk is tried, each time on a new connection, before the transfer fails.
inline constexpr int MaxChunkAttempts = 3;

// The worker slots of one transfer, each with the logged-in connection its last worker
// left. Every worker is stopped and waited for before the slots are gone.
class TChunkSlots {
 public:
  // The next chunk's worker, not started; nullptr when every chunk has been handed out.
  using TNextProc = std::function<std::unique_ptr<TTransferWorker>()>;
  // A worker whose chunk arrived or was stored.
  using TCollectProc = std::function<void(TTransferWorker&)>;

  TChunkSlots(TTransferState& state, ILogger& log, int count, bool oneNewChunkPerSweep);
  ~TChunkSlots();
  TChunkSlots(const TChunkSlots&) = delete;
  TChunkSlots& operator=(const TChunkSlots&) = delete;

  // Sweeps the slots as soon as a worker ends, and every millisecond besides (for the
  // counters and the cancel flag), until every chunk is collected (true) or the
  // transfer is cancelled (false). A chunk that failed is tried again on a new connection;
  // when it has had all its tries, or its worker sees no use in another, its error is
  // raised. Either way out, every worker has been stopped and waited for.
  bool Run(const TNextProc& next, const TCollectProc& collect);
  // Counts bytes that were there before this run started, as if collected.
  void SetCompleted(int64_t bytes) { FCompleted = bytes; }
  // Tells every running worker to stop and waits for it.
  void StopWorkers();
  // The connection that the slot's last worker left; empty when it has none.
  std::shared_ptr<IFtpConnection>& Connection(size_t slot) { return FConnections.at(slot); }

 private:
  bool Sweep(const TNextProc& next, const TCollectProc& collect);
  // Waits up to a millisecond, less when a worker ends meanwhile.
  void WaitForWorker();
  void WorkerEnded();

  TTransferState& FState;
  ILogger& FLog;
  bool FOneNewChunkPerSweep;
  int64_t FCompleted = 0;  // bytes of the collected chunks
  std::vector<std::shared_ptr<IFtpConnection>> FConnections;
  std::mutex FWakeLock;
  std::condition_variable FWake;
  bool FWorkerEnded = false;  // guarded by FWakeLock
  // Last: the workers are waited for while the connections and the counters exist.
  std::vector<std::unique_ptr<TWorkerThread>> FWorkers;
};

// The frame of a coordinator's run: the time counters reset, the state set, Main timed as
// a whole, the "Done." line, Finished (the finish callback), then idle again; an error
// goes to the application's handler once the state is idle. Until then the cancel flag is
// the thread's stop order (TAbortScope).
void RunCoordinator(TTransferState& state, TTransferManagerState direction, const char* name,
                    std::shared_ptr<ILogger>& log, const char* doneFormat,
                    const std::function<void()>& main, const std::function<void()>& finished);

/*
 * Runs one transfer's chunks across a fixed number of worker slots, and frames a coordinator's
 * whole run. Run alternates Sweep and WaitForWorker on the coordinator thread. Sweep collects
 * finished workers, retries failed ones and fills empty slots from next. Worker threads wake that
 * wait through WorkerEnded under FWakeLock. RunCoordinator surrounds main and finished with
 * logging, state and timing, and sets the state to idle before any error moves on.
 */
#include "transfer/uTransferCoordinator.h"

#include <algorithm>
#include <chrono>

#include "core/uAbort.h"
#include "core/uExceptions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"

TChunkSlots::TChunkSlots(TTransferState& state, ILogger& log, int count, bool oneNewChunkPerSweep)
    : FState(state),
      FLog(log),
      FOneNewChunkPerSweep(oneNewChunkPerSweep),
      FConnections(static_cast<size_t>(count)),
      FWorkers(static_cast<size_t>(count)) {}

TChunkSlots::~TChunkSlots() {
  StopWorkers();
}

void TChunkSlots::StopWorkers() {
  // Every stop order first, so that the workers wind down side by side.
  for (auto& worker : FWorkers)
    if (worker) worker->Worker().Terminate();
  for (auto& worker : FWorkers) worker.reset();
}

bool TChunkSlots::Run(const TNextProc& next, const TCollectProc& collect) {
  try {
    while (!FState.FCanceled) {
      const bool more = Sweep(next, collect);
      WaitForWorker();
      // Published once per loop: bytes of collected chunks plus what each live worker reports so
      // far.
      int64_t transferred = FCompleted;
      for (const auto& worker : FWorkers)
        if (worker) transferred += worker->Worker().RunningBytes();
      FState.FTransferredBytes = transferred;
      // Returns only when nothing is left to hand out and every slot is empty, so the last chunks
      // are collected before Run returns.
      if (!more && std::none_of(FWorkers.begin(), FWorkers.end(),
                                [](const auto& w) { return w != nullptr; }))
        return true;
    }
  } catch (...) {
    StopWorkers();
    throw;
  }
  StopWorkers();
  return false;
}

void TChunkSlots::WaitForWorker() {
  std::unique_lock lock(FWakeLock);
  // The predicate catches an end signalled before the wait began. Clearing the flag lets one wake
  // cover several workers that ended together, since Sweep looks at every slot anyway.
  FWake.wait_for(lock, std::chrono::milliseconds(1), [this] { return FWorkerEnded; });
  FWorkerEnded = false;
}

void TChunkSlots::WorkerEnded() {
  {
    const std::lock_guard lock(FWakeLock);
    FWorkerEnded = true;
  }
  FWake.notify_one();
}

// One pass over the slots; false once no chunk is left to hand out.
bool TChunkSlots::Sweep(const TNextProc& next, const TCollectProc& collect) {
  bool more = true;
  for (size_t i = 0; i < FWorkers.size(); ++i) {
    std::unique_ptr<TWorkerThread>& slot = FWorkers[i];
    if (slot && slot->Finished()) {
      TTransferWorker& worker = slot->Worker();
      if (worker.Error) {
        try {
          std::rethrow_exception(worker.Error);
        } catch (const std::exception& e) {
          // An abort, a chunk on its last try (the third, with MaxChunkAttempts at 3), or an error
          // its worker calls final leaves through Run's catch, which stops every other worker.
          if (worker.Attempt >= MaxChunkAttempts || dynamic_cast<const EAbort*>(&e) ||
              !worker.WorthRetrying(e))
            throw;
          FLog.Print("Chunk %s failed (%s: %s), trying again on a new connection (%d of %d)",
                     worker.ChunkName, ExceptionClassName(e), std::string(e.what()),
                     worker.Attempt + 1, MaxChunkAttempts);
        }
        // The failed try's connection is not reused; Retry also clears the worker's, so the next
        // try connects anew.
        FConnections[i] = nullptr;
        slot->Retry();
        continue;
      }
      // The slot keeps the worker's logged-in connection and hands it to its next worker.
      FConnections[i] = worker.FtpConnection;
      collect(worker);
      FCompleted += worker.ChunkBytes();
      slot.reset();
    }
    if (!slot && more) {
      std::unique_ptr<TTransferWorker> worker = next();
      if (!worker) {
        more = false;
        continue;
      }
      worker->FtpConnection = FConnections[i];
      slot = std::make_unique<TWorkerThread>(std::move(worker), [this] { WorkerEnded(); });
      // Starts at most one chunk per pass; true keeps Run sweeping.
      if (FOneNewChunkPerSweep) return true;
    }
  }
  return more;
}

void RunCoordinator(TTransferState& state, TTransferManagerState direction, const char* name,
                    std::shared_ptr<ILogger>& log, const char* doneFormat,
                    const std::function<void()>& main, const std::function<void()>& finished) {
  TimeCounter->ResetAll();
  log = CreateLogger(name);
  std::exception_ptr error;
  try {
    // Cancel ends whatever the coordinator waits for: a post, a fetch, a connection.
    const TAbortScope cancel(state.FCanceled);
    state.FTransferredBytes = 0;  // first, so that the new state never shows the old count
    state.FState = direction;
    TTimePart part;
    TimeCounter->Start(tgAll, part);
    main();
    TimeCounter->Stop(part);
    // Plus one, so that a run under a millisecond never divides by zero.
    const int64_t t = static_cast<int64_t>(TimeCounter->GetTime(tgAll)) + 1;
    const int64_t total = state.FTotalBytes;
    log->Print(doneFormat, total, t, static_cast<double>(total) / static_cast<double>(t));
    finished();
  } catch (...) {
    error = std::current_exception();
  }
  // Set on success and on error alike, before the handler runs.
  state.FState = tmsIdle;
  if (error) HandleApplicationException(error);
}

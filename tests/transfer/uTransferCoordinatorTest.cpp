// The slot sweep that both coordinators share, with workers that move nothing.
#include "transfer/uTransferCoordinator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/uExceptions.h"
#include "core/uReg.h"
#include "support/TestApp.h"

namespace {
using namespace std::chrono_literals;

// What the test learns about every try, kept outside the workers so that it outlives them.
struct TTrace {
  std::atomic<int> Started{0};
  std::atomic<int> Running{0};
  std::atomic<int> MaxRunning{0};
  std::atomic<int> Ended{0};
};

// Sleeps for its time, or until told to stop, then fails its first Failures tries.
class TTestWorker : public TTransferWorker {
 public:
  TTestWorker(TTrace& trace, std::chrono::milliseconds time, int failures, int64_t size)
      : FTrace(trace), FTime(time), FFailures(failures), FSize(size) {}
  [[nodiscard]] int64_t RunningBytes() const override { return 0; }
  [[nodiscard]] int64_t ChunkBytes() override { return FSize; }
  std::vector<char> Payload = std::vector<char>(4096, 'x');  // dies with the worker

 protected:
  void Execute() override {
    ++FTrace.Started;
    const int running = ++FTrace.Running;
    for (int seen = FTrace.MaxRunning; running > seen;)
      FTrace.MaxRunning.compare_exchange_weak(seen, running);
    const auto end = std::chrono::steady_clock::now() + FTime;
    const TProgressProc progress = ProgressCallback();
    try {
      while (std::chrono::steady_clock::now() < end) {
        progress(0, 0);  // raises EAbort once the worker is told to stop
        std::this_thread::sleep_for(1ms);
      }
    } catch (...) {
      std::fill(Payload.begin(), Payload.end(), 'y');  // still ours while we run
      --FTrace.Running;
      ++FTrace.Ended;
      throw;
    }
    std::fill(Payload.begin(), Payload.end(), 'y');
    --FTrace.Running;
    ++FTrace.Ended;
    if (Attempt <= FFailures) throw EFtpError("426 Connection closed; transfer aborted.");
  }

 private:
  TTrace& FTrace;
  std::chrono::milliseconds FTime;
  int FFailures;
  int64_t FSize;
};

class ChunkSlotsTest : public ::testing::Test {
 protected:
  // Hands out Count chunks of the given time and failures.
  TChunkSlots::TNextProc Chunks(int count, std::chrono::milliseconds time, int failures = 0) {
    return [this, count, time, failures]() -> std::unique_ptr<TTransferWorker> {
      if (Handed >= count) return nullptr;
      auto worker = std::make_unique<TTestWorker>(Trace, time, failures, 100);
      worker->ChunkName = "CHUNK" + std::to_string(Handed++);
      return worker;
    };
  }
  TTestApp App;
  TTransferState State{*TransferManager};
  std::shared_ptr<ILogger> Log = CreateLogger("TZVUploader");
  TTrace Trace;
  int Handed = 0;
};

TEST_F(ChunkSlotsTest, RunsEveryChunkInItsSlotsAndCountsThem) {
  std::vector<std::string> collected;
  TChunkSlots slots(State, *Log, 3, false);
  EXPECT_TRUE(
      slots.Run(Chunks(10, 5ms), [&](TTransferWorker& w) { collected.push_back(w.ChunkName); }));
  EXPECT_EQ(collected.size(), 10u);
  EXPECT_EQ(Trace.Started, 10);
  EXPECT_LE(Trace.MaxRunning, 3);
  EXPECT_EQ(State.FTransferredBytes, 1000);  // every collected chunk counts, the last pass too
}

TEST_F(ChunkSlotsTest, AFailedChunkIsTriedThreeTimesThenFailsTheTransfer) {
  {
    TChunkSlots slots(State, *Log, 2, true);
    EXPECT_TRUE(slots.Run(Chunks(2, 1ms, 2), [](TTransferWorker&) {}));  // third try works
    EXPECT_EQ(Trace.Started, 6);
  }
  Handed = 0;
  TChunkSlots slots(State, *Log, 2, true);
  EXPECT_THROW(slots.Run(Chunks(4, 1ms, 3), [](TTransferWorker&) {}), EFtpError);
  // When the error comes out, no worker runs any more.
  EXPECT_EQ(Trace.Running, 0);
  EXPECT_EQ(Trace.Started, Trace.Ended);
  const std::string log = LoggerService->GetContent();
  EXPECT_THAT(log, ::testing::HasSubstr("trying again on a new connection (2 of 3)"));
  EXPECT_THAT(log, ::testing::HasSubstr("trying again on a new connection (3 of 3)"));
}

// Workers told to stop are waited for before anything they use is destroyed: the
// coordinator never returns, and never frees a worker, while one still runs.
TEST_F(ChunkSlotsTest, CancelStopsAndWaitsForEveryWorker) {
  std::thread canceller([this] {
    while (Trace.Started < 4) std::this_thread::sleep_for(1ms);
    State.FCanceled = true;
  });
  TChunkSlots slots(State, *Log, 4, false);
  EXPECT_FALSE(slots.Run(Chunks(100, 10s), [](TTransferWorker&) {}));
  canceller.join();
  EXPECT_EQ(Trace.Running, 0);
  EXPECT_EQ(Trace.Started, Trace.Ended);
}

TEST_F(ChunkSlotsTest, AFailingChunkSourceStillWaitsForRunningWorkers) {
  TChunkSlots slots(State, *Log, 3, false);
  int handed = 0;
  // The third chunk cannot be read while the first two are on their way.
  EXPECT_THROW(slots.Run(
                   [&]() -> std::unique_ptr<TTransferWorker> {
                     if (handed++ == 2) throw EReadError("disk gone");
                     return std::make_unique<TTestWorker>(Trace, 10s, 0, 1);
                   },
                   [](TTransferWorker&) {}),
               EReadError);
  EXPECT_EQ(Trace.Running, 0);
  EXPECT_EQ(Trace.Started, Trace.Ended);
}

}  // namespace

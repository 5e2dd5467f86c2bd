/*
 * Tests the transfer speed meter by replacing the platform tick source with a counter the test
 * sets, and the global transfer manager with a fake whose total and transferred byte counts the
 * test sets too. Each case starts the meter just below the top of the 32-bit tick range, so
 * elapsed times are measured across a wrap. At moves the counters and the clock together before
 * each reading.
 */
#include "transfer/uTransferSpeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/uReg.h"
#include "support/TestApp.h"
#include "transfer/uTransferManager.h"

namespace {

// Counters that the test sets, in the transfer manager's slot.
class TCounters : public ITransferManager {
 public:
  void StartUpload(const TUploadFileInfo&) override {}
  void StartDownload(const std::string&) override {}
  void Cancel() override {}
  TTransferManagerState GetState() override { return tmsIdle; }
  int64_t GetTotalBytes() override { return Total; }
  int64_t GetTransferred() override { return Transferred; }
  void SetOnFinishDownload(TOnFinishDownload) override {}
  void SetOnFinishUpload(TOnFinishUpload) override {}
  std::string GetFileID() override { return {}; }
  bool Running() override { return false; }
  void Shutdown() override {}
  std::atomic<int64_t> Total{0};
  std::atomic<int64_t> Transferred{0};
};

class SpeedMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The meter takes its time from this source, so Tick alone decides the elapsed time.
    App.Platform().SetTickSource([this] { return Tick.load(); });
    TransferManager = Counters;
  }
  // Sets the manager's counters and the milliseconds since Start (Elapsed - 1 ticks).
  void At(int64_t total, int64_t transferred, uint32_t elapsed) {
    Counters->Total = total;
    Counters->Transferred = transferred;
    // Example: elapsed 10001 sets Start plus 10000, which is 4096 ticks past the top and wraps to
    // 5904.
    Tick = Start + elapsed - 1;
  }
  TTestApp App;
  std::atomic<uint32_t> Tick{0};
  uint32_t Start = 0xFFFFF000u;  // the tick wraps during every case
  std::shared_ptr<TCounters> Counters = std::make_shared<TCounters>();
  TTransferSpeedMeter Meter;
};

TEST_F(SpeedMeterTest, SpeedAndTimeLeft) {
  Tick = Start;
  Meter.Start();
  At(1000, 0, 1);
  // No bytes moved yet, so the speed is zero and the time left is infinite.
  EXPECT_EQ(Meter.GetSpeedAsStr(), "0 KB/s");
  EXPECT_EQ(Meter.GetTimeRemainingAsStr(), "\u221E");

  // 1536000 bytes over about three seconds reads as 512 KB/s.
  At(0, 1536000, 3001);
  EXPECT_EQ(Meter.GetSpeedAsStr(), "512 KB/s");
  At(10000000, 1000000, 10001);
  EXPECT_EQ(Meter.GetSpeedAsStr(), "100 KB/s");
  EXPECT_EQ(Meter.GetTimeRemainingAsStr(), "1 minute(s) left");  // 90009 ms

  struct {
    int64_t Total;
    const char* Text;
  } estimates[] = {// transferred 1000 after 1000 ms: the estimate is Total - 1000 ms
                   {60999, "Less than a minute"},
                   {61000, "1 minute(s) left"},
                   {120999, "1 minute(s) left"},
                   {240000, "3 minute(s) left"},
                   {500, "Less than a minute"}};
  // Every row keeps 1000 bytes after 1000 ms, so only Total moves the estimate across minute
  // boundaries. The last Total is below the bytes already sent and still reads less than a minute.
  for (const auto& e : estimates) {
    At(e.Total, 1000, 1000);
    EXPECT_EQ(Meter.GetTimeRemainingAsStr(), e.Text) << e.Total;
  }
}

}  // namespace

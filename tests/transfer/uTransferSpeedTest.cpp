#include "transfer/uTransferSpeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/uReg.h"
#include "support/TestApp.h"
#include "transfer/uZVTransferManager.h"

namespace {

class SpeedMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App.Platform().SetTickSource([this] { return Tick.load(); });
  }
  // Sets the manager's counters and the milliseconds since Start (Elapsed - 1 ticks).
  void At(int64_t total, int64_t transferred, uint32_t elapsed) {
    Manager.FTotalBytes = total;
    Manager.FTransferredBytes = transferred;
    Tick = Start + elapsed - 1;
  }
  TTestApp App;
  std::atomic<uint32_t> Tick{0};
  uint32_t Start = 0xFFFFF000u;  // the tick wraps during every case
  TZVTransferManager& Manager = static_cast<TZVTransferManager&>(*TransferManager);
  TTransferSpeedMeter Meter;
};

TEST_F(SpeedMeterTest, SpeedAndTimeLeft) {
  Tick = Start;
  Meter.Start();
  At(1000, 0, 1);
  EXPECT_EQ(Meter.GetSpeedAsStr(), "0 Kb/sec");
  EXPECT_EQ(Meter.GetTimeRemainingAsStr(), "\u221E");

  At(0, 1536000, 3001);
  EXPECT_EQ(Meter.GetSpeedAsStr(), "512 Kb/sec");
  At(10000000, 1000000, 10001);
  EXPECT_EQ(Meter.GetSpeedAsStr(), "100 Kb/sec");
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
  for (const auto& e : estimates) {
    At(e.Total, 1000, 1000);
    EXPECT_EQ(Meter.GetTimeRemainingAsStr(), e.Text) << e.Total;
  }
}

TEST(TransferManagerTest, StartsIdleAndClearsCancelOnStart) {
  TTestApp app;
  auto& manager = static_cast<TZVTransferManager&>(*TransferManager);
  EXPECT_EQ(manager.GetState(), tmsIdle);
  EXPECT_EQ(manager.GetTotalBytes(), 0);
  EXPECT_EQ(manager.GetTransferred(), 0);
  manager.Cancel();
  EXPECT_TRUE(manager.FCanceled);
  // A pickup that fails at once (no service there) still starts with the flag cleared.
  manager.StartDownload("NOSUCHID");
  EXPECT_FALSE(manager.FCanceled);
  while (manager.Running()) std::this_thread::yield();
  EXPECT_EQ(manager.GetState(), tmsIdle);
  EXPECT_EQ(app.Platform().HandledErrors().size(), 1u);
}

}  // namespace

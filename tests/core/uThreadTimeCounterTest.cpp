/*
 * Tests the per-group time counter against a tick that the fixture controls through an atomic
 * value. Start records a group and a start tick in a TTimePart, Stop adds the ticks since then to
 * that group, and GetTime reads the group's total.
 */
#include "core/uThreadTimeCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/uReg.h"
#include "support/TestApp.h"

namespace {

class TimeCounterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This runs after App is built, so every Start and Stop below reads Tick instead of a clock.
    App.Platform().SetTickSource([this] { return Tick.load(); });
  }
  TTestApp App;
  std::atomic<uint32_t> Tick{1000};
  ITimeCounter& Counter = *TimeCounter;
};

TEST_F(TimeCounterTest, AddsPerGroupAndResets) {
  EXPECT_EQ(Counter.GetTime(tgNetwork), 0u);
  TTimePart encrypting, network;
  Counter.Start(tgEncrypting, encrypting);
  Counter.Start(tgNetwork, network);
  Tick += 30;
  Counter.Stop(encrypting);
  Tick += 20;
  Counter.Stop(network);
  EXPECT_EQ(Counter.GetTime(tgEncrypting), 30u);
  EXPECT_EQ(Counter.GetTime(tgNetwork), 50u);
  EXPECT_EQ(Counter.GetTime(tgCompressing), 0u);
  Counter.Stop(network);  // a second stop counts again
  // The part keeps its start tick of 1000, so at 1050 the second stop adds another 50: 50 + 50 =
  // 100.
  EXPECT_EQ(Counter.GetTime(tgNetwork), 100u);
  Counter.ResetAll();
  EXPECT_EQ(Counter.GetTime(tgNetwork), 0u);
  EXPECT_EQ(Counter.GetTime(tgEncrypting), 0u);
}

TEST_F(TimeCounterTest, SectionAcrossTheTickWrapAddsItsTrueDuration) {
  Tick = 0xFFFFFFF0u;
  TTimePart part;
  Counter.Start(tgAll, part);
  // Unsigned 32-bit subtraction wraps: 0x10 - 0xFFFFFFF0 = 0x20, which is 16 ticks before the wrap
  // and 16 after it.
  Tick = 0x10;
  Counter.Stop(part);
  EXPECT_EQ(Counter.GetTime(tgAll), 0x20u);
}

TEST_F(TimeCounterTest, OverlappingSectionsOfThreadsAddUp) {
  TTimePart whole;
  Counter.Start(tgAll, whole);
  std::atomic<int> started{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i)
    workers.emplace_back([&] {
      TTimePart part;
      Counter.Start(tgNetwork, part);
      ++started;
      while (!release) std::this_thread::yield();
      Counter.Stop(part);
    });
  while (started < 2) std::this_thread::yield();
  Tick += 100;
  release = true;
  for (auto& w : workers) w.join();
  Counter.Stop(whole);
  // Both threads span the same 100 ticks, so tgNetwork sums to 200, while the enclosing tgAll
  // section counts its 100 once.
  EXPECT_EQ(Counter.GetTime(tgNetwork), 200u);
  EXPECT_EQ(Counter.GetTime(tgAll), 100u);
}

}  // namespace

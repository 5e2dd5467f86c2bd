#pragma once
// Milliseconds spent per kind of work, added up across threads.

#include <cstdint>
#include <map>
#include <mutex>

// One timed section; lives in the caller's locals.
struct TTimePart {
  uint32_t GroupID = 0;
  uint32_t StartTime = 0;
};

// The groups of work that are timed.
constexpr uint32_t tgCompressing = 1;
constexpr uint32_t tgNetwork = 2;
constexpr uint32_t tgDiskIO = 3;
constexpr uint32_t tgEncrypting = 5;
constexpr uint32_t tgAll = 6;

class ITimeCounter {
 public:
  virtual ~ITimeCounter() = default;
  virtual void Start(uint32_t groupID, TTimePart& part) = 0;
  // Adds the time since Part's start to its group; stopping twice counts twice.
  virtual void Stop(const TTimePart& part) = 0;
  virtual void ResetAll() = 0;
  [[nodiscard]] virtual uint32_t GetTime(uint32_t groupID) = 0;
};

// All arithmetic is modulo 2^32, like the tick it reads, so a wrap between Start and
// Stop still adds the true duration.
// Any thread: the coordinator and its workers time their sections side by side.
class TThreadTimeCounter : public ITimeCounter {
 public:
  void Start(uint32_t groupID, TTimePart& part) override;
  void Stop(const TTimePart& part) override;
  void ResetAll() override;
  [[nodiscard]] uint32_t GetTime(uint32_t groupID) override;

 private:
  std::map<uint32_t, uint32_t> Times;
  std::mutex Lock;
};

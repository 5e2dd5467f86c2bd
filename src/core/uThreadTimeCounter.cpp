/*
 * Adds up elapsed ticks per group under one mutex. Start touches only the caller's part, so it
 * needs no lock.
 */
#include "core/uThreadTimeCounter.h"

#include "core/uPlatform.h"

void TThreadTimeCounter::Start(uint32_t groupID, TTimePart& part) {
  part.GroupID = groupID;
  part.StartTime = Platform().GetTickCount();
}

void TThreadTimeCounter::Stop(const TTimePart& part) {
  std::lock_guard lock(Lock);
  const uint32_t now = Platform().GetTickCount();
  // Unsigned subtraction gives the true span across a wrap. Example: a start of 0xFFFFFFF0 and a
  // now of 0x10 add 0x20.
  Times[part.GroupID] += now - part.StartTime;
}

void TThreadTimeCounter::ResetAll() {
  std::lock_guard lock(Lock);
  Times.clear();
}

uint32_t TThreadTimeCounter::GetTime(uint32_t groupID) {
  std::lock_guard lock(Lock);
  const auto found = Times.find(groupID);
  return found == Times.end() ? 0 : found->second;
}

#pragma once
// The average speed of the running transfer and the time it has left, as short texts.

#include <cstdint>
#include <string>

class TTransferSpeedMeter {
 public:
  // Counts the transfer's time from now.
  void Start();
  // "%.f KB/s": bytes per millisecond since Start, that is kilobytes a second.
  [[nodiscard]] std::string GetSpeedAsStr();
  // "∞" before any byte moved, "N minute(s) left", or "Less than a minute".
  [[nodiscard]] std::string GetTimeRemainingAsStr();

 private:
  [[nodiscard]] uint32_t Elapsed();
  uint32_t StartTime = 0;
};

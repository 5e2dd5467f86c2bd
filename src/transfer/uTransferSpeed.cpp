#include "transfer/uTransferSpeed.h"

#include <cmath>

#include "core/uFormat.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "transfer/uTransferManager.h"

void TTransferSpeedMeter::Start() {
  StartTime = Platform().GetTickCount();
}

// Milliseconds since Start, plus one so that it is never 0; a wrap of the tick is harmless.
uint32_t TTransferSpeedMeter::Elapsed() {
  return Platform().GetTickCount() - StartTime + 1;
}

std::string TTransferSpeedMeter::GetSpeedAsStr() {
  const double speed = static_cast<double>(TransferManager->GetTransferred()) / Elapsed();
  return Format("%.f KB/s", speed);  // bytes per millisecond: kilobytes a second
}

std::string TTransferSpeedMeter::GetTimeRemainingAsStr() {
  const int64_t transferred = TransferManager->GetTransferred();
  if (transferred == 0) return "\u221E";
  const int64_t elapsed = Elapsed();
  const int64_t product = TransferManager->GetTotalBytes() * elapsed;
  const auto remaining = static_cast<int64_t>(
      std::nearbyint(static_cast<double>(product) / static_cast<double>(transferred) - elapsed));
  const int64_t seconds = remaining / 1000;
  if (seconds >= 60) return std::to_string(seconds / 60) + " minute(s) left";
  return "Less than a minute";
}

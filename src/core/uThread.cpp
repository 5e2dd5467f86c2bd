/*
 * Starts a function on a fresh thread after joining any earlier one, and marks the run finished
 * when the function returns.
 */
#include "core/uThread.h"

void TThread::Start(std::function<void()> proc) {
  Join();
  FFinished = false;
  FThread = std::thread([this, proc = std::move(proc)] {
    proc();
    FFinished = true;
  });
}

void TThread::Join() {
  if (FThread.joinable()) FThread.join();
}

#pragma once
// The one owner of a thread, used wherever the program starts one: it runs a function on
// a new thread and joins that thread in its own destructor. An object whose thread uses
// its members declares its TThread last, so the thread has ended before any member it
// uses is destroyed.

#include <atomic>
#include <functional>
#include <thread>

class TThread {
 public:
  TThread() = default;
  explicit TThread(std::function<void()> proc) { Start(std::move(proc)); }
  ~TThread() { Join(); }
  // The running thread refers to this object: it must not move.
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Runs Proc on a new thread; an earlier run is waited for first.
  void Start(std::function<void()> proc);
  // Proc has returned; Join then makes everything it wrote visible.
  [[nodiscard]] bool Finished() const { return FFinished; }
  // Waits until Proc has returned; at once when nothing runs. Never called on the thread
  // itself.
  void Join();
  [[nodiscard]] bool Running() const { return FThread.joinable() && !FFinished; }

 private:
  std::atomic<bool> FFinished{true};
  std::thread FThread;
};

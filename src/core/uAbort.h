#pragma once
// The stop order of the operation that runs on this thread. Code that waits on the
// network asks it every few milliseconds, so that a cancelled transfer or a program that
// ends never waits for a server that has gone silent.

#include <atomic>

// While it lives, the current thread's operation is to stop once Flag is true. Scopes
// nest: the innermost one alone counts, and the one before it counts again when it ends.
// A scope belongs to the thread that opened it; Flag may be set from any thread and must
// outlive the scope.
class TAbortScope {
 public:
  explicit TAbortScope(const std::atomic<bool>& flag);
  ~TAbortScope();
  TAbortScope(const TAbortScope&) = delete;
  TAbortScope& operator=(const TAbortScope&) = delete;

 private:
  const std::atomic<bool>* FOuter;  // the scope that counted before this one, if any
};

// The innermost scope of this thread has been told to stop; false without a scope.
[[nodiscard]] bool AbortRequested();

// Raises EAbort when AbortRequested.
void CheckAbort();

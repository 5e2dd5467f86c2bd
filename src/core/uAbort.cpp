/*
 * Each thread holds a pointer to its innermost flag. A scope saves the previous pointer and
 * restores it on destruction, so scopes must end in reverse order.
 */
#include "core/uAbort.h"

#include "core/uExceptions.h"

namespace {
thread_local const std::atomic<bool>* CurrentFlag = nullptr;
}  // namespace

TAbortScope::TAbortScope(const std::atomic<bool>& flag) : FOuter(CurrentFlag) {
  CurrentFlag = &flag;
}

TAbortScope::~TAbortScope() {
  CurrentFlag = FOuter;
}

bool AbortRequested() {
  return CurrentFlag != nullptr && CurrentFlag->load();
}

void CheckAbort() {
  if (AbortRequested()) throw EAbort();
}

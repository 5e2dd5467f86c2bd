#pragma once
// The account's credits and sign-up date, fetched in the background for the settings
// window, which polls the fields.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/uThread.h"
#include "webservice/uCommon.h"

// Runs one operation on a thread of its own.
class TBackgroundOperationThread {
 public:
  using TThreadEvent = std::function<void()>;
  explicit TBackgroundOperationThread(TThreadEvent proc);
  ~TBackgroundOperationThread();  // waits for the operation
  [[nodiscard]] bool Finished() const { return FThread.Finished(); }

 private:
  TThreadEvent FProc;
  TThread FThread;  // last: joined before FProc is destroyed
};

// StartRefresh on the window thread; the field copies from any thread.
class TUserInfoService {
 public:
  TUserInfoService() = default;
  ~TUserInfoService();  // waits for refreshes still running
  TUserInfoService(const TUserInfoService&) = delete;
  TUserInfoService& operator=(const TUserInfoService&) = delete;

  // Starts a refresh on its own thread and returns at once.
  void StartRefresh();
  // Asks the service for the stored account's information on this thread. A failure
  // is kept in LastError, never raised.
  void SyncRefresh();

  // Copies of the fields, safe from any thread.
  [[nodiscard]] bool Ready() const;
  [[nodiscard]] TZVAccountInfo Account() const;
  [[nodiscard]] std::string LastError() const;
  [[nodiscard]] bool Loading() const;

 private:
  mutable std::mutex FLock;
  bool FReady = false;
  TZVAccountInfo FAccount;
  std::string FLastError;
  bool FLoading = false;
  std::mutex FThreadsLock;
  std::vector<std::unique_ptr<TBackgroundOperationThread>> FThreads;
};

/*
 * Runs account-information refreshes on background threads and keeps their results behind one
 * mutex for readers that poll. StartRefresh starts a TBackgroundOperationThread whose operation is
 * SyncRefresh. SyncRefresh fetches the account through WebService and writes FReady, FAccount,
 * FLastError and FLoading under FLock, and the getters copy those fields under the same lock.
 * FThreadsLock guards the thread list separately from FLock.
 */
#include "webservice/uUserInfo.h"

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "webservice/uWebService.h"

TBackgroundOperationThread::TBackgroundOperationThread(TThreadEvent proc)
    : FProc(std::move(proc)), FThread([this] { FProc(); }) {}

TBackgroundOperationThread::~TBackgroundOperationThread() = default;

TUserInfoService::~TUserInfoService() {
  std::lock_guard lock(FThreadsLock);
  FThreads.clear();
}

void TUserInfoService::StartRefresh() {
  std::lock_guard lock(FThreadsLock);
  // Threads that have finished are dropped before each new one is added, so the list does not grow
  // with every refresh.
  std::erase_if(FThreads, [](const auto& thread) { return thread->Finished(); });
  FThreads.push_back(std::make_unique<TBackgroundOperationThread>([this] { SyncRefresh(); }));
}

void TUserInfoService::SyncRefresh() {
  {
    std::lock_guard lock(FLock);
    // Ready reads false for the whole refresh. After a failure it stays false, and FAccount keeps
    // the previous account.
    FReady = false;
    FLoading = true;
  }
  const std::string password = AppSettings->GetString("Password");
  const std::string userName = AppSettings->GetString("UserName");
  try {
    const TZVAccountInfo account = WebService->GetAccountInfo(userName, password);
    std::lock_guard lock(FLock);
    FAccount = account;
    FReady = true;
    FLastError.clear();
  } catch (const Exception& e) {
    // Shown by the settings window from LastError; never raised from here.
    std::lock_guard lock(FLock);
    FLastError = e.Message();
  }
  std::lock_guard lock(FLock);
  FLoading = false;
}

bool TUserInfoService::Ready() const {
  std::lock_guard lock(FLock);
  return FReady;
}

TZVAccountInfo TUserInfoService::Account() const {
  std::lock_guard lock(FLock);
  return FAccount;
}

std::string TUserInfoService::LastError() const {
  std::lock_guard lock(FLock);
  return FLastError;
}

bool TUserInfoService::Loading() const {
  std::lock_guard lock(FLock);
  return FLoading;
}

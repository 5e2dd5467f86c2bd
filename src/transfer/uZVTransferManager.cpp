#include "transfer/uZVTransferManager.h"

#include <chrono>

#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"
#include "transfer/uZVDownloader.h"
#include "transfer/uZVUploader.h"

TZVTransferManager::~TZVTransferManager() {
  Shutdown();
}

void TZVTransferManager::StartUpload(const TUploadFileInfo& info) {
  FCanceled = false;
  SetFileID("");
  Launch([this, info] { TZVUploader(*this, info).Run(); });
}

void TZVTransferManager::StartDownload(const std::string& fileID) {
  FCanceled = false;
  Launch([this, fileID] { TZVDownloader(*this, fileID).Run(); });
}

void TZVTransferManager::Launch(std::function<void()> run) {
  std::lock_guard lock(FLock);
  std::erase_if(FCoordinators, [](TCoordinator& c) {
    if (!*c.Done) return false;
    c.Thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  FCoordinators.push_back({std::thread([run = std::move(run), done] {
                             run();
                             *done = true;
                           }),
                           done});
}

bool TZVTransferManager::Running() {
  std::lock_guard lock(FLock);
  for (const auto& c : FCoordinators)
    if (!*c.Done) return true;
  return false;
}

void TZVTransferManager::Shutdown() {
  Cancel();
  // A coordinator may be waiting for an answer that nobody will give any more.
  Platform().AbortQuestions();
  std::vector<TCoordinator> coordinators;
  {
    std::lock_guard lock(FLock);
    coordinators.swap(FCoordinators);
  }
  for (auto& c : coordinators) c.Thread.join();
}

void TZVTransferManager::SetOnFinishDownload(TOnFinishDownload value) {
  std::lock_guard lock(FLock);
  FOnFinishDownload = std::move(value);
}

void TZVTransferManager::SetOnFinishUpload(TOnFinishUpload value) {
  std::lock_guard lock(FLock);
  FOnFinishUpload = std::move(value);
}

TOnFinishUpload TZVTransferManager::OnFinishUpload() {
  std::lock_guard lock(FLock);
  return FOnFinishUpload;
}

TOnFinishDownload TZVTransferManager::OnFinishDownload() {
  std::lock_guard lock(FLock);
  return FOnFinishDownload;
}

std::string TZVTransferManager::GetFileID() {
  std::lock_guard lock(FLock);
  return FFileID;
}

void TZVTransferManager::SetFileID(std::string fileID) {
  std::lock_guard lock(FLock);
  FFileID = std::move(fileID);
}

void RunCoordinator(TZVTransferManager& tm, TTransferManagerState state, const char* name,
                    std::shared_ptr<ILogger>& log, const char* doneFormat,
                    const std::function<void()>& main, const std::function<void()>& finished) {
  TimeCounter->ResetAll();
  log = CreateLogger(name);
  std::exception_ptr error;
  try {
    tm.FState = state;
    tm.FTransferredBytes = 0;
    TTimePart part;
    TimeCounter->Start(tgAll, part);
    main();
    TimeCounter->Stop(part);
    const int64_t t = static_cast<int64_t>(TimeCounter->GetTime(tgAll)) + 1;
    const int64_t total = tm.FTotalBytes;
    log->Print(doneFormat, total, t, static_cast<double>(total) / static_cast<double>(t));
    finished();
  } catch (...) {
    error = std::current_exception();
  }
  tm.FState = tmsIdle;
  if (error) HandleApplicationException(error);
}

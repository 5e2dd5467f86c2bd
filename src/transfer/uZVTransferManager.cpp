/*
 * Starts each upload or download on a coordinator thread of its own through Launch, which drops
 * ended threads from the list under FLock. The coordinators report through FShared, which the
 * getters read. Shutdown stops and joins them all.
 */
#include "transfer/uZVTransferManager.h"

#include "core/uPlatform.h"
#include "transfer/uZVDownloader.h"
#include "transfer/uZVUploader.h"

TZVTransferManager::~TZVTransferManager() {
  Shutdown();
}

void TZVTransferManager::StartUpload(const TUploadFileInfo& info) {
  // Cleared before the thread starts, so a cancel left from an earlier transfer does not end this
  // one at once.
  FShared.FCanceled = false;
  FShared.SetFileID("");
  Launch([this, info] { TZVUploader(FShared, info).Run(); });
}

void TZVTransferManager::StartDownload(const std::string& fileID) {
  FShared.FCanceled = false;
  Launch([this, fileID] { TZVDownloader(FShared, fileID).Run(); });
}

void TZVTransferManager::Launch(std::function<void()> run) {
  std::lock_guard lock(FLock);
  // Ended threads are destroyed here, so the list does not grow with every transfer.
  std::erase_if(FCoordinators, [](const auto& thread) { return thread->Finished(); });
  FCoordinators.push_back(std::make_unique<TThread>(std::move(run)));
}

bool TZVTransferManager::Running() {
  std::lock_guard lock(FLock);
  for (const auto& thread : FCoordinators)
    if (!thread->Finished()) return true;
  return false;
}

void TZVTransferManager::Shutdown() {
  FShared.FStopping = true;
  Cancel();
  // A coordinator may be waiting for an answer that nobody will give any more.
  Platform().AbortQuestions();
  std::vector<std::unique_ptr<TThread>> coordinators;
  {
    std::lock_guard lock(FLock);
    coordinators.swap(FCoordinators);
  }
  coordinators.clear();  // joins each
}

void TZVTransferManager::SetOnFinishDownload(TOnFinishDownload value) {
  FShared.SetOnFinishDownload(std::move(value));
}

void TZVTransferManager::SetOnFinishUpload(TOnFinishUpload value) {
  FShared.SetOnFinishUpload(std::move(value));
}

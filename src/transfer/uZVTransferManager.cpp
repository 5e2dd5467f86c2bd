#include "transfer/uZVTransferManager.h"

#include <chrono>

#include "transfer/uZVDownloader.h"
#include "transfer/uZVUploader.h"

TZVTransferManager::~TZVTransferManager() { Shutdown(); }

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

/*
 * Each accessor holds FLock for the whole copy or move, so no thread sees a half-written File ID
 * or callback. Getters return copies, so a callback runs outside the lock.
 */
#include "transfer/uTransferState.h"

void TTransferState::SetFileID(std::string fileID) {
  std::lock_guard lock(FLock);
  FFileID = std::move(fileID);
}

std::string TTransferState::GetFileID() {
  std::lock_guard lock(FLock);
  return FFileID;
}

void TTransferState::SetOnFinishUpload(TOnFinishUpload value) {
  std::lock_guard lock(FLock);
  FOnFinishUpload = std::move(value);
}

void TTransferState::SetOnFinishDownload(TOnFinishDownload value) {
  std::lock_guard lock(FLock);
  FOnFinishDownload = std::move(value);
}

TOnFinishUpload TTransferState::OnFinishUpload() {
  std::lock_guard lock(FLock);
  return FOnFinishUpload;
}

TOnFinishDownload TTransferState::OnFinishDownload() {
  std::lock_guard lock(FLock);
  return FOnFinishDownload;
}

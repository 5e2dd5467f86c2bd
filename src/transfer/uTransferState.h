#pragma once
// What a transfer shares between its coordinator thread, the transfer manager and the
// window thread: the coordinator writes the state and the counters, the window thread
// reads them and sets the cancel flag. Each value is read and written whole.

#include <atomic>
#include <mutex>
#include <string>

#include "transfer/uTransferManager.h"

class TTransferState {
 public:
  explicit TTransferState(ITransferManager& sender) : Sender(sender) {}
  TTransferState(const TTransferState&) = delete;
  TTransferState& operator=(const TTransferState&) = delete;

  ITransferManager& Sender;  // the manager, as the finish callbacks receive it
  std::atomic<bool> FCanceled{false};
  // The program ends: even the notices that wind a cancelled transfer down give up.
  std::atomic<bool> FStopping{false};
  std::atomic<TTransferManagerState> FState{tmsIdle};
  std::atomic<int64_t> FTotalBytes{0};
  std::atomic<int64_t> FTransferredBytes{0};

  // Callable from any thread.
  void SetFileID(std::string fileID);
  [[nodiscard]] std::string GetFileID();
  void SetOnFinishUpload(TOnFinishUpload value);
  void SetOnFinishDownload(TOnFinishDownload value);
  [[nodiscard]] TOnFinishUpload OnFinishUpload();
  [[nodiscard]] TOnFinishDownload OnFinishDownload();

 private:
  std::mutex FLock;  // guards the File ID and the callbacks
  std::string FFileID;
  TOnFinishUpload FOnFinishUpload;
  TOnFinishDownload FOnFinishDownload;
};

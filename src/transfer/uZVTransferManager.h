#pragma once
// The transfer manager: starts one coordinator thread per transfer and keeps the state
// that the coordinators share with the window thread. All methods are called from the
// window thread (or, for the command line, its main thread).

#include <memory>
#include <mutex>
#include <vector>

#include "core/uThread.h"
#include "transfer/uTransferManager.h"
#include "transfer/uTransferState.h"

class TZVTransferManager : public ITransferManager {
 public:
  TZVTransferManager() = default;
  ~TZVTransferManager() override;
  TZVTransferManager(const TZVTransferManager&) = delete;
  TZVTransferManager& operator=(const TZVTransferManager&) = delete;

  void StartUpload(const TUploadFileInfo& info) override;
  void StartDownload(const std::string& fileID) override;
  void Cancel() override { FShared.FCanceled = true; }
  [[nodiscard]] TTransferManagerState GetState() override { return FShared.FState; }
  [[nodiscard]] int64_t GetTotalBytes() override { return FShared.FTotalBytes; }
  [[nodiscard]] int64_t GetTransferred() override { return FShared.FTransferredBytes; }
  void SetOnFinishDownload(TOnFinishDownload value) override;
  void SetOnFinishUpload(TOnFinishUpload value) override;
  [[nodiscard]] std::string GetFileID() override { return FShared.GetFileID(); }
  [[nodiscard]] bool Running() override;
  void Shutdown() override;

 private:
  // Runs one coordinator on a thread of its own; forgets those that have ended.
  void Launch(std::function<void()> run);

  TTransferState FShared{*this};
  std::mutex FLock;  // guards the coordinator list
  // Declared last: every coordinator is joined before the state it uses goes.
  std::vector<std::unique_ptr<TThread>> FCoordinators;
};

#pragma once
// The transfer manager: starts one coordinator thread per transfer and holds the state,
// the byte counters and the cancel flag that the coordinators write and read.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/uLogger.h"
#include "transfer/uTransferManager.h"

class TZVTransferManager : public ITransferManager {
 public:
  ~TZVTransferManager() override;

  void StartUpload(const TUploadFileInfo& info) override;
  void StartDownload(const std::string& fileID) override;
  void Cancel() override { FCanceled = true; }
  [[nodiscard]] TTransferManagerState GetState() override { return FState; }
  [[nodiscard]] int64_t GetTotalBytes() override { return FTotalBytes; }
  [[nodiscard]] int64_t GetTransferred() override { return FTransferredBytes; }
  void SetOnFinishDownload(TOnFinishDownload value) override;
  void SetOnFinishUpload(TOnFinishUpload value) override;
  [[nodiscard]] std::string GetFileID() override;
  [[nodiscard]] bool Running() override;
  void Shutdown() override;

  // Written by the coordinators.
  std::atomic<bool> FCanceled{false};
  std::atomic<TTransferManagerState> FState{tmsIdle};
  std::atomic<int64_t> FTotalBytes{0};
  std::atomic<int64_t> FTransferredBytes{0};
  void SetFileID(std::string fileID);
  [[nodiscard]] TOnFinishUpload OnFinishUpload();
  [[nodiscard]] TOnFinishDownload OnFinishDownload();

 private:
  struct TCoordinator {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  // Runs one coordinator on a thread of its own; forgets those that have ended.
  void Launch(std::function<void()> run);

  std::mutex FLock;  // guards the callbacks, the File ID and the coordinator list
  TOnFinishDownload FOnFinishDownload;
  TOnFinishUpload FOnFinishUpload;
  std::string FFileID;
  std::vector<TCoordinator> FCoordinators;
};

// The frame of a coordinator's run: the time counters reset, the state set, Main timed as
// a whole, the "Done." line, Finished (the finish callback), then idle again; an error
// goes to the application's handler once the manager is idle.
void RunCoordinator(TZVTransferManager& tm, TTransferManagerState state, const char* name,
                    std::shared_ptr<ILogger>& log, const char* doneFormat,
                    const std::function<void()>& main, const std::function<void()>& finished);

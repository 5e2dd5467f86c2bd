#pragma once
// The one entry point for moving files.

#include <cstdint>
#include <functional>
#include <string>

#include "core/uTransferRecords.h"

enum TTransferManagerState { tmsUploading, tmsDwnoading, tmsIdle };

class ITransferManager;
// Called on the coordinator's thread after a transfer that ended well.
using TOnFinishUpload = std::function<void(ITransferManager& sender, const TUploadFileInfo& info)>;
using TOnFinishDownload =
    std::function<void(ITransferManager& sender, const std::string& fileName)>;

class ITransferManager {
 public:
  virtual ~ITransferManager() = default;
  // Start a coordinator and return at once; only while the state is idle.
  virtual void StartUpload(const TUploadFileInfo& info) = 0;
  virtual void StartDownload(const std::string& fileID) = 0;
  virtual void Cancel() = 0;
  [[nodiscard]] virtual TTransferManagerState GetState() = 0;
  [[nodiscard]] virtual int64_t GetTotalBytes() = 0;
  [[nodiscard]] virtual int64_t GetTransferred() = 0;
  virtual void SetOnFinishDownload(TOnFinishDownload value) = 0;
  virtual void SetOnFinishUpload(TOnFinishUpload value) = 0;
  // The File ID of the running or last upload; empty until its upload slot is known.
  [[nodiscard]] virtual std::string GetFileID() = 0;
  // True from a start until its coordinator thread, and its workers, have ended.
  [[nodiscard]] virtual bool Running() = 0;
  // Cancels what runs and waits for it to end: for the program's exit.
  virtual void Shutdown() = 0;
};

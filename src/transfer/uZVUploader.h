#pragma once
// Sending one file: the coordinator asks the service for an FTP account, cuts the file
// into chunks for its worker slots, keeps the manager's counters, and at the end stores
// the info file and tells the service.

#include <memory>
#include <vector>

#include "core/uLogger.h"
#include "core/uStreams.h"
#include "transfer/uInfoFile.h"
#include "transfer/uTransferWorker.h"
#include "transfer/uZVTransferManager.h"

// Encodes one chunk and stores it.
class TUploader : public TTransferWorker {
 public:
  TMemoryStream Chunk;                  // the raw bytes, copied from the file by the coordinator
  TMemoryStream EncodedChunk;           // as stored
  std::atomic<int64_t> EncodeDelta{0};  // encoded size minus raw size, once encoded

 protected:
  void Execute() override;
};

class TZVUploader {
 public:
  TZVUploader(TZVTransferManager& tm, TUploadFileInfo fileInfo)
      : TM(tm), FileInfo(std::move(fileInfo)) {}
  // The coordinator's whole run, on the calling thread; errors go to the application's
  // handler.
  void Run();

 private:
  using TWorkers = std::vector<std::unique_ptr<TUploader>>;
  using TConnections = std::vector<std::shared_ptr<IFtpConnection>>;

  void Main();
  // Cuts and sends the chunks; false when the user cancelled.
  bool SendChunks(TStream& source, TZVInfoFile& infoFile, const TFTPAccountInfo& account,
                  const std::shared_ptr<IChunkProcerssor>& processor, int64_t chunkSize,
                  TConnections& connections);
  void UploadInfoFile(const TZVInfoFile& infoFile, IFtpConnection& connection);
  void StopWorkers();

  std::shared_ptr<ILogger> Log;
  TZVTransferManager& TM;
  TUploadFileInfo FileInfo;
  TWorkers FWorkers;         // the worker slots
  TWorkers FStoppedWorkers;  // told to stop; waited for when the coordinator ends
};

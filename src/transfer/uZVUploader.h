#pragma once
// Sending one file: the coordinator asks the service for an FTP account, cuts the file
// into chunks for its worker slots, keeps the manager's counters, and at the end stores
// the info file and tells the service.

#include <memory>

#include "core/uLogger.h"
#include "core/uStreams.h"
#include "transfer/uInfoFile.h"
#include "transfer/uTransferCoordinator.h"

// Encodes one chunk and stores it.
class TUploader : public TTransferWorker {
 public:
  TMemoryStream Chunk;                  // the raw bytes, copied from the file by the coordinator
  TMemoryStream EncodedChunk;           // as stored
  std::atomic<int64_t> EncodedSize{0};  // the stored size, once encoded
  std::atomic<int64_t> RawSize{0};      // the file's bytes in it, once encoded

  // The file's bytes that the stored bytes sent so far stand for: the share of the
  // encoded chunk sent, of the raw chunk, so that the count never runs below nothing nor
  // jumps ahead, however much larger or smaller encoding made the chunk.
  [[nodiscard]] int64_t RunningBytes() const override;
  [[nodiscard]] int64_t ChunkBytes() override { return Chunk.GetSize(); }

 protected:
  void Execute() override;
  void PrepareRetry() override { EncodedSize = 0; }
};

class TZVUploader {
 public:
  TZVUploader(TTransferState& tm, TUploadFileInfo fileInfo)
      : TM(tm), FileInfo(std::move(fileInfo)) {}
  // The coordinator's whole run, on the calling thread; errors go to the application's
  // handler.
  void Run();

 private:
  void Main();
  // Cuts and sends the chunks; false when the user cancelled.
  bool SendChunks(TChunkSlots& slots, TStream& source, TZVInfoFile& infoFile,
                  const TFTPAccountInfo& account,
                  const std::shared_ptr<IChunkProcerssor>& processor, int64_t chunkSize);
  void UploadInfoFile(const TZVInfoFile& infoFile, IFtpConnection& connection);
  // Stops the workers and withdraws the upload of FileID (empty: none was handed out).
  void Abandon(TChunkSlots& slots, const std::string& fileID);

  std::shared_ptr<ILogger> Log;
  TTransferState& TM;
  TUploadFileInfo FileInfo;
};

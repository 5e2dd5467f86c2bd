#pragma once
// Picking up one file by its File ID: the coordinator reads the info file, asks for the
// password when the chunks are encrypted, creates the destination, hands the chunks to
// its worker slots and writes each decoded chunk at its offset.

#include <memory>
#include <optional>

#include "chunks/uChunkProcessor.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uStreams.h"
#include "transfer/uInfoFile.h"
#include "transfer/uPartFile.h"
#include "transfer/uTransferCoordinator.h"

// A chunk fetched whole, in the layout of encrypted data, that does not decode: the key made
// from the password is most likely not the sender's.
ZV_DECLARE_EXCEPTION(EWrongPassword, Exception);
// A chunk that does not decode, or not to its place in the file, with the right key: the
// file is damaged on the service, and no later pickup gets further.
ZV_DECLARE_EXCEPTION(EDamagedChunk, EConvertError);

// Fetches one chunk and decodes it.
class TDownloader : public TTransferWorker {
 public:
  // Where the chunk goes and how long it must be once decoded.
  void SetRange(int64_t offset, int64_t size);

  TMemoryStream Chunk;         // decoded
  TMemoryStream EncodedChunk;  // as fetched
  int64_t ChunkIndex = 0;
  int64_t ChunkOffset = 0;
  int64_t ChunkSize = 0;
  uint64_t Hash = 0;       // ChunkHash of the decoded chunk
  bool Encrypted = false;  // the processor decodes with a key made from a password

  [[nodiscard]] int64_t RunningBytes() const override { return Progress; }
  [[nodiscard]] int64_t ChunkBytes() override { return ChunkSize; }
  // The same bytes and the same key fail again.
  [[nodiscard]] bool WorthRetrying(const std::exception& e) const override {
    return dynamic_cast<const EWrongPassword*>(&e) == nullptr;
  }

 protected:
  void Execute() override;
};

class TZVDownloader {
 public:
  TZVDownloader(TTransferState& tm, std::string fileID)
      : TM(tm), DownloadFileID(std::move(fileID)) {}
  // The coordinator's whole run, on the calling thread; errors go to the application's
  // handler.
  void Run();

 private:
  void Main();
  // Fetches and reads the info file; its text, as the service stores it.
  std::string FetchInfoFile(IFtpConnection& connection, TZVInfoFile& infoFile);
  // Asks the user for the password and gives it to Processor; a refusal ends the pickup
  // silently.
  void AskPassword(IPasswordProtected& processor, const TPasswordQuestion& question);
  // Fetches and writes the chunks that the destination lacks, counting those it writes in
  // Written; false when the user cancelled.
  bool ReceiveChunks(TChunkSlots& slots, TPartFile& destination, const TZVInfoFile& infoFile,
                     const TFTPAccountInfo& account,
                     const std::shared_ptr<IChunkProcerssor>& processor, int64_t& written);
  // Makes the complete part the received file FileName. A file of that name that is there
  // now is replaced or kept as the user said (Replace), or as the user is asked now when
  // nobody was; a kept one gives the received file a numbered free name.
  void SaveReceivedFile(TPartFile& destination, std::optional<bool> replace, bool keepPrivate);

  std::shared_ptr<ILogger> Log;
  std::string FileName;  // the destination's full path
  TTransferState& TM;
  std::string DownloadFileID;
};

// The folder that received files go to: the setting "DownloadDir" with a leading "~"
// expanded, or the application folder when it is empty; with a trailing separator.
[[nodiscard]] std::string DownloadFolder();
// Creates Folder with the folders above it when missing and checks that files can be made
// in it; raises EUserError naming the folder and the reason when not.
void PrepareDownloadFolder(const std::string& folder);

// Refuses an info file whose chunks do not cover the file: offsets from 0, rising,
// inside the file size, none larger than the largest chunk size, and no chunks for an
// empty file only.
void CheckChunkLayout(const TZVInfoFile& infoFile);

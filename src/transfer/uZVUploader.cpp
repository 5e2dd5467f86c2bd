#include "transfer/uZVUploader.h"

#include <algorithm>

#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uPasswordFilter.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "transfer/uJSONInfoFileStorage.h"
#include "webservice/uWebService.h"

void TUploader::Execute() {
  const TProgressProc progress = ProgressCallback();
  Chunk.SetPosition(0);
  EncodedChunk.Clear();
  Processor->Encode(Chunk, EncodedChunk, Chunk.GetSize());
  RawSize = Chunk.GetSize();
  EncodedSize = EncodedChunk.GetSize();
  TTimePart part;
  TimeCounter->Start(tgNetwork, part);
  IFtpConnection& connection = Connection();
  EncodedChunk.SetPosition(0);
  connection.Put(ChunkName, EncodedChunk, progress);
  TimeCounter->Stop(part);
}

int64_t TUploader::RunningBytes() const {
  const int64_t encoded = EncodedSize;
  if (encoded <= 0) return 0;
  const int64_t sent = std::clamp<int64_t>(Progress, 0, encoded);
  // In floating point: a chunk's sizes multiplied could pass what 64 bits hold.
  return static_cast<int64_t>(static_cast<double>(sent) / static_cast<double>(encoded) *
                              static_cast<double>(RawSize));
}

void TZVUploader::Run() {
  RunCoordinator(
      TM, tmsUploading, "TZVUploader", Log, "Done. Uploaded %d bytes in %d ms @ %.2f Kb/sec",
      [this] { Main(); },
      [this] {
        if (const TOnFinishUpload callback = TM.OnFinishUpload()) callback(TM.Sender, FileInfo);
      });
}

void TZVUploader::Main() {
  TZVInfoFile infoFile;
  const auto processor = ChunkProcessors->GetProcessor(FileInfo.ChunkProcessorName);
  if (!processor)
    throw Exception(Format("Can't understant chunk processor \"%s\"", FileInfo.ChunkProcessorName));
  if (auto protectedProcessor = std::dynamic_pointer_cast<IPasswordProtected>(processor)) {
    RememberSecret(FileInfo.Password);  // never goes out with a bug report
    protectedProcessor->SetPassword(FileInfo.Password);
  }

  const auto threadsCount = static_cast<int32_t>(AppSettings->GetIntEx("ThreadsCount", 1, 256, 4));
  const auto chunkSize =
      static_cast<int32_t>(AppSettings->GetIntEx("ChunkSize", 1, MaxChunkSize, 1048576));
  Log->Print("START UPLOAD. Using %d threads, chunk size = %d", threadsCount, chunkSize);
  Log->Print("Chunklets processor: %s", processor->GetName());
  Log->Print("Reading file...");
  TChunkSlots slots(TM, *Log, threadsCount, true);

  RefuseWhatIsNotAFile(FileInfo.FileName);
  const auto source = OpenFileWithRetry(FileInfo.FileName, fmOpenRead);
  infoFile.SetFileName(ExtractFileName(FileInfo.FileName));
  infoFile.SetFileSize(source->GetSize());
  infoFile.SetChunkSize(chunkSize);
  infoFile.SetProcessor(processor->GetName());
  TM.FTotalBytes = source->GetSize();
  TM.FTransferredBytes = 0;
  source->SetPosition(0);

  Log->Print("Getting upload information...");
  TFTPAccountInfo account;
  try {
    {
      // A cancel lets the request finish (its time-out bounds it): the account it hands out
      // is then withdrawn with a notice, not left open on the service. Only the program's
      // end cuts it short.
      const TAbortScope stopping(TM.FStopping);
      TTimePart part;
      TimeCounter->Start(tgNetwork, part);
      WebService->GetUploadInfo(AppSettings->GetString("UserName"),
                                AppSettings->GetString("Password"), account, FileInfo);
      TimeCounter->Stop(part);
    }
    TM.SetFileID(account.FTPUser);
    if (!SendChunks(slots, *source, infoFile, account, processor, chunkSize)) throw EAbort();
    Log->Print("Uploading info-file...");
    // Slot 0 sent the first chunk; a file of no bytes has none, and so no connection yet.
    std::shared_ptr<IFtpConnection>& connection = slots.Connection(0);
    if (!connection) connection = FtpClient->Connect(account);
    UploadInfoFile(infoFile, *connection);
  } catch (const EAbort&) {
    if (TM.FCanceled) Log->Print("Upload is cancelled by user");
    Abandon(slots, account.FTPUser);
    throw;
  } catch (...) {
    Abandon(slots, account.FTPUser);
    throw;
  }
  Log->Print("Notifying we are done...");
  TTimePart part;
  TimeCounter->Start(tgNetwork, part);
  std::string complaint;
  try {
    complaint = WebService->NotifyUploadComplete(account.FTPUser, false);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    // Everything is stored, but only the service tells the recipients: the sender must know.
    throw EUserError(
        Format("The file was stored as File ID %s, but the service did not confirm "
               "it, so no recipient was told: %s",
               account.FTPUser, e.Message()));
  }
  TimeCounter->Stop(part);
  if (!complaint.empty()) {
    // The notice reached the service, which may well have told the recipients: the send
    // stands, and the sender learns that they may not have heard of it.
    const std::string warning = Format(
        "The file was sent as File ID %s, but the service reported an error on its "
        "notice, so the recipients may not have been told: %s",
        account.FTPUser, complaint);
    Log->Print(warning);
    ShowMessageBox(warning, MB_ICONWARNING | MB_OK);
  }
}

void TZVUploader::Abandon(TChunkSlots& slots, const std::string& fileID) {
  // A cancelled or failed upload stores no info file, and the service learns that it was
  // abandoned. The user's cancel does not cut this notice short; the program's end does.
  slots.StopWorkers();
  if (fileID.empty()) return;  // the service handed out no account
  const TAbortScope stopping(TM.FStopping);
  try {
    WebService->NotifyUploadComplete(fileID, true);
  } catch (const Exception& e) {
    // The upload ends with its own error, or silently when cancelled; this one is a detail.
    Log->Print("The service could not be told that the upload was abandoned: %s", e.Message());
  }
}

bool TZVUploader::SendChunks(TChunkSlots& slots, TStream& source, TZVInfoFile& infoFile,
                             const TFTPAccountInfo& account,
                             const std::shared_ptr<IChunkProcerssor>& processor,
                             int64_t chunkSize) {
  // The file is cut by the size it had when the send began, the size the info file states:
  // a file that shrinks or grows meanwhile (a log still written, a download still running)
  // would reach the recipients cut short or never fit together, so the send fails instead.
  const int64_t fileSize = infoFile.FileSize();
  const auto changed = [&] {
    return EUserError(Format("The file \"%s\" changed while it was sent: it had %d bytes, now %d",
                             FileInfo.FileName, fileSize, source.GetSize()));
  };
  auto next = [&]() -> std::unique_ptr<TTransferWorker> {
    const int64_t size = std::min(fileSize - source.GetPosition(), chunkSize);
    if (size <= 0) {
      if (source.GetSize() != fileSize) throw changed();
      return nullptr;
    }
    const std::string name = "CHUNK" + std::to_string(source.GetPosition() / chunkSize);
    TZVChunk& chunk = infoFile.AddChunk();
    chunk.SetName(name);
    chunk.SetOffset(source.GetPosition());
    Log->Print("Pushing next chunk");
    auto worker = std::make_unique<TUploader>();
    worker->FtpAccount = account;
    worker->Processor = processor;
    worker->ChunkName = name;
    TTimePart part;
    TimeCounter->Start(tgDiskIO, part);
    try {
      worker->Chunk.CopyFrom(source, size);
    } catch (const EReadError&) {
      if (source.GetSize() < fileSize) throw changed();
      throw;
    }
    TimeCounter->Stop(part);
    return worker;
  };
  return slots.Run(next, [](TTransferWorker&) {});
}

void TZVUploader::UploadInfoFile(const TZVInfoFile& infoFile, IFtpConnection& connection) {
  const std::string text = InfoFileStorage->Save(infoFile);
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  connection.Put(InfoFileName, stream, nullptr);
}

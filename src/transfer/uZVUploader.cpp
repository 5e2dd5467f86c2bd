#include "transfer/uZVUploader.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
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
  EncodeDelta = EncodedChunk.GetSize() - Chunk.GetSize();
  TTimePart part;
  TimeCounter->Start(tgNetwork, part);
  IFtpConnection& connection = Connection();
  EncodedChunk.SetPosition(0);
  connection.Put(ChunkName, EncodedChunk, progress);
  TimeCounter->Stop(part);
}

void TZVUploader::Run() {
  RunCoordinator(
      TM, tmsUploading, "TZVUploader", Log, "Done. Uploaded %d bytes in %d ms @ %.2f Kb/sec",
      [this] { Main(); },
      [this] {
        if (const TOnFinishUpload callback = TM.OnFinishUpload()) callback(TM, FileInfo);
      });
  FStoppedWorkers.clear();  // waits for workers that were told to stop
}

void TZVUploader::Main() {
  TZVInfoFile infoFile;
  const auto processor = ChunkProcessors->GetProcessor(FileInfo.ChunkProcessorName);
  if (!processor)
    throw Exception(Format("Can't understant chunk processor \"%s\"", FileInfo.ChunkProcessorName));
  if (auto protectedProcessor = std::dynamic_pointer_cast<IPasswordProtected>(processor))
    protectedProcessor->SetPassword(FileInfo.Password);

  const auto threadsCount = static_cast<int32_t>(AppSettings->GetIntEx("ThreadsCount", 1, 256, 4));
  const auto chunkSize =
      static_cast<int32_t>(AppSettings->GetIntEx("ChunkSize", 1, 52428800, 1048576));
  Log->Print("START UPLOAD. Using %d threads, chunk size = %d", threadsCount, chunkSize);
  Log->Print("Chunklets processor: %s", processor->GetName());
  Log->Print("Reading file...");
  FWorkers.resize(static_cast<size_t>(threadsCount));
  TConnections connections(static_cast<size_t>(threadsCount));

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
  {
    TTimePart part;
    TimeCounter->Start(tgNetwork, part);
    WebService->GetUploadInfo(AppSettings->GetString("UserName"),
                              AppSettings->GetString("Password"), account, FileInfo);
    TimeCounter->Stop(part);
  }
  TM.SetFileID(account.FTPUser);

  try {
    if (!SendChunks(*source, infoFile, account, processor, chunkSize, connections)) {
      Log->Print("Upload is cancelled by user");
      StopWorkers();
      WebService->NotifyUploadComplete(account.FTPUser, true);
      throw EAbort();
    }
    Log->Print("Uploading info-file...");
    // Slot 0 sent the first chunk; a file of no bytes has none, and so no connection yet.
    if (!connections[0]) connections[0] = FtpClient->Connect(account);
    UploadInfoFile(infoFile, *connections[0]);
    Log->Print("Notifying we are done...");
    TTimePart part;
    TimeCounter->Start(tgNetwork, part);
    WebService->NotifyUploadComplete(account.FTPUser, false);
    TimeCounter->Stop(part);
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    // A failed upload stores no info file, and the service learns it was abandoned.
    StopWorkers();
    try {
      WebService->NotifyUploadComplete(account.FTPUser, true);
    } catch (const Exception& e) {
      Log->Print("The service could not be told that the upload was abandoned: %s", e.Message());
    }
    throw;
  }
}

bool TZVUploader::SendChunks(TStream& source, TZVInfoFile& infoFile, const TFTPAccountInfo& account,
                             const std::shared_ptr<IChunkProcerssor>& processor, int64_t chunkSize,
                             TConnections& connections) {
  const int64_t size = source.GetSize();
  int64_t completed = 0;
  while (!TM.FCanceled) {
    for (size_t i = 0; i < FWorkers.size(); ++i) {
      const int64_t next = std::min(size - source.GetPosition(), chunkSize);
      std::unique_ptr<TUploader>& slot = FWorkers[i];
      if (slot && slot->Finished()) {
        slot->Wait();
        if (slot->Error) {
          RetryOrFail(*Log, *slot);
          // The same chunk again, on a new connection.
          auto retry = std::make_unique<TUploader>();
          retry->FtpAccount = account;
          retry->Processor = processor;
          retry->ChunkName = slot->ChunkName;
          retry->Attempt = slot->Attempt + 1;
          retry->Chunk = std::move(slot->Chunk);
          connections[i] = nullptr;
          slot = std::move(retry);
          slot->Start();
          continue;
        }
        connections[i] = slot->FtpConnection;
        completed += slot->Chunk.GetSize();
        slot.reset();
      }
      if (!slot && next > 0) {
        const std::string name = "CHUNK" + std::to_string(source.GetPosition() / chunkSize);
        TZVChunk& chunk = infoFile.AddChunk();
        chunk.SetName(name);
        chunk.SetOffset(source.GetPosition());
        Log->Print("Pushing next chunk");
        slot = std::make_unique<TUploader>();
        slot->FtpConnection = connections[i];
        slot->FtpAccount = account;
        slot->Processor = processor;
        slot->ChunkName = name;
        TTimePart part;
        TimeCounter->Start(tgDiskIO, part);
        slot->Chunk.CopyFrom(source, next);
        TimeCounter->Stop(part);
        slot->Start();
        break;  // one new chunk per sweep
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool idle =
        std::all_of(FWorkers.begin(), FWorkers.end(), [](const auto& w) { return !w; });
    if (idle && source.GetPosition() == size) return true;
    int64_t transferred = completed;
    for (const auto& worker : FWorkers)
      if (worker) transferred += worker->Progress - worker->EncodeDelta;
    TM.FTransferredBytes = transferred;
  }
  return false;
}

void TZVUploader::UploadInfoFile(const TZVInfoFile& infoFile, IFtpConnection& connection) {
  const std::string text = InfoFileStorage->Save(infoFile);
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  connection.Put(InfoFileName, stream, nullptr);
}

void TZVUploader::StopWorkers() {
  for (auto& worker : FWorkers) {
    if (!worker) continue;
    worker->Terminate();
    FStoppedWorkers.push_back(std::move(worker));
  }
}

#include "transfer/uZVDownloader.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uFormsUserInteractions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "transfer/uJSONInfoFileStorage.h"
#include "webservice/uWebService.h"

namespace {
// The most that the stored form of a chunk of Size bytes may take: zlib's worst case,
// with room for the encryption block and for other compressors.
int64_t EncodedLimit(int64_t size) {
  return size + size / 64 + 1024;
}
}  // namespace

void TDownloader::SetRange(int64_t offset, int64_t size) {
  ChunkOffset = offset;
  ChunkSize = size;
}

void TDownloader::Execute() {
  const TProgressProc progress = ProgressCallback();
  const std::string mismatch = Format("Chunk %s does not match its place in the file", ChunkName);
  TTimePart network;
  TimeCounter->Start(tgNetwork, network);
  IFtpConnection& connection = Connection();
  EncodedChunk.Clear();
  EncodedChunk.SetLimit(EncodedLimit(ChunkSize));
  try {
    connection.Get(ChunkName, EncodedChunk, progress);
  } catch (const EWriteError&) {
    throw EConvertError(mismatch);  // more data than any chunk of that size makes
  }
  TimeCounter->Stop(network);

  EncodedChunk.SetPosition(0);
  TTimePart decoding;
  TimeCounter->Start(tgCompressing, decoding);
  Chunk.Clear();
  Chunk.SetLimit(ChunkSize);  // decoding stops at the first byte too many
  try {
    Processor->Decode(EncodedChunk, Chunk, EncodedChunk.GetSize());
  } catch (const EWriteError&) {
    throw EConvertError(mismatch);
  }
  if (Chunk.GetSize() != ChunkSize) throw EConvertError(mismatch);
  TimeCounter->Stop(decoding);
}

void CheckChunkLayout(const TZVInfoFile& infoFile) {
  auto refuse = [](const std::string& why) { throw EConvertError("Invalid info file: " + why); };
  if (infoFile.FileSize() < 0) refuse("the file size is negative");
  if (infoFile.ChunksCount() == 0) {
    if (infoFile.FileSize() > 0) refuse("a file of bytes without chunks");
    return;
  }
  if (infoFile.GetChunk(0).Offset() != 0) refuse("the first chunk does not start the file");
  for (int64_t i = 1; i < infoFile.ChunksCount(); ++i)
    if (infoFile.GetChunk(i).Offset() <= infoFile.GetChunk(i - 1).Offset())
      refuse("the chunk offsets do not rise");
  if (infoFile.GetChunk(infoFile.ChunksCount() - 1).Offset() >= infoFile.FileSize())
    refuse("a chunk lies beyond the end of the file");
}

void TZVDownloader::Run() {
  RunCoordinator(
      TM, tmsDwnoading, "TZVDownloader", Log, "Done. Downloaded %d bytes in %d ms @ %.2f Kb/sec",
      [this] { Main(); },
      [this] {
        if (const TOnFinishDownload callback = TM.OnFinishDownload()) callback(TM, FileName);
      });
  FStoppedWorkers.clear();  // waits for workers that were told to stop
}

void TZVDownloader::Main() {
  const auto threadsCount = static_cast<int32_t>(AppSettings->GetIntEx("ThreadsCount", 1, 256, 4));
  FWorkers.resize(static_cast<size_t>(threadsCount));
  TConnections connections(static_cast<size_t>(threadsCount));

  TDownloadFileInfo download;
  WebService->GetDownloadInfo(DownloadFileID, download);
  TZVInfoFile infoFile;
  connections[0] = FtpClient->Connect(download.FTPAccount);
  FetchInfoFile(*connections[0], infoFile);
  CheckChunkLayout(infoFile);

  const auto processor = ChunkProcessors->GetProcessor(infoFile.Processor());
  if (!processor)
    throw Exception(Format("Can't understant chunk processor \"%s\"", infoFile.Processor()));
  if (auto protectedProcessor = std::dynamic_pointer_cast<IPasswordProtected>(processor)) {
    std::string password;
    // Declining to type the password ends this pickup only: the sent file stays on the
    // service for the other recipients.
    if (!UserInteractions->AskForPassword(password)) throw Exception("No password");
    protectedProcessor->SetPassword(password);
  }
  TM.FTotalBytes = infoFile.FileSize();

  // The destination keeps only the last component of the name the service gives.
  const std::string bareName = ExtractFileName(download.FileName);
  if (bareName.empty() || bareName == "." || bareName == ".." ||
      bareName.find('\0') != std::string::npos)
    throw EConvertError(Format("Invalid file name \"%s\"", download.FileName));
  const std::string folder = AppSettings->GetString("DownloadDir");
  FileName = (folder.empty() ? Platform().GetAppFolder() : IncludeTrailingPathDelimiter(folder)) +
             bareName;
  Log->Print("Downloading into %s", FileName);
  if (download.FileSize != infoFile.FileSize())
    Log->Print("The service gives the file %d bytes and its info file %d; the info file counts",
               download.FileSize, infoFile.FileSize());

  auto destination = CreateFileAskOverwrite(FileName);
  try {
    TTimePart part;
    TimeCounter->Start(tgDiskIO, part);
    PrefillStream(*destination, infoFile.FileSize());
    TimeCounter->Stop(part);
    if (!ReceiveChunks(*destination, infoFile, download.FTPAccount, processor, connections)) {
      Log->Print("Download cancelled by user");
      StopWorkers();
      throw EAbort();  // the partly written file stays where the user put it
    }
    WebService->NotifyDownloadComplete(DownloadFileID);
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    // Nothing that could be taken for the received file stays behind.
    StopWorkers();
    destination.reset();
    ::unlink(FileName.c_str());
    throw;
  }
}

void TZVDownloader::FetchInfoFile(IFtpConnection& connection, TZVInfoFile& infoFile) {
  const Exception unreadable(std::string("Can't parse info file: ") + InfoFileName);
  TMemoryStream stream;
  // Millions of chunks fit; a server that sends more is not describing a file.
  stream.SetLimit(256 * 1048576);
  try {
    connection.Get(InfoFileName, stream, nullptr);
  } catch (const EWriteError&) {
    throw unreadable;
  }
  if (!InfoFileStorage->TryParse(stream.AsString(), infoFile)) throw unreadable;
}

bool TZVDownloader::ReceiveChunks(TStream& destination, const TZVInfoFile& infoFile,
                                  const TFTPAccountInfo& account,
                                  const std::shared_ptr<IChunkProcerssor>& processor,
                                  TConnections& connections) {
  int64_t completed = 0;
  int64_t nextChunk = 0;
  auto start = [&](size_t i, const std::string& name, int64_t offset, int64_t size, int attempt) {
    auto worker = std::make_unique<TDownloader>();
    worker->FtpConnection = connections[i];
    worker->FtpAccount = account;
    worker->Processor = processor;
    worker->ChunkName = name;
    worker->SetRange(offset, size);
    worker->Attempt = attempt;
    worker->Start();
    FWorkers[i] = std::move(worker);
  };
  for (;;) {
    if (TM.FCanceled) return false;
    for (size_t i = 0; i < FWorkers.size(); ++i) {
      std::unique_ptr<TDownloader>& slot = FWorkers[i];
      if (slot && slot->Finished()) {
        slot->Wait();
        if (slot->Error) {
          RetryOrFail(*Log, *slot);
          connections[i] = nullptr;  // the same chunk again, on a new connection
          start(i, slot->ChunkName, slot->ChunkOffset, slot->ChunkSize, slot->Attempt + 1);
          continue;
        }
        connections[i] = slot->FtpConnection;
        TTimePart part;
        TimeCounter->Start(tgDiskIO, part);
        destination.SetPosition(slot->ChunkOffset);
        destination.Write(slot->Chunk.Memory(), slot->Chunk.GetSize());
        TimeCounter->Stop(part);
        completed += slot->Chunk.GetSize();
        slot.reset();
      }
      if (!slot && nextChunk < infoFile.ChunksCount()) {
        const TZVChunk& chunk = infoFile.GetChunk(nextChunk);
        const int64_t end = nextChunk + 1 < infoFile.ChunksCount()
                                ? infoFile.GetChunk(nextChunk + 1).Offset()
                                : infoFile.FileSize();
        start(i, chunk.Name(), chunk.Offset(), end - chunk.Offset(), 1);
        ++nextChunk;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int64_t transferred = completed;
    for (const auto& worker : FWorkers)
      if (worker) transferred += worker->Progress;
    TM.FTransferredBytes = transferred;
    if (std::all_of(FWorkers.begin(), FWorkers.end(), [](const auto& w) { return !w; }))
      return true;
  }
}

void TZVDownloader::StopWorkers() {
  for (auto& worker : FWorkers) {
    if (!worker) continue;
    worker->Terminate();
    FStoppedWorkers.push_back(std::move(worker));
  }
}

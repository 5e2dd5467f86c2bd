#include "transfer/uZVDownloader.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "chunks/uAESBlocks.h"
#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uFormsUserInteractions.h"
#include "core/uPasswordFilter.h"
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
  // Room for the largest stored form at once: the data arrives without moving again.
  EncodedChunk.SetLimit(EncodedLimit(ChunkSize));
  EncodedChunk.SetSize(EncodedLimit(ChunkSize));
  EncodedChunk.Clear();
  try {
    connection.Get(ChunkName, EncodedChunk, progress);
  } catch (const EWriteError&) {
    throw EDamagedChunk(mismatch);  // more data than any chunk of that size makes
  }
  TimeCounter->Stop(network);

  EncodedChunk.SetPosition(0);
  TTimePart decoding;
  TimeCounter->Start(tgCompressing, decoding);
  Chunk.Clear();
  Chunk.SetLimit(ChunkSize);  // decoding stops at the first byte too many
  try {
    try {
      Processor->Decode(EncodedChunk, Chunk, EncodedChunk.GetSize());
    } catch (const EWriteError&) {
      throw EDamagedChunk(mismatch);
    }
    if (Chunk.GetSize() != ChunkSize) throw EDamagedChunk(mismatch);
  } catch (const EAbort&) {
    throw;  // the worker was told to stop: nothing is known of the chunk
  } catch (const Exception& e) {
    // Whole encrypted blocks decrypt under any key; what they give then does not decode,
    // or not to the chunk's size, when the key is not the sender's.
    const std::string undecodable = Format("Chunk %s does not decode: %s", ChunkName, e.Message());
    if (Encrypted && AesWholeBlocks(static_cast<size_t>(EncodedChunk.GetSize())))
      throw EWrongPassword(undecodable);
    if (dynamic_cast<const EDamagedChunk*>(&e) != nullptr) throw;
    throw EDamagedChunk(undecodable);
  }
  Hash = ChunkHash(Chunk.Memory(), static_cast<size_t>(Chunk.GetSize()));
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
  // A range larger than any sender makes would only cost memory.
  for (int64_t i = 0; i < infoFile.ChunksCount(); ++i) {
    const int64_t end =
        i + 1 < infoFile.ChunksCount() ? infoFile.GetChunk(i + 1).Offset() : infoFile.FileSize();
    if (end - infoFile.GetChunk(i).Offset() > MaxChunkSize)
      refuse("a chunk is larger than any sender makes");
  }
}

void TZVDownloader::Run() {
  RunCoordinator(
      TM, tmsDwnoading, "TZVDownloader", Log, "Done. Downloaded %d bytes in %d ms @ %.2f Kb/sec",
      [this] {
        try {
          Main();
        } catch (const EAbort&) {
          if (TM.FCanceled) Log->Print("Download cancelled by user");
          throw;
        }
      },
      [this] {
        if (const TOnFinishDownload callback = TM.OnFinishDownload()) callback(TM.Sender, FileName);
      });
}

std::string DownloadFolder() {
  const std::string folder = ExpandTilde(AppSettings->GetString("DownloadDir"));
  return folder.empty() ? Platform().GetAppFolder() : IncludeTrailingPathDelimiter(folder);
}

void PrepareDownloadFolder(const std::string& folder) {
  const auto refuse = [&](const std::string& why) {
    const std::string named =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    return EUserError(
        Format("Received files cannot be saved in the download folder \"%s\". %s.", named, why));
  };
  try {
    ForceDirectories(folder);
  } catch (const EInOutError& e) {
    throw refuse(e.Message());
  }
  // A folder of another user, or on a read-only file system, takes no files.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) throw refuse(SysErrorMessage(errno));
}

void TZVDownloader::Main() {
  // A File ID copied from a notice may bring blanks and line breaks along.
  DownloadFileID = Trim(DownloadFileID);
  if (DownloadFileID.empty())
    throw EUserError("No File ID was given. It is in the notice that told you about the file.");
  const auto threadsCount = static_cast<int32_t>(AppSettings->GetIntEx("ThreadsCount", 1, 256, 4));
  TChunkSlots slots(TM, *Log, threadsCount, false);

  TDownloadFileInfo download;
  WebService->GetDownloadInfo(DownloadFileID, download);
  TZVInfoFile infoFile;
  slots.Connection(0) = FtpClient->Connect(download.FTPAccount);
  const std::string infoText = FetchInfoFile(*slots.Connection(0), infoFile);
  CheckChunkLayout(infoFile);

  const auto processor = ChunkProcessors->GetProcessor(infoFile.Processor());
  if (!processor)
    throw Exception(Format("Can't understant chunk processor \"%s\"", infoFile.Processor()));
  const auto protectedProcessor = std::dynamic_pointer_cast<IPasswordProtected>(processor);
  TPasswordQuestion question;
  // Without a compressed stage behind the encryption, a wrong key can give a chunk of the
  // right size, now and then, that nothing tells from the sent one.
  if (processor->GetName() == AES256ProcessorName)
    question.Note =
        "This file does not show a wrong password for sure: with a wrong one it may "
        "arrive damaged.";
  if (protectedProcessor) AskPassword(*protectedProcessor, question);
  TM.FTotalBytes = infoFile.FileSize();

  // The destination keeps only the last component of the name the service gives.
  const std::string bareName = ExtractFileName(download.FileName);
  if (bareName.empty() || bareName == "." || bareName == ".." ||
      bareName.find('\0') != std::string::npos)
    throw EConvertError(Format("Invalid file name \"%s\"", download.FileName));
  const std::string folder = DownloadFolder();
  FileName = folder + bareName;
  Log->Print("Downloading into %s", FileName);
  if (download.FileSize != infoFile.FileSize())
    Log->Print("The service gives the file %d bytes and its info file %d; the info file counts",
               download.FileSize, infoFile.FileSize());

  // The question about a file of that name is asked now, while the user is at the screen;
  // the answer holds for the file of that name that is there once the pickup is complete.
  std::optional<bool> replace;
  if (FileExists(FileName)) replace = ConfirmOverwrite(FileName);
  std::vector<int64_t> offsets;
  for (int64_t i = 0; i < infoFile.ChunksCount(); ++i)
    offsets.push_back(infoFile.GetChunk(i).Offset());
  // A folder or file that cannot be made now (a full disk, a medium not mounted, a folder
  // without rights) may be mended by the user while the question waits.
  std::optional<TPartFile> part;
  RunWithRetry(FileName, [&] {
    PrepareDownloadFolder(folder);
    part.emplace(FileName, PartFingerprint(DownloadFileID, infoText), infoFile.FileSize(), offsets);
  });
  TPartFile& destination = *part;
  if (destination.ChunksDone() > 0)
    Log->Print("Continuing %s: %d of %d chunks are already there", destination.PartName(),
               static_cast<int64_t>(destination.ChunksDone()), infoFile.ChunksCount());
  try {
    // A wrong password shows with the first chunk that fails to decode while none has
    // decoded: the user is asked again, and what arrived stays in the part file.
    for (;;) {
      int64_t written = 0;
      try {
        // When cancelled, what arrived stays in the part file, for the next pickup.
        if (!ReceiveChunks(slots, destination, infoFile, download.FTPAccount, processor, written))
          throw EAbort();
        break;
      } catch (const EWrongPassword& e) {
        // Once a chunk decoded, the password is right and the chunk that fails is damaged.
        if (!protectedProcessor || written > 0) throw EDamagedChunk(e.Message());
        Log->Print("%s: the password is not correct", e.Message());
        question.Problem = "The password is not correct.";
        AskPassword(*protectedProcessor, question);
      }
    }
    SaveReceivedFile(destination, replace, protectedProcessor != nullptr);
  } catch (const EDamagedChunk&) {
    slots.StopWorkers();
    destination.Discard();  // the next pickup would stop at the same chunk
    throw;
  } catch (...) {
    slots.StopWorkers();
    // A part with nothing in it is not worth keeping; one with chunks waits for the next
    // try, after a cancel, a failed connection or a refused password prompt.
    if (destination.ChunksDone() == 0) destination.Discard();
    throw;
  }
  // The file is complete and checked: a failed notice costs the service its count only,
  // and a cancel no longer stops anything; the program's end still does.
  const TAbortScope stopping(TM.FStopping);
  try {
    WebService->NotifyDownloadComplete(DownloadFileID);
  } catch (const EAbort&) {
    throw;  // the program ends: no message any more
  } catch (const Exception& e) {
    const std::string warning =
        Format("The file was received, but the service could not be told so: %s", e.Message());
    Log->Print(warning);
    ShowMessageBox(warning, MB_ICONWARNING | MB_OK);
  }
}

void TZVDownloader::SaveReceivedFile(TPartFile& destination, std::optional<bool> replace,
                                     bool keepPrivate) {
  std::string target = FileName;
  while (!destination.Commit(target, replace.value_or(false), keepPrivate)) {
    // Something stands under that name.
    if (!replace)
      replace = ConfirmOverwrite(target);
    else
      target = MakeUniqueFileName(FileName);  // both are kept
  }
  if (target != FileName) Log->Print("Saved as %s beside the file of that name", target);
  FileName = target;
}

void TZVDownloader::AskPassword(IPasswordProtected& processor, const TPasswordQuestion& question) {
  std::string password;
  if (!UserInteractions->AskForPassword(password, question)) {
    // The user's choice, not a fault: the pickup ends without a message. The sent file
    // stays on the service for the other recipients.
    Log->Print("No password given: the pickup of %s ends", DownloadFileID);
    throw EAbort();
  }
  RememberSecret(password);  // never goes out with a bug report
  processor.SetPassword(password);
}

std::string TZVDownloader::FetchInfoFile(IFtpConnection& connection, TZVInfoFile& infoFile) {
  const Exception unreadable(std::string("Can't parse info file: ") + InfoFileName);
  TMemoryStream stream;
  // A terabyte in chunks of a megabyte takes about 50 MB; more describes no real file.
  stream.SetLimit(64 * 1048576);
  try {
    connection.Get(InfoFileName, stream, nullptr);
  } catch (const EWriteError&) {
    throw unreadable;
  }
  std::string text = stream.AsString();
  if (!InfoFileStorage->TryParse(text, infoFile)) throw unreadable;
  return text;
}

bool TZVDownloader::ReceiveChunks(TChunkSlots& slots, TPartFile& destination,
                                  const TZVInfoFile& infoFile, const TFTPAccountInfo& account,
                                  const std::shared_ptr<IChunkProcerssor>& processor,
                                  int64_t& written) {
  auto chunkEnd = [&](int64_t index) {
    return index + 1 < infoFile.ChunksCount() ? infoFile.GetChunk(index + 1).Offset()
                                              : infoFile.FileSize();
  };
  int64_t present = 0;
  for (int64_t i = 0; i < infoFile.ChunksCount(); ++i)
    if (destination.HasChunk(i)) present += chunkEnd(i) - infoFile.GetChunk(i).Offset();
  slots.SetCompleted(present);
  const bool encrypted = std::dynamic_pointer_cast<IPasswordProtected>(processor) != nullptr;
  int64_t nextChunk = 0;
  // The buffers of collected chunks, for the next workers: memory that is in use already
  // costs no new pages.
  std::vector<std::pair<TMemoryStream, TMemoryStream>> spare;  // decoded, as fetched
  auto next = [&]() -> std::unique_ptr<TTransferWorker> {
    while (nextChunk < infoFile.ChunksCount() && destination.HasChunk(nextChunk)) ++nextChunk;
    if (nextChunk >= infoFile.ChunksCount()) return nullptr;
    const TZVChunk& chunk = infoFile.GetChunk(nextChunk);
    auto worker = std::make_unique<TDownloader>();
    if (!spare.empty()) {
      std::swap(worker->Chunk, spare.back().first);
      std::swap(worker->EncodedChunk, spare.back().second);
      spare.pop_back();
    }
    worker->FtpAccount = account;
    worker->Processor = processor;
    worker->Encrypted = encrypted;
    worker->ChunkName = chunk.Name();
    worker->ChunkIndex = nextChunk;
    worker->SetRange(chunk.Offset(), chunkEnd(nextChunk) - chunk.Offset());
    ++nextChunk;
    return worker;
  };
  auto collect = [&](TTransferWorker& collected) {
    auto& worker = static_cast<TDownloader&>(collected);
    TTimePart part;
    TimeCounter->Start(tgDiskIO, part);
    destination.WriteChunk(worker.ChunkIndex, worker.Chunk.Memory(), worker.Chunk.GetSize(),
                           worker.Hash);
    TimeCounter->Stop(part);
    ++written;
    spare.emplace_back();
    std::swap(spare.back().first, worker.Chunk);
    std::swap(spare.back().second, worker.EncodedChunk);
  };
  return slots.Run(next, collect);
}

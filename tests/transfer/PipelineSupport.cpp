/*
 * Drives whole uploads and pickups through the global transfer manager against a reference
 * service, and builds chunked files as another client could have stored them. TPipelineApp points
 * the settings at the service with the demo account and counts finish callbacks. Send and Pickup
 * each start a transfer, block in WaitForTransfer until the manager stops, and judge success by
 * whether their counter grew. Layout describes chunks, Encode makes their stored bytes, and Plant
 * stores both on a new upload account.
 */
#include "PipelineSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "chunks/uChunkProcessor.h"
#include "core/uAppSettings.h"
#include "core/uFormsUserInteractions.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "transfer/uFtpClient.h"
#include "transfer/uJSONInfoFileStorage.h"
#include "webservice/uWebService.h"

// The callbacks capture this, so the app must outlive any transfer it starts.
TPipelineApp::TPipelineApp(const TReferenceService& service) : Service(service) {
  AppSettings->SetString("ServiceURL", service.HttpURL());
  AppSettings->SetString("UserName", "demo");
  AppSettings->SetString("Password", "demo");
  DownloadDir = Path("received");
  std::filesystem::create_directory(DownloadDir);
  AppSettings->SetString("DownloadDir", DownloadDir);
  TransferManager->SetOnFinishUpload(
      [this](ITransferManager&, const TUploadFileInfo&) { ++Uploads; });
  TransferManager->SetOnFinishDownload([this](ITransferManager&, const std::string& name) {
    ++Downloads;
    LastReceived = name;
  });
}

void TPipelineApp::WaitForTransfer() {
  auto& interactions = static_cast<TFormsUserInteractions&>(*UserInteractions);
  // The 60-second deadline turns a hung transfer into an exception that carries the log's last
  // 3000 characters, or the whole log when it is shorter.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (TransferManager->Running()) {
    // Idle runs on this thread on each round, so requests the transfer makes of the user
    // interactions are answered while the loop waits.
    interactions.Idle();
    if (std::chrono::steady_clock::now() > deadline) {
      const std::string log = LoggerService->GetContent();
      throw std::runtime_error("transfer hangs; the log ends with:\n" +
                               log.substr(log.size() > 3000 ? log.size() - 3000 : 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string TPipelineApp::Send(const std::string& file, const std::string& password) {
  TUploadFileInfo info;
  info.FileName = file;
  info.Recipients = "bob@example.com\r\ncarol@example.com";
  info.Subject = "A file for you";
  info.Message = "Here it is.";
  info.Password = password;
  info.UsePassword = !password.empty();
  info.ChunkProcessorName = password.empty() ? LZipProcessorName : LZipAES256ProcessorName;
  info.FileSize = FileSizeOf(file);
  // Success is read from the callback count, not from the manager: when no finish callback came,
  // the File ID is never asked for.
  const int before = Uploads;
  TransferManager->StartUpload(info);
  WaitForTransfer();
  return Uploads > before ? TransferManager->GetFileID() : std::string();
}

std::string TPipelineApp::Pickup(const std::string& fileID) {
  const int before = Downloads;
  TransferManager->StartDownload(fileID);
  WaitForTransfer();
  return Downloads > before ? LastReceived : std::string();
}

std::vector<std::string> TPipelineApp::LogLines(const std::string& component) const {
  std::vector<std::string> lines;
  // For component TZVDownloader the tag is "[TZVDownloader]: "; lines without it are dropped, and
  // the others keep only the text after it.
  const std::string tag = "[" + component + "]: ";
  for (const std::string& line : SplitLines(LoggerService->GetContent())) {
    const size_t at = line.find(tag);
    if (at != std::string::npos) lines.push_back(line.substr(at + tag.size()));
  }
  return lines;
}

void MakeFile(const std::string& path, const std::string& kind, size_t size) {
  std::string data(size, '\0');
  // Seeding with the size gives the same bytes for the same kind and size on every run; a kind
  // other than random or text leaves all zeros.
  std::mt19937 random(size);
  if (kind == "random") {
    for (char& c : data) c = static_cast<char>(random());
  } else if (kind == "text") {
    static const char* words[] = {"send ", "file ", "chunk ", "the ", "2010 ", "report\r\n"};
    size_t i = 0;
    while (i < size) {
      const std::string word = words[random() % 6];
      // The last word is clipped to the room that is left, so exactly Size bytes come out; with
      // Size 7 and "chunk " drawn first, the next word keeps only its first byte.
      data.replace(i, std::min(word.size(), size - i), word, 0, std::min(word.size(), size - i));
      i += word.size();
    }
  }
  WriteFileText(path, data);
}

std::string Plant(const TZVInfoFile& info, const std::vector<std::vector<uint8_t>>& chunks,
                  const std::string& serviceFileName, int64_t serviceSize) {
  TUploadFileInfo upload{
      "/x/" + serviceFileName, "bob@example.com", "", "", "", false, "", serviceSize};
  TFTPAccountInfo account;
  WebService->GetUploadInfo("demo", "demo", account, upload);
  auto connection = FtpClient->Connect(account);
  // The chunks go up as CHUNK0, CHUNK1, ... in list order, then the info file as zv.info, and the
  // service is told the upload is complete only after all of them.
  for (size_t k = 0; k < chunks.size(); ++k) {
    TMemoryStream stream(chunks[k]);
    connection->Put("CHUNK" + std::to_string(k), stream, nullptr);
  }
  const std::string text = InfoFileStorage->Save(info);
  TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
  connection->Put("zv.info", stream, nullptr);
  WebService->NotifyUploadComplete(account.FTPUser, false);
  return account.FTPUser;
}

std::vector<uint8_t> Encode(const char* processor, const std::string& text) {
  auto p = ChunkProcessors->GetProcessor(processor);
  // Only processors that take a password get "pw"; the others encode without one.
  if (auto pw = std::dynamic_pointer_cast<IPasswordProtected>(p)) pw->SetPassword("pw");
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end())), out;
  p->Encode(in, out, in.GetSize());
  return out.Bytes();
}

TZVInfoFile Layout(const char* processor, int64_t fileSize, std::vector<int64_t> offsets) {
  TZVInfoFile info;
  info.SetFileName("ignored.txt");
  info.SetFileSize(fileSize);
  // Every layout claims a chunk size of 4, whatever the offsets imply.
  info.SetChunkSize(4);
  info.SetProcessor(processor);
  for (size_t k = 0; k < offsets.size(); ++k) {
    TZVChunk& chunk = info.AddChunk();
    chunk.SetName("CHUNK" + std::to_string(k));
    chunk.SetOffset(offsets[k]);
  }
  return info;
}

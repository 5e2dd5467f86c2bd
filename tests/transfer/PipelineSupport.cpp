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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (TransferManager->Running()) {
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
  const std::string tag = "[" + component + "]: ";
  for (const std::string& line : SplitLines(LoggerService->GetContent())) {
    const size_t at = line.find(tag);
    if (at != std::string::npos) lines.push_back(line.substr(at + tag.size()));
  }
  return lines;
}

void MakeFile(const std::string& path, const std::string& kind, size_t size) {
  std::string data(size, '\0');
  std::mt19937 random(size);
  if (kind == "random") {
    for (char& c : data) c = static_cast<char>(random());
  } else if (kind == "text") {
    static const char* words[] = {"send ", "file ", "chunk ", "the ", "2010 ", "report\r\n"};
    size_t i = 0;
    while (i < size) {
      const std::string word = words[random() % 6];
      data.replace(i, std::min(word.size(), size - i), word, 0, std::min(word.size(), size - i));
      i += word.size();
    }
  }
  WriteFileText(path, data);
}

#pragma once
// A registered program pointed at the reference service with the demo account, and
// helpers to run whole transfers through the transfer manager.

#include <cstdint>
#include <string>
#include <vector>

#include "support/Servers.h"
#include "support/TestApp.h"
#include "transfer/uInfoFile.h"
#include "transfer/uTransferManager.h"

class TPipelineApp : public TTestApp {
 public:
  explicit TPipelineApp(const TReferenceService& service);

  // Runs a transfer to its end, answering password requests like the window thread.
  void WaitForTransfer();
  // Sends File; the File ID, or empty when the upload did not end well.
  std::string Send(const std::string& file, const std::string& password = "");
  // Picks FileID up; the received file's path, or empty when the pickup did not end well.
  std::string Pickup(const std::string& fileID);
  // Lines of one component, without their timestamps.
  [[nodiscard]] std::vector<std::string> LogLines(const std::string& component) const;

  const TReferenceService& Service;
  std::string DownloadDir;
  int Uploads = 0;  // finish callbacks seen
  int Downloads = 0;
  std::string LastReceived;
};

// Writes Size bytes of Kind ("text", "random", "zeros") into a file.
void MakeFile(const std::string& path, const std::string& kind, size_t size);

// Stores an info file and chunks of its own on a new upload account, as another client
// (or a hostile server) would have; the File ID.
std::string Plant(const TZVInfoFile& info, const std::vector<std::vector<uint8_t>>& chunks,
                  const std::string& serviceFileName, int64_t serviceSize);
// Text in the stored form of Processor, under the password "pw" where it takes one.
std::vector<uint8_t> Encode(const char* processor, const std::string& text);
// An info file of Processor whose chunks "CHUNK0", "CHUNK1", ... start at Offsets.
TZVInfoFile Layout(const char* processor, int64_t fileSize, std::vector<int64_t> offsets);

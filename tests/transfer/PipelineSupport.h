#pragma once
// A registered program pointed at the reference service with the demo account, and
// helpers to run whole transfers through the transfer manager.

#include <string>
#include <vector>

#include "support/Servers.h"
#include "support/TestApp.h"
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

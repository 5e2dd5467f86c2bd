#pragma once
// The records that describe a transfer, shared by the transfer engine and the web
// service client. Copied by value across calls and threads.

#include <cstdint>
#include <string>

// One FTP account of the service: it holds one sent file.
struct TFTPAccountInfo {
  std::string FTPServer;  // host, or host:port when the server is not on port 21
  std::string FTPUser;    // also the File ID of the sent file
  std::string FTPPassword;
  bool operator==(const TFTPAccountInfo&) const = default;
};

// A file to send.
struct TUploadFileInfo {
  std::string FileName;    // full path of the local file
  std::string Recipients;  // e-mail addresses, one per line
  std::string Subject;
  std::string Message;
  std::string Password;
  bool UsePassword = false;
  std::string ChunkProcessorName;
  int64_t FileSize = 0;
  bool operator==(const TUploadFileInfo&) const = default;
};

// A file to pick up, as the web service describes it for a File ID.
struct TDownloadFileInfo {
  TFTPAccountInfo FTPAccount;  // its user name is the File ID
  std::string FileName;
  int64_t FileSize = 0;
};

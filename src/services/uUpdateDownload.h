#pragma once
// The installer of an update on its way from the update server to its start. It is written
// into a private folder of its own (mode 0700) as a file that only its owner can read and
// write (0600), made executable only once its signature is verified, and removed with its
// folder unless it was started. No window: the update centre drives it.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSignatureVerifier;

// One download. The window thread creates it, the download thread writes and verifies it,
// then the window thread starts or drops it: one thread at a time.
class TUpdateDownload {
 public:
  // Makes a new private folder in Folder (which ends with a separator) and the empty file
  // Name in it. MaxSize bounds the file. Raises EFCreateError naming what could not be made.
  TUpdateDownload(const std::string& folder, const std::string& name, int64_t maxSize);
  // Removes the file and its folder, unless the installer was started: it runs from there.
  ~TUpdateDownload();
  TUpdateDownload(const TUpdateDownload&) = delete;
  TUpdateDownload& operator=(const TUpdateDownload&) = delete;

  [[nodiscard]] const std::string& FileName() const { return FFileName; }
  [[nodiscard]] int64_t Size() const { return FSize; }
  // The length the server announced: raises ESignatureError when it is beyond the bound,
  // before anything is written.
  void CheckLength(int64_t length) const;
  // Appends Data. Raises ESignatureError when the file would grow beyond the bound,
  // EWriteError when the disk refuses.
  void Write(const char* data, size_t size);
  // Returns when Signature is a trusted signature of the file's exact bytes; otherwise
  // raises ESignatureError saying why.
  void Verify(const TSignatureVerifier& keys, std::string_view signature);
  // Makes the verified file executable by its owner and starts it with Arguments in a
  // process of its own that outlives this program. Raises EInOutError with the system's
  // reason when it cannot start; the file then goes with this object.
  void Start(const std::vector<std::string>& arguments);

 private:
  std::string FFolder;    // the private folder, with no trailing separator
  std::string FName;      // the installer's name
  std::string FFileName;  // the installer in the private folder
  int64_t FMaxSize;
  int FHandle = -1;  // open for writing until the installer is started
  std::atomic<int64_t> FSize{0};
  bool FVerified = false;
  bool FStarted = false;
};

// Removes the private folders that downloads of updates left in Folder (one that ends
// with a separator): the installer that ran from there is done. Nothing else is touched.
void RemoveUpdateDownloads(const std::string& folder);

#include "services/uUpdateDownload.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uSignature.h"

namespace {
// What the private folders of downloads are called: hidden, in the program's folder.
constexpr std::string_view DownloadFolderPrefix = ".zorvane-update-";

ESignatureError TooLarge(const std::string& name, int64_t maxSize) {
  return ESignatureError(Format(
      "%s is larger than %d bytes, more than an installer of Zorvane may be", name, maxSize));
}

// A read-only view of a whole file, unmapped when it goes.
class TMappedFile {
 public:
  TMappedFile(int handle, size_t size) : FSize(size) {
    if (size == 0) return;  // nothing to map: the view is empty
    FData = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, handle, 0);
    if (FData == MAP_FAILED) {
      FData = nullptr;
      throw EReadError("Cannot read the downloaded installer. " + SysErrorMessage(errno));
    }
  }
  ~TMappedFile() {
    if (FData != nullptr) ::munmap(FData, FSize);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  [[nodiscard]] std::string_view View() const {
    return FData == nullptr ? std::string_view()
                            : std::string_view(static_cast<char*>(FData), FSize);
  }

 private:
  void* FData = nullptr;
  size_t FSize;
};

// Starts Program with Arguments in a new session, as the grandchild of this process, so
// that it runs on when this program ends and leaves no zombie behind while it runs.
// Raises EInOutError with the system's reason when the program cannot be executed.
void StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  // Everything the children need is made before the fork: a child of a program with
  // threads may only call what is safe in a signal handler.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  // The reason of a failed exec comes back through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw EInOutError(SysErrorMessage(errno));
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::execv(argv[0], argv.data());
    }
    const int error = errno;  // of the exec in the grandchild, of the fork in the child
    if (grandchild <= 0) (void)!::write(report[1], &error, sizeof error);
    ::_exit(grandchild == 0 ? 127 : 0);
  }
  const int forkError = errno;
  ::close(report[1]);
  int error = 0;
  if (child < 0) {
    error = forkError;
  } else {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof error)) error = 0;
  }
  ::close(report[0]);
  if (error != 0) throw EInOutError(SysErrorMessage(error));
}
}  // namespace

TUpdateDownload::TUpdateDownload(const std::string& folder, const std::string& name,
                                 int64_t maxSize)
    : FMaxSize(maxSize) {
  std::string pattern = folder + std::string(DownloadFolderPrefix) + "XXXXXX";
  // mkdtemp makes a new folder of a name nobody could foresee, readable by its owner only.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw EFCreateError(
        Format("Cannot create a folder in \"%s\". %s", folder, SysErrorMessage(errno)));
  FFolder = pattern;
  FName = name;
  FFileName = FFolder + "/" + name;
  FHandle = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (FHandle < 0) {
    const int error = errno;
    ::rmdir(FFolder.c_str());
    throw EFCreateError(Format("Cannot create file \"%s\". %s", FFileName, SysErrorMessage(error)));
  }
}

TUpdateDownload::~TUpdateDownload() {
  if (FHandle >= 0) ::close(FHandle);
  if (FStarted) return;
  // A file that cannot be removed stays in a folder that only its owner can enter.
  ::unlink(FFileName.c_str());
  ::rmdir(FFolder.c_str());
}

void TUpdateDownload::CheckLength(int64_t length) const {
  if (length > FMaxSize) throw TooLarge(FName, FMaxSize);
}

void TUpdateDownload::Write(const char* data, size_t size) {
  if (FSize + static_cast<int64_t>(size) > FMaxSize) throw TooLarge(FName, FMaxSize);
  while (size > 0) {
    const ssize_t written = ::write(FHandle, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw EWriteError(Format("Cannot write to \"%s\". %s", FFileName,
                               SysErrorMessage(written < 0 ? errno : ENOSPC)));
    data += written;
    size -= static_cast<size_t>(written);
    FSize += written;
  }
}

void TUpdateDownload::Verify(const TSignatureVerifier& keys, std::string_view signature) {
  // The bytes on disk are the ones checked: what was written, and nothing else.
  struct stat st {};
  if (::fstat(FHandle, &st) != 0)
    throw EReadError(Format("Cannot read \"%s\". %s", FFileName, SysErrorMessage(errno)));
  if (st.st_size != FSize)
    throw ESignatureError(Format("%s changed on disk while it was downloaded", FName));
  if (st.st_size > FMaxSize) throw TooLarge(FName, FMaxSize);
  const TMappedFile bytes(FHandle, static_cast<size_t>(st.st_size));
  keys.Verify(bytes.View(), signature, FName);
  FVerified = true;
}

void TUpdateDownload::Start(const std::vector<std::string>& arguments) {
  if (!FVerified) throw ESignatureError(Format("%s is not verified", FName));
  if (::fchmod(FHandle, S_IRWXU) != 0)
    throw EInOutError(
        Format("Cannot make \"%s\" executable. %s", FFileName, SysErrorMessage(errno)));
  // A file still open for writing cannot be executed.
  ::close(FHandle);
  FHandle = -1;
  StartDetached(FFileName, arguments);
  FStarted = true;
}

void RemoveUpdateDownloads(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(DownloadFolderPrefix, 0) != 0) continue;
    // Only a real folder of this user: never one that a link points at.
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    std::filesystem::remove_all(entry.path(), error);  // what stays is retried next time
  }
}

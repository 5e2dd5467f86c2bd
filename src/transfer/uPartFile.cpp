#include "transfer/uPartFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/SZCRC32.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uUtils.h"

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& fileName, int error) {
  throw EInOutError(Format("%s \"%s\". %s", what, fileName, SysErrorMessage(error)));
}

// Raises EUserError unless Fd is a regular file: a named pipe or a device in the place of
// a part file would hold the pickup for ever or take its bytes elsewhere.
void RefuseSpecialFile(int fd, const std::string& fileName) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw EUserError(
        Format("\"%s\" is not a regular file: remove it and pick the file up again", fileName));
}

// The process's file-creation mask, read without changing it (umask() would set it, and
// other threads may be creating files at that moment).
mode_t ProcessUmask() {
  FILE* status = std::fopen("/proc/self/status", "re");
  unsigned mask = 022;
  if (status != nullptr) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
  }
  return static_cast<mode_t>(mask & 0777);
}

// The whole text of an open file, from its start.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

void WriteAll(int fd, const std::string& fileName, const char* data, int64_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("Cannot write to file", fileName, n < 0 ? errno : ENOSPC);
    data += n;
    size -= n;
    offset += n;
  }
}
}  // namespace

std::string PartFingerprint(const std::string& fileID, const std::string& infoText) {
  return Format("zv-part 1 %s %08x %d", fileID, Crc32Update(infoText.data(), infoText.size(), 0),
                static_cast<int64_t>(infoText.size()));
}

TPartFile::TPartFile(std::string destination, const std::string& fingerprint, int64_t size)
    : FDestination(std::move(destination)),
      FPartName(FDestination + ".zvpart"),
      FRecordName(FPartName + ".chunks") {
  // Readable by the owner alone: the part holds what the password of a protected file
  // kept from others. Opening never waits, whatever stands in the part's place.
  constexpr int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  FPart.Fd = ::open(FPartName.c_str(), flags, 0600);
  if (FPart.Fd < 0) Fail("Cannot create file", FPartName, errno);
  RefuseSpecialFile(FPart.Fd, FPartName);
  struct stat st {};
  if (::fstat(FPart.Fd, &st) != 0) Fail("Cannot create file", FPartName, errno);
  if (::flock(FPart.Fd, LOCK_EX | LOCK_NB) != 0)
    throw EUserError(Format("\"%s\" is being picked up by another transfer", FDestination));

  // The record counts only for the same file; anything else starts over.
  FRecord.Fd = ::open(FRecordName.c_str(), flags, 0600);
  if (FRecord.Fd < 0) Fail("Cannot create file", FRecordName, errno);
  RefuseSpecialFile(FRecord.Fd, FRecordName);
  const std::vector<std::string> lines = SplitLines(ReadAll(FRecord.Fd));
  if (!lines.empty() && lines[0] == fingerprint && st.st_size == size) {
    for (size_t i = 1; i < lines.size(); ++i) {
      int64_t index = 0;
      if (TryStrToInt64(lines[i], index)) FDone.insert(index);
    }
  } else {
    if (::ftruncate(FPart.Fd, 0) != 0 || ::ftruncate(FRecord.Fd, 0) != 0)
      Fail("Cannot write to file", FPartName, errno);
    const std::string head = fingerprint + "\n";
    WriteAll(FRecord.Fd, FRecordName, head.data(), static_cast<int64_t>(head.size()), 0);
  }

  try {
    Reserve(size);
  } catch (...) {
    if (FDone.empty()) Discard();  // a part that holds nothing is not left behind
    throw;
  }
  ::lseek(FRecord.Fd, 0, SEEK_END);
}

bool TPartFile::CanContinue(const std::string& destination, const std::string& fingerprint) {
  const int fd = ::open((destination + ".zvpart.chunks").c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;  // the pickup that would use it says what is wrong
  }
  const std::vector<std::string> lines = SplitLines(ReadAll(fd));
  ::close(fd);
  return !lines.empty() && lines[0] == fingerprint && FileExists(destination + ".zvpart");
}

TPartFile::~TPartFile() = default;

void TPartFile::Reserve(int64_t size) {
  struct stat st {};
  // Room for what is still missing, reserved without writing the bytes.
  const auto noRoom = [&](int64_t free) {
    return EUserError(
        Format("There is not enough free space in \"%s\" for \"%s\": it needs %s, "
               "%s are free",
               ExtractFileDir(FDestination), ExtractFileName(FDestination), FormatSize(size),
               FormatSize(free)));
  };
  struct statvfs fs {};
  int64_t free = 0;
  if (::fstat(FPart.Fd, &st) == 0 && ::fstatvfs(FPart.Fd, &fs) == 0) {
    free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    if (size - static_cast<int64_t>(st.st_blocks) * 512 > free) throw noRoom(free);
  }
  const int error = size > 0 ? ::posix_fallocate(FPart.Fd, 0, size) : 0;
  if (error == ENOSPC) throw noRoom(free);
  // Where the file system reserves nothing, the file still gets its size (sparse).
  if (error != 0 && ::ftruncate(FPart.Fd, size) != 0)
    Fail("Cannot write to file", FPartName, errno);
}

TPartFile::TDescriptor::~TDescriptor() {
  if (Fd >= 0) ::close(Fd);
}

void TPartFile::WriteChunk(int64_t index, int64_t offset, const void* data, int64_t size) {
  WriteAll(FPart.Fd, FPartName, static_cast<const char*>(data), size, offset);
  const std::string line = std::to_string(index) + "\n";
  const off_t end = ::lseek(FRecord.Fd, 0, SEEK_END);
  WriteAll(FRecord.Fd, FRecordName, line.data(), static_cast<int64_t>(line.size()), end);
  FDone.insert(index);
}

void TPartFile::Commit(bool keepPrivate) {
  if (!keepPrivate && ::fchmod(FPart.Fd, 0666 & ~ProcessUmask()) != 0)
    Fail("Cannot write to file", FPartName, errno);
  if (::fsync(FPart.Fd) != 0) Fail("Cannot write to file", FPartName, errno);
  // A link of that name is replaced itself; what it points to is never written.
  if (::rename(FPartName.c_str(), FDestination.c_str()) != 0)
    Fail("Cannot create file", FDestination, errno);
  ::unlink(FRecordName.c_str());
}

void TPartFile::Discard() {
  ::unlink(FPartName.c_str());
  ::unlink(FRecordName.c_str());
}

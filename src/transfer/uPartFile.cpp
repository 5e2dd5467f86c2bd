#include "transfer/uPartFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "core/SZCRC32.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"

// The library's XXH3 picks the widest vector unit of the processor it runs on.
#define XXH_STATIC_LINKING_ONLY
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#else
#include <xxhash.h>
#endif

namespace {
constexpr std::string_view PartSuffix = ".zvpart";
constexpr std::string_view RecordSuffix = ".zvpart.chunks";
// How long the lines of written chunks wait, at most while chunks arrive, before they are
// recorded: what a crash can cost in chunks fetched again, against a sync of the part.
constexpr std::chrono::seconds BatchInterval(2);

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

std::string HexHash(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string RecordLine(int64_t index, uint64_t hash) {
  return std::to_string(index) + " " + HexHash(hash) + "\n";
}

// The chunks below Count that a record's lines name, each with the hash of its last line.
// A line that is not exactly "<index> <16 hexadecimal digits>" names nothing, nor does a
// last line without its line break (torn by a crash).
std::map<int64_t, uint64_t> ParseChunkLines(std::string_view text, int64_t count) {
  std::map<int64_t, uint64_t> lines;
  for (size_t end = 0; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    const std::string_view line = text.substr(0, end);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() - space - 1 != 16) continue;
    const char* first = line.data();
    const char* last = first + line.size();
    uint64_t index = 0;
    uint64_t hash = 0;
    const auto number = std::from_chars(first, first + space, index);
    const auto digits = std::from_chars(first + space + 1, last, hash, 16);
    if (number.ec == std::errc() && number.ptr == first + space && digits.ec == std::errc() &&
        digits.ptr == last && index < static_cast<uint64_t>(count))
      lines[static_cast<int64_t>(index)] = hash;
  }
  return lines;
}

// Renames From to To unless something stands under To; false then.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) Fail("Cannot create file", to, errno);
  // A file system that cannot refuse in the same step: look first.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) Fail("Cannot create file", to, errno);
  return true;
}
}  // namespace

TPartNames PartFileNames(const std::string& destination) {
  const size_t slash = destination.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
  std::string name = destination.substr(folder.size());
  const size_t longest = MaxFileNameLength(folder);
  if (name.size() + RecordSuffix.size() > longest) {
    // The beginning shows a person whose part it is; the hash tells it from the parts of
    // other long names that begin alike.
    const std::string tag = "~" + HexHash(XXH3_64bits(name.data(), name.size()));
    name = std::string(Utf8Head(name, longest - RecordSuffix.size() - tag.size())) + tag;
  }
  return {folder + name + std::string(PartSuffix), folder + name + std::string(RecordSuffix)};
}

uint64_t ChunkHash(const void* data, size_t size) {
  return XXH3_64bits(data, size);
}

std::string PartFingerprint(const std::string& fileID, const std::string& infoText) {
  // The form of the record is part of the name: a record of another form is another file's.
  return Format("zv-part 2 %s %08x %d", fileID, Crc32Update(infoText.data(), infoText.size(), 0),
                static_cast<int64_t>(infoText.size()));
}

TPartFile::TPartFile(std::string destination, const std::string& fingerprint, int64_t size,
                     std::vector<int64_t> chunkOffsets)
    : FDestination(std::move(destination)), FSize(size), FOffsets(std::move(chunkOffsets)) {
  const TPartNames names = PartFileNames(FDestination);
  FPartName = names.Part;
  FRecordName = names.Record;
  // Readable by the owner alone: the part holds what the password of a protected file
  // kept from others. Opening never waits, whatever stands in the part's place.
  constexpr int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  FPart.Fd = ::open(FPartName.c_str(), flags, 0600);
  if (FPart.Fd < 0) Fail("Cannot create file", FPartName, errno);
  RefuseSpecialFile(FPart.Fd, FPartName);
  if (::flock(FPart.Fd, LOCK_EX | LOCK_NB) != 0)
    throw EUserError(Format("\"%s\" is being picked up by another transfer", FDestination));

  // The part is this pickup's now: when it cannot go on, a part without chunks goes.
  bool recordIsOurs = false;
  try {
    FRecord.Fd = ::open(FRecordName.c_str(), flags, 0600);
    if (FRecord.Fd < 0) Fail("Cannot create file", FRecordName, errno);
    RefuseSpecialFile(FRecord.Fd, FRecordName);
    recordIsOurs = true;
    const std::string record = ReadAll(FRecord.Fd);
    LoadRecord(fingerprint, record);
    Reserve();
    // The record anew: its name line and the lines of the chunks that are there.
    std::string text = fingerprint + "\n";
    for (const auto& [index, hash] : FDone) text += RecordLine(index, hash);
    if (text != record) {
      if (::ftruncate(FRecord.Fd, 0) != 0) Fail("Cannot write to file", FRecordName, errno);
      WriteAll(FRecord.Fd, FRecordName, text.data(), static_cast<int64_t>(text.size()), 0);
    }
    FRecordEnd = static_cast<int64_t>(text.size());
  } catch (...) {
    if (FDone.empty()) {
      ::unlink(FPartName.c_str());
      if (recordIsOurs) ::unlink(FRecordName.c_str());
    }
    throw;
  }
  FLastBatch = std::chrono::steady_clock::now();
}

void TPartFile::LoadRecord(const std::string& fingerprint, const std::string& record) {
  struct stat st {};
  if (::fstat(FPart.Fd, &st) != 0) Fail("Cannot create file", FPartName, errno);
  const std::string head = fingerprint + "\n";
  if (st.st_size != FSize || record.compare(0, head.size(), head) != 0) {
    // Another file's part, or no part yet: nothing in it counts.
    if (::ftruncate(FPart.Fd, 0) != 0) Fail("Cannot write to file", FPartName, errno);
    return;
  }
  std::vector<char> block;
  for (const auto& [index, hash] : ParseChunkLines(std::string_view(record).substr(head.size()),
                                                   static_cast<int64_t>(FOffsets.size()))) {
    // The bytes decide: a line whose chunk did not reach the disk, or changed since, does
    // not count.
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    const int64_t end = ChunkEnd(index);
    int64_t at = FOffsets[static_cast<size_t>(index)];
    block.resize(static_cast<size_t>(std::min<int64_t>(end - at, 1048576)));
    while (at < end) {
      const ssize_t n = ::pread(FPart.Fd, block.data(),
                                static_cast<size_t>(std::min<int64_t>(end - at, block.size())), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      XXH3_64bits_update(&state, block.data(), static_cast<size_t>(n));
      at += n;
    }
    if (at == end && XXH3_64bits_digest(&state) == hash) FDone[index] = hash;
  }
}

int64_t TPartFile::ChunkEnd(int64_t index) const {
  const auto next = static_cast<size_t>(index) + 1;
  return next < FOffsets.size() ? FOffsets[next] : FSize;
}

TPartFile::~TPartFile() {
  if (FClosed) return;
  try {
    Flush();
  } catch (const std::exception&) {
    // Lines that could not be written cost their chunks a second fetch, never a wrong byte;
    // whatever ends the pickup has been reported already.
  }
}

void TPartFile::Reserve() {
  struct stat st {};
  // Room for what is still missing, reserved without writing the bytes.
  const auto noRoom = [&](int64_t free) {
    return EUserError(
        Format("There is not enough free space in \"%s\" for \"%s\": it needs %s, "
               "%s are free",
               ExtractFileDir(FDestination), ExtractFileName(FDestination), FormatSize(FSize),
               FormatSize(free)));
  };
  struct statvfs fs {};
  int64_t free = 0;
  if (::fstat(FPart.Fd, &st) == 0 && ::fstatvfs(FPart.Fd, &fs) == 0) {
    free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    if (FSize - static_cast<int64_t>(st.st_blocks) * 512 > free) throw noRoom(free);
  }
  const int error = FSize > 0 ? ::posix_fallocate(FPart.Fd, 0, FSize) : 0;
  if (error == ENOSPC) throw noRoom(free);
  // Where the file system reserves nothing, the file still gets its size (sparse).
  if (error != 0 && ::ftruncate(FPart.Fd, FSize) != 0)
    Fail("Cannot write to file", FPartName, errno);
}

TPartFile::TDescriptor::~TDescriptor() {
  if (Fd >= 0) ::close(Fd);
}

void TPartFile::WriteChunk(int64_t index, const void* data, int64_t size, uint64_t hash) {
  if (index < 0 || static_cast<size_t>(index) >= FOffsets.size() ||
      size != ChunkEnd(index) - FOffsets[static_cast<size_t>(index)])
    throw Exception(Format("Chunk %d does not match its place in the file", index));
  WriteAll(FPart.Fd, FPartName, static_cast<const char*>(data), size,
           FOffsets[static_cast<size_t>(index)]);
  FDone[index] = hash;
  FPending += RecordLine(index, hash);
  if (std::chrono::steady_clock::now() - FLastBatch >= BatchInterval) Flush();
}

void TPartFile::Flush() {
  FLastBatch = std::chrono::steady_clock::now();
  if (FPending.empty()) return;
  // The bytes first: a line never reaches the disk before the chunk it names.
  if (::fdatasync(FPart.Fd) != 0) Fail("Cannot write to file", FPartName, errno);
  WriteAll(FRecord.Fd, FRecordName, FPending.data(), static_cast<int64_t>(FPending.size()),
           FRecordEnd);
  FRecordEnd += static_cast<int64_t>(FPending.size());
  FPending.clear();
}

bool TPartFile::Commit(const std::string& fileName, bool replace, bool keepPrivate) {
  if (!FSynced) {
    if (!keepPrivate && ::fchmod(FPart.Fd, 0666 & ~ProcessUmask()) != 0)
      Fail("Cannot write to file", FPartName, errno);
    if (::fsync(FPart.Fd) != 0) Fail("Cannot write to file", FPartName, errno);
    FSynced = true;
  }
  // A link of that name is replaced itself; what it points to is never written.
  if (!replace) {
    if (!RenameNoReplace(FPartName, fileName)) return false;
  } else if (::rename(FPartName.c_str(), fileName.c_str()) != 0) {
    Fail("Cannot create file", fileName, errno);
  }
  ::unlink(FRecordName.c_str());
  FClosed = true;
  return true;
}

void TPartFile::Discard() {
  ::unlink(FPartName.c_str());
  ::unlink(FRecordName.c_str());
  FClosed = true;
}

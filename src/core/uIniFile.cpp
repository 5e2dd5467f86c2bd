#include "core/uIniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"

namespace {
// Serialises read-modify-write cycles of every profile file in the process.
std::mutex WriteLock;

// Tells the user something about a settings file: in the log and on standard error, so
// that a person sees it even when the log cannot be written or is not looked at. The
// terminal gets each message once in a run.
void Tell(const std::string& message) {
  if (LoggerService) CreateLogger("TIniFile")->Print(message);
  static std::mutex lock;
  static std::set<std::string> shown;
  std::lock_guard guard(lock);
  if (shown.insert(message).second) std::fprintf(stderr, "%s\n", message.c_str());
}

// An exclusive lock on the file "<profile>.lock" beside the profile, held while one
// process rewrites the profile, so that programs sharing an application folder never
// lose each other's writes. The lock file stays; only its lock matters. A link or a
// special file planted in its place is not opened as the lock.
class TProfileLock {
 public:
  // Waits for the lock; raises EInOutError with Failure when it cannot be had.
  TProfileLock(const std::string& profileName, const std::string& failure) {
    const std::string lockName = profileName + ".lock";
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    FHandle = ::open(lockName.c_str(), O_RDWR | O_CREAT | flags, 0600);
    if (FHandle < 0 && errno != ELOOP) FHandle = ::open(lockName.c_str(), O_RDONLY | flags);
    struct stat st {};
    if (FHandle >= 0 && (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(FHandle);
      FHandle = -1;
      errno = ELOOP;
    }
    if (FHandle < 0) {
      if (errno == ELOOP) Tell(failure + ": " + lockName + " is not a regular file");
      throw EInOutError(failure);
    }
    int locked = 0;
    do locked = ::flock(FHandle, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      ::close(FHandle);
      throw EInOutError(failure);
    }
  }
  ~TProfileLock() { ::close(FHandle); }  // closing releases the lock
  TProfileLock(const TProfileLock&) = delete;
  TProfileLock& operator=(const TProfileLock&) = delete;

 private:
  int FHandle = -1;
};

// An owned descriptor.
struct TDescriptor {
  int Fd = -1;
  ~TDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

std::string_view TrimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Tells the user, once for each stretch of reads that meet it, that a profile file
// cannot be read whole; an empty Problem ends the stretch.
void ReportReadProblem(const std::string& fileName, const std::string& problem) {
  static std::mutex lock;
  static std::set<std::string> reported;
  {
    std::lock_guard guard(lock);
    if (problem.empty()) {
      reported.erase(fileName);
      return;
    }
    if (!reported.insert(fileName).second) return;
  }
  Tell(problem);
}

// What a profile file holds as far as it can be read as settings.
enum class TProfileState {
  Missing,   // no file: no settings
  Clean,     // text, read whole
  Damaged,   // bytes that are not text: only the lines that are text count
  TooLarge,  // larger than MaxFileSize: not read
  Unusable,  // cannot be read (a pipe, a device, a folder, no permission): not read
};

struct TProfileText {
  TProfileState State = TProfileState::Missing;
  std::vector<std::string> Lines;  // the lines that count, without their line ends
  bool ByteOrderMark = false;
};

// When and as what a file was seen: another inode, size or time means another content.
struct TFileStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{}, Changed{};

  explicit TFileStamp(const struct stat& st)
      : Device(st.st_dev),
        Inode(st.st_ino),
        Size(st.st_size),
        Modified(st.st_mtim),
        Changed(st.st_ctim) {}
  TFileStamp() = default;
  [[nodiscard]] bool operator==(const TFileStamp& o) const {
    return Device == o.Device && Inode == o.Inode && Size == o.Size &&
           Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
           Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
  }
};

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads the file as settings, telling the user what keeps it from being read whole.
// Stamp, when given, receives what the file was when it was read.
TProfileText ReadProfile(const std::string& fileName, TFileStamp* stamp = nullptr) {
  TProfileText result;
  auto unusable = [&](const std::string& reason) {
    ReportReadProblem(fileName, "Unable to read " + fileName + ": " + reason);
    result.State = TProfileState::Unusable;
    return result;
  };
  // Without waiting: a named pipe in the file's place would hold the open for ever.
  TDescriptor file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.Fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return result;
    return unusable(SysErrorMessage(error));
  }
  struct stat st {};
  if (::fstat(file.Fd, &st) != 0) return unusable(SysErrorMessage(errno));
  if (S_ISDIR(st.st_mode)) return unusable(SysErrorMessage(EISDIR));
  if (!S_ISREG(st.st_mode))
    return unusable("it is not a regular file but a named pipe, a socket or a device");
  if (stamp != nullptr) *stamp = TFileStamp(st);
  const auto tooLarge = [&](int64_t size) {
    ReportReadProblem(fileName, Format("Settings file %s is too large to be read as settings "
                                       "(%s; the limit is %d MB): its settings are not used",
                                       fileName, FormatSize(size), TIniFile::MaxFileSize >> 20));
    result.State = TProfileState::TooLarge;
    return result;
  };
  if (st.st_size > TIniFile::MaxFileSize) return tooLarge(st.st_size);

  std::string text;
  char buffer[65536];
  ssize_t count = 0;
  while ((count = ::read(file.Fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, size_t(count));
    if (static_cast<int64_t>(text.size()) > TIniFile::MaxFileSize) return tooLarge(st.st_size);
  }
  if (count < 0 && errno != EINTR) return unusable(SysErrorMessage(errno));
  // Editors may begin a UTF-8 file with a byte order mark; it is not part of a line.
  std::string_view body = text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
    result.ByteOrderMark = true;
  }
  result.State = TProfileState::Clean;
  for (std::string& line : SplitLines(body)) {
    if (line.find('\0') == std::string::npos && IsValidUtf8(line))
      result.Lines.push_back(std::move(line));
    else
      result.State = TProfileState::Damaged;
  }
  ReportReadProblem(fileName, result.State == TProfileState::Clean
                                  ? std::string()
                                  : "Settings file " + fileName +
                                        " is damaged: it holds bytes that are not UTF-8 text; "
                                        "only its readable lines are used");
  return result;
}

// The lines that count of the file, as read last when it has not changed since.
class TProfileCache {
 public:
  std::shared_ptr<const TProfileText> Get(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) {
      std::lock_guard lock(FLock);
      const auto found = FFiles.find(fileName);
      if (found != FFiles.end() && found->second.Stamp == TFileStamp(st) && found->second.Settled)
        return found->second.Text;
    }
    TFileStamp stamp;
    auto text = std::make_shared<const TProfileText>(ReadProfile(fileName, &stamp));
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::lock_guard lock(FLock);
    if (text->State == TProfileState::Missing || text->State == TProfileState::Unusable) {
      FFiles.erase(fileName);
    } else {
      // A change within the same tick of the file system's clock as this read would leave
      // every time as it is: a copy of a file that changed so recently is not trusted.
      const int64_t age =
          Nanoseconds(now) - std::max(Nanoseconds(stamp.Modified), Nanoseconds(stamp.Changed));
      FFiles[fileName] = {stamp, text, age >= SettleTime};
    }
    return text;
  }
  void Forget(const std::string& fileName) {
    std::lock_guard lock(FLock);
    FFiles.erase(fileName);
  }

 private:
  static constexpr int64_t SettleTime = 1000000000;  // ns; coarser than any file system's clock
  struct TEntry {
    TFileStamp Stamp;
    std::shared_ptr<const TProfileText> Text;
    bool Settled = false;
  };
  std::mutex FLock;
  std::map<std::string, TEntry> FFiles;
};

TProfileCache& ProfileCache() {
  static auto* cache = new TProfileCache();  // never destroyed: threads may read at exit
  return *cache;
}

// A name beside FileName for the copy of a damaged file: "<file>.damaged-YYYYMMDD-hhmmss",
// with "-2", "-3", ... when the second has one already. Empty when none can be made.
std::string KeepAside(const std::string& fileName) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = fileName + ".damaged-" + stamp;
  for (int n = 1; n < 100; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    // A second name for the same file: the file itself stays until the rewrite replaces
    // it, so nothing is lost if the rewrite fails. File systems without links move it.
    if (::link(fileName.c_str(), name.c_str()) == 0) return name;
    if (errno == EEXIST) continue;
    if (::renameat2(AT_FDCWD, fileName.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
      return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

// The section name of a "[name]" line, or nothing for other lines.
bool SectionOf(std::string_view line, std::string_view& name) {
  const std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() != '[') return false;
  const auto close = t.find(']');
  name =
      TrimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

// Text as one line of UTF-8 that reads back as written: a line break in it would write
// further keys of its own, and bytes that are not text would make the file damaged.
std::string OneTextLine(std::string_view text) {
  std::string line = MakeValidUtf8(text);
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return line;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  value = line.substr(eq + 1);
  return true;
}
}  // namespace

namespace {
// Calls Visit with the key and the raw value of each key line of the first section of that
// name, until Visit returns false. A file that cannot be read reads as a missing one.
template <class TVisit>
void VisitSection(const std::string& fileName, std::string_view section, TVisit visit) {
  bool inSection = false;
  const std::shared_ptr<const TProfileText> text = ProfileCache().Get(fileName);
  for (const std::string& line : text->Lines) {
    std::string_view name, k, v;
    if (SectionOf(line, name)) {
      if (inSection) return;  // only the first section of that name counts
      inSection = SameText(name, section);
    } else if (inSection && KeyOf(line, k, v) && !visit(k, v)) {
      return;
    }
  }
}
}  // namespace

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  std::string result(defaultValue);
  VisitSection(FFileName, section, [&](std::string_view k, std::string_view v) {
    if (!SameText(k, key)) return true;
    v = TrimBlanks(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    result = std::string(Utf8Prefix(v, MaxValueLength));
    return false;
  });
  return result;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string entry = OneTextLine(key) + "=" + OneTextLine(value);
  Modify([&](std::vector<std::string>& lines) {
    // Find the section, the key inside it, and the last non-blank line of the section.
    size_t sectionLine = lines.size(), keyLine = lines.size(), lastLine = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view name, k, v;
      if (SectionOf(lines[i], name)) {
        if (sectionLine != lines.size()) break;
        if (SameText(name, section)) sectionLine = lastLine = i;
      } else if (sectionLine != lines.size()) {
        if (!TrimBlanks(lines[i]).empty()) lastLine = i;
        if (KeyOf(lines[i], k, v) && SameText(k, key)) {
          keyLine = i;
          break;
        }
      }
    }
    if (keyLine != lines.size()) {
      lines[keyLine] = entry;
    } else if (sectionLine != lines.size()) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastLine) + 1, entry);
    } else {
      if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(entry);
    }
    return true;
  });
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  VisitSection(FFileName, section, [&](std::string_view k, std::string_view) {
    if (!k.empty() && k.front() != ';') keys.emplace_back(k);
    return true;
  });
  return keys;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Modify([&](std::vector<std::string>& lines) {
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view name, k, v;
      if (SectionOf(lines[i], name)) {
        if (inSection) break;
        inSection = SameText(name, section);
      } else if (inSection && KeyOf(lines[i], k, v) && SameText(k, key)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  });
}

void TIniFile::Modify(const std::function<bool(std::vector<std::string>&)>& change) {
  const std::string failure = "Unable to write to " + FFileName;
  std::lock_guard lock(WriteLock);
  const TProfileLock profileLock(FFileName, failure);
  // The file as it is now, not as a reader saw it a moment ago. One that cannot be read
  // may not be replaced by one that holds only this change.
  const TProfileText current = ReadProfile(FFileName);
  if (current.State == TProfileState::Unusable) throw EInOutError(failure);
  std::vector<std::string> lines = current.Lines;
  if (!change(lines)) return;  // nothing to write
  // The rename below would replace a file that the user made read-only: refuse it,
  // as writing in place would be refused. A file that grants nobody the right to write
  // counts as read-only for root too, whom the permission bits do not stop. A link in
  // the file's place is replaced, never written through.
  struct stat existing {};
  const bool exists = ::lstat(FFileName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (exists && ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                 ::access(FFileName.c_str(), W_OK) != 0))
    throw EInOutError(failure);

  // The mark stays: without it, bytes that follow it would start the first line anew.
  std::string text = current.ByteOrderMark ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : lines) text += line + "\r\n";
  // The program never makes a file that it would not read again.
  if (static_cast<int64_t>(text.size()) > MaxFileSize) {
    Tell(Format("%s: the settings would take more than %d MB", failure, MaxFileSize >> 20));
    throw EInOutError(failure);
  }
  const bool keptAside =
      current.State == TProfileState::Damaged || current.State == TProfileState::TooLarge;

  // One temporary name, which the profile lock keeps for this writer alone. It is
  // created anew, never opened: whatever stands there (a link planted to make the write
  // go elsewhere, what a crashed writer left) is removed first, not followed.
  const std::string temp = FFileName + ".~new";
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // A new file is readable by its owner only, as it holds the account password; a
  // rewritten one keeps the permissions that it had.
  TDescriptor file{::open(temp.c_str(), flags, 0600)};
  if (file.Fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)
    file.Fd = ::open(temp.c_str(), flags, 0600);
  if (file.Fd < 0) throw EInOutError(failure);
  if (exists && !keptAside) (void)::fchmod(file.Fd, existing.st_mode & 07777);  // else 0600
  const bool written =
      ::write(file.Fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(file.Fd) == 0;
  file.Fd = -1;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    throw EInOutError(failure);
  }
  // What could not be read as settings is not lost with the rewrite.
  if (keptAside) {
    const std::string kept = KeepAside(FFileName);
    if (kept.empty()) {
      ::unlink(temp.c_str());
      Tell(failure + ": the damaged settings file could not be kept aside");
      throw EInOutError(failure);
    }
    Tell("Settings file " + FFileName + " could not be read as settings; it is kept as " + kept +
         ", and the settings are saved in a new file");
  }
  const bool renamed = ::rename(temp.c_str(), FFileName.c_str()) == 0;
  ProfileCache().Forget(FFileName);
  if (!renamed) {
    ::unlink(temp.c_str());
    throw EInOutError(failure);
  }
}

#include "core/uIniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"

namespace {
// Serialises read-modify-write cycles of every profile file in the process.
std::mutex WriteLock;
std::atomic<unsigned> TempCounter{0};

// An exclusive lock on the file "<profile>.lock" beside the profile, held while one
// process rewrites the profile, so that programs sharing an application folder never
// lose each other's writes. The lock file stays; only its lock matters.
class TProfileLock {
 public:
  // Waits for the lock; raises EInOutError with Failure when it cannot be had.
  TProfileLock(const std::string& profileName, const std::string& failure) {
    const std::string lockName = profileName + ".lock";
    FHandle = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle < 0) FHandle = ::open(lockName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0) throw EInOutError(failure);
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
  if (LoggerService)
    CreateLogger("TIniFile")->Print(problem);
  else
    std::fprintf(stderr, "%s\n", problem.c_str());
}

// The lines of the file without their line ends, none when it does not exist; false
// when it exists but cannot be read. A file that is not UTF-8 text is read line by
// line all the same, and the user is told that it is damaged.
bool ReadLines(const std::string& fileName, std::vector<std::string>& lines,
               bool* byteOrderMark = nullptr) {
  lines.clear();
  if (byteOrderMark != nullptr) *byteOrderMark = false;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return true;
    ReportReadProblem(fileName, "Unable to read " + fileName + ": " + SysErrorMessage(error));
    return false;
  }
  std::string text;
  char buffer[65536];
  ssize_t count = 0;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(count));
  const int error = errno;
  ::close(fd);
  if (count < 0) {
    ReportReadProblem(fileName, "Unable to read " + fileName + ": " + SysErrorMessage(error));
    return false;
  }
  // Editors may begin a UTF-8 file with a byte order mark; it is not part of a line.
  std::string_view body = text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
    if (byteOrderMark != nullptr) *byteOrderMark = true;
  }
  ReportReadProblem(fileName, body.find('\0') == std::string_view::npos && IsValidUtf8(body)
                                  ? std::string()
                                  : "Settings file " + fileName +
                                        " is damaged: it holds bytes that are not UTF-8 text; "
                                        "only its readable lines are used");
  lines = SplitLines(body);
  return true;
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
// name, until Visit returns false. An unreadable file reads as a missing one.
template <class TVisit>
void VisitSection(const std::string& fileName, std::string_view section, TVisit visit) {
  bool inSection = false;
  std::vector<std::string> lines;
  (void)ReadLines(fileName, lines);
  for (const std::string& line : lines) {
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
  // A value is one line: a line break in it would write further keys of its own.
  std::string line(value);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  const std::string entry = std::string(key) + "=" + line;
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
  // A file that cannot be read may not be replaced by one that holds only this change.
  std::vector<std::string> lines;
  bool byteOrderMark = false;
  if (!ReadLines(FFileName, lines, &byteOrderMark)) throw EInOutError(failure);
  if (!change(lines)) return;  // nothing to write
  // The rename below would replace a file that the user made read-only: refuse it,
  // as writing in place would be refused. A file that grants nobody the right to write
  // counts as read-only for root too, whom the permission bits do not stop.
  struct stat existing {};
  const bool exists = ::stat(FFileName.c_str(), &existing) == 0;
  if (exists && ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                 ::access(FFileName.c_str(), W_OK) != 0))
    throw EInOutError(failure);

  // The mark stays: without it, bytes that follow it would start the first line anew.
  std::string text = byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : lines) text += line + "\r\n";

  const std::string temp =
      FFileName + ".~" + std::to_string(::getpid()) + "." + std::to_string(TempCounter++);
  // A new file is readable by its owner only, as it holds the account password; a
  // rewritten one keeps the permissions that it had.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EInOutError(failure);
  if (exists) (void)::fchmod(fd, existing.st_mode & 07777);  // failing, it stays 0600
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), FFileName.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw EInOutError(failure);
  }
}

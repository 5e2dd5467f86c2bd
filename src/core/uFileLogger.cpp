#include "core/uFileLogger.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/uExceptions.h"
#include "core/uPasswordFilter.h"
#include "core/uReg.h"
#include "core/uUnicode.h"

std::vector<std::string> MutedModules;

namespace {
// "YYYY-MM-DD hh:nn:ss.zzz" in local time.
std::string Timestamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  return text;
}
}  // namespace

std::shared_ptr<ILogger> CreateLogger(std::string_view name) {
  return LoggerService->CreateLogger(name);
}

TFileLoggerService::TFileLoggerService(std::string logFileName, size_t keptBytes)
    : FLogFileName(std::move(logFileName)), FKeptBytes(keptBytes) {}

std::shared_ptr<ILogger> TFileLoggerService::CreateLogger(std::string_view name) {
  return std::make_shared<TSimpleFileLogger>(*this, std::string(name));
}

std::string TFileLoggerService::GetContent() {
  std::lock_guard lock(FLock);
  std::string content = "Session started";
  content.reserve(FCurrentBytes + 100);
  if (FDroppedLines > 0)
    content += "\r\n[" + std::to_string(FDroppedLines) +
               " earlier lines are left out here; the log file " + FLogFileName + " holds them]";
  for (const std::string& line : FCurrentLog) content += "\r\n" + line;
  return content;
}

void TFileLoggerService::KeepLine(std::string line) {
  // A line longer than the whole tail keeps its beginning, where its meaning is.
  if (line.size() + 2 > FKeptBytes) {
    size_t cut = FKeptBytes / 2;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  FCurrentBytes += line.size() + 2;
  FCurrentLog.push_back(std::move(line));
  while (FCurrentBytes > FKeptBytes && FCurrentLog.size() > 1) {
    FCurrentBytes -= FCurrentLog.front().size() + 2;
    FCurrentLog.pop_front();
    ++FDroppedLines;
  }
}

void TFileLoggerService::WriteLogLine(std::string_view moduleName, std::string_view message) {
  std::lock_guard lock(FLock);
  if (std::find(MutedModules.begin(), MutedModules.end(), moduleName) != MutedModules.end()) return;
  // Passwords never reach the log: it is attached to bug reports and kept for ever. They
  // are hidden while the message still has its line breaks, which end what they hide; then
  // nothing the message carries can start a line of its own or drive a terminal.
  const std::string line = Timestamp() + " [" + std::string(moduleName) +
                           "]: " + EscapeControlCharacters(HidePasswords(message));
  KeepLine(line);

  const std::string failure = AppendToFile(line + "\r\n");
  if (failure.empty()) {
    FFileFailed = false;
    return;
  }
  // Logging never stops the work that logs: the line stays in memory, and the user
  // learns once per stretch of failures that the file misses lines.
  if (FFileFailed) return;
  FFileFailed = true;
  const std::string notice = Timestamp() + " [TFileLoggerService]: Unable to write to " +
                             FLogFileName + ": " + failure +
                             "; log lines are kept in memory until it can be written again";
  KeepLine(notice);
  std::fprintf(stderr, "%s\n", notice.c_str());
}

std::string TFileLoggerService::AppendToFile(const std::string& text) {
  // Readable by its owner only: the log names the FTP accounts of sent files.
  const int fd = ::open(FLogFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return SysErrorMessage(errno);
  const ssize_t written = ::write(fd, text.data(), text.size());
  const int writeError = errno;
  const int closed = ::close(fd);
  const int closeError = errno;
  if (written != static_cast<ssize_t>(text.size()))
    return SysErrorMessage(written < 0 ? writeError : ENOSPC);
  if (closed != 0) return SysErrorMessage(closeError);
  return {};
}

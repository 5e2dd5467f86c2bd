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

TFileLoggerService::TFileLoggerService(std::string logFileName)
    : FLogFileName(std::move(logFileName)), FCurrentLog("Session started") {}

std::shared_ptr<ILogger> TFileLoggerService::CreateLogger(std::string_view name) {
  return std::make_shared<TSimpleFileLogger>(*this, std::string(name));
}

std::string TFileLoggerService::GetContent() {
  std::lock_guard lock(FLock);
  return FCurrentLog;
}

void TFileLoggerService::WriteLogLine(std::string_view moduleName, std::string_view message) {
  std::lock_guard lock(FLock);
  if (std::find(MutedModules.begin(), MutedModules.end(), moduleName) != MutedModules.end()) return;
  // Passwords never reach the log: it is attached to bug reports and kept for ever.
  const std::string line =
      Timestamp() + " [" + std::string(moduleName) + "]: " + HidePasswords(message);
  FCurrentLog += "\r\n" + line;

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
  FCurrentLog += "\r\n" + notice;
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

#pragma once
// The log: timestamped lines appended to the log file, one open-append-close per line,
// and the latest lines of the run kept in memory for bug reports. A log file that cannot
// be written never fails the caller: the line is kept in memory and the failure is
// reported once, to the in-memory log and to standard error. Passwords in the messages
// are hidden (HidePasswords) before a line is kept or written, and every line is one
// line of text: control characters and invalid UTF-8, which may come from the network
// or from file names, are written as escapes (EscapeControlCharacters).

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/uLogger.h"

// Component names whose lines are dropped. Changed only before logging starts.
extern std::vector<std::string> MutedModules;

// Any thread: each line is written under one lock.
class TFileLoggerService : public ILoggerService {
 public:
  // How much of the run's log GetContent gives, in bytes: the latest lines, some
  // thousands of them, enough to show what led to a fault without making a bug report
  // large or letting a long run hold an ever growing log.
  static constexpr size_t DefaultKeptBytes = 1 << 20;

  explicit TFileLoggerService(std::string logFileName, size_t keptBytes = DefaultKeptBytes);

  [[nodiscard]] std::shared_ptr<ILogger> CreateLogger(std::string_view name) override;
  // "Session started", then the latest lines that fit in the kept bytes; when earlier
  // lines were let go, a line that says how many comes first.
  [[nodiscard]] std::string GetContent() override;

  // Called from any thread; never raises for the log file.
  void WriteLogLine(std::string_view moduleName, std::string_view message);
  [[nodiscard]] const std::string& LogFileName() const { return FLogFileName; }

 private:
  // Appends Text to the log file; the system's error text when that fails, else empty.
  [[nodiscard]] std::string AppendToFile(const std::string& text);

  // Keeps Line in the tail, letting the oldest lines go past the kept bytes.
  void KeepLine(std::string line);

  std::string FLogFileName;
  size_t FKeptBytes;
  std::deque<std::string> FCurrentLog;  // the latest lines, oldest first
  size_t FCurrentBytes = 0;             // their bytes, each with its line break
  int64_t FDroppedLines = 0;            // lines let go from the front
  std::mutex FLock;
  bool FFileFailed = false;  // the last write to the file failed and was reported
};

class TSimpleFileLogger : public ILogger {
 public:
  // The service is not owned: it outlives every component that logs.
  TSimpleFileLogger(TFileLoggerService& service, std::string moduleName)
      : FModuleName(std::move(moduleName)), FService(service) {}
  using ILogger::Print;
  void Print(std::string_view logMessage) override {
    FService.WriteLogLine(FModuleName, logMessage);
  }

 private:
  std::string FModuleName;
  TFileLoggerService& FService;
};

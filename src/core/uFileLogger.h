#pragma once
// The log: timestamped lines appended to the log file, one open-append-close per line,
// and the whole log of the run kept in memory for bug reports. A log file that cannot
// be written never fails the caller: the line is kept in memory and the failure is
// reported once, to the in-memory log and to standard error. Passwords in the messages
// are hidden (HidePasswords) before a line is kept or written.

#include <mutex>
#include <string>
#include <vector>

#include "core/uLogger.h"

// Component names whose lines are dropped. Changed only before logging starts.
extern std::vector<std::string> MutedModules;

// Any thread: each line is written under one lock.
class TFileLoggerService : public ILoggerService {
 public:
  explicit TFileLoggerService(std::string logFileName);

  [[nodiscard]] std::shared_ptr<ILogger> CreateLogger(std::string_view name) override;
  [[nodiscard]] std::string GetContent() override;

  // Called from any thread; never raises for the log file.
  void WriteLogLine(std::string_view moduleName, std::string_view message);
  [[nodiscard]] const std::string& LogFileName() const { return FLogFileName; }

 private:
  // Appends Text to the log file; the system's error text when that fails, else empty.
  [[nodiscard]] std::string AppendToFile(const std::string& text);

  std::string FLogFileName;
  std::string FCurrentLog;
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

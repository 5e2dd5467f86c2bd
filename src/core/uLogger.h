#pragma once
// Component loggers: each component writes its lines under its own class name.

#include <memory>
#include <string>
#include <string_view>

#include "core/uFormat.h"

class ILogger {
 public:
  virtual ~ILogger() = default;
  // Writes one line. A log file that cannot be written does not raise: the line is kept
  // in the in-memory log.
  virtual void Print(std::string_view logMessage) = 0;
  // Formats Args into Fmt and writes the result; a mismatched template raises
  // EConvertError and logs nothing.
  template <class... Args>
  void Print(std::string_view fmt, const Args&... args) {
    Print(std::string_view(Format(fmt, args...)));
  }
};

class ILoggerService {
 public:
  virtual ~ILoggerService() = default;
  [[nodiscard]] virtual std::shared_ptr<ILogger> CreateLogger(std::string_view name) = 0;
  // A copy of the whole log of this run, starting with "Session started".
  [[nodiscard]] virtual std::string GetContent() = 0;
};

// A logger for Name from the LoggerService slot.
[[nodiscard]] std::shared_ptr<ILogger> CreateLogger(std::string_view name);

#pragma once
// Driving the display as a person would: the pointer and keyboard through xdotool,
// windows found by their class and size, screenshots of the whole screen, and the desktop
// program as a separate process.

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs a shell command; its standard output, or nullopt when it failed.
std::optional<std::string> Shell(const std::string& command);
// Runs xdotool with Arguments (already quoted for the shell); its output.
std::string XdoTool(const std::string& arguments);
// Quotes Text for the shell.
std::string Quote(const std::string& text);

// The visible windows of class Class, with their geometry on the screen.
std::vector<std::pair<std::string, QRect>> VisibleWindows(const std::string& windowClass);
// The name of the window that has the keyboard.
std::string ActiveWindowName();
// The place on the screen of the window that has the keyboard.
QRect ActiveWindowGeometry();
// Waits up to Timeout for the window named Name to have the keyboard.
bool WaitForActiveWindow(const std::string& name,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The whole screen as the compositor shows it; also written to FileName when given.
QImage Screenshot(const std::string& fileName = {});

// Polls Done every 50 ms (processing window events) until it holds or Timeout passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A program started with its arguments, sharing the display; killed when still running
// at the end.
class TProgram {
 public:
  explicit TProgram(const std::vector<std::string>& argv);
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  [[nodiscard]] pid_t Pid() const { return FPid; }
  // Waits up to Timeout for the program to end; its exit status, or nullopt when it is
  // still running or was ended by a signal.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

 private:
  pid_t FPid = -1;
  bool FEnded = false;
};

#include "DesktopSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/TestApp.h"

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::optional<std::string> Shell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::string XdoTool(const std::string& arguments) {
  return Shell("xdotool " + arguments + " 2>/dev/null").value_or("");
}

namespace {
// A window's place on the screen from what xdotool prints for Arguments, which ask for one
// window's geometry in its shell-friendly form ("getwindowgeometry --shell").
QRect Geometry(const std::string& arguments) {
  int x = 0, y = 0, w = 0, h = 0;
  std::istringstream lines(XdoTool(arguments));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") x = value;
    if (key == "Y") y = value;
    if (key == "WIDTH") w = value;
    if (key == "HEIGHT") h = value;
  }
  return {x, y, w, h};
}
}  // namespace

std::vector<std::pair<std::string, QRect>> VisibleWindows(const std::string& windowClass) {
  std::vector<std::pair<std::string, QRect>> windows;
  std::istringstream ids(XdoTool("search --onlyvisible --classname " + Quote(windowClass)));
  std::string id;
  while (ids >> id) windows.push_back({id, Geometry("getwindowgeometry --shell " + id)});
  return windows;
}

QRect ActiveWindowGeometry() {
  return Geometry("getactivewindow getwindowgeometry --shell");
}

std::string ActiveWindowName() {
  std::string name = XdoTool("getactivewindow getwindowname");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

bool WaitForActiveWindow(const std::string& name, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return ActiveWindowName() == name; }, timeout);
}

QImage Screenshot(const std::string& fileName) {
  TTempFolder folder;
  const std::string path = fileName.empty() ? folder.Path("screen.png") : fileName;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!Shell("import -window root " + Quote(path))) throw std::runtime_error("import failed");
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TProgram::TProgram(const std::vector<std::string>& argv) {
  FPid = ::fork();
  if (FPid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (FPid < 0) throw std::runtime_error("fork failed");
}

namespace {
// The display's compositor (xcompmgr) can leave a new window unpainted when it gets the id
// of a window of a program that has just ended. The X server gives each new client the
// lowest free slot, and with it the range of its window ids: once the ended program's
// windows are gone, a connection of the tests' own takes its slot for the rest of the
// run, so that the next program's windows get ids never used before.
void HoldSlotOfEnded(pid_t pid) {
  WaitFor(
      [pid] {
        return !Shell("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null").has_value();
      },
      std::chrono::seconds(5));
  static std::vector<std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>> held;
  held.emplace_back(xcb_connect(nullptr, nullptr), &xcb_disconnect);
}
}  // namespace

TProgram::~TProgram() {
  if (FEnded || FPid <= 0) return;
  ::kill(FPid, SIGKILL);
  int status = 0;
  ::waitpid(FPid, &status, 0);
  HoldSlotOfEnded(FPid);
}

std::optional<int> TProgram::WaitForExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(FPid, &status, WNOHANG);
    if (done == FPid) {
      FEnded = true;
      HoldSlotOfEnded(FPid);
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

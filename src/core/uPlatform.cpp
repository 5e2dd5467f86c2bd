/*
 * Holds the process-wide platform object and a fallback, TPlatformBase, that answers without
 * asking a person. Platform() reads an atomic raw pointer, so any thread gets the current
 * implementation without a lock. InstallPlatform keeps the owning shared_ptr of the new platform
 * and of every platform it replaces. Errors that end an operation go through
 * HandleApplicationException, which drops EAbort silently and passes everything else to the
 * installed platform's HandleException. The fallback finds its folders from /proc/self/exe, HOME
 * and the XDG user-dirs file, and reads its tick from the steady clock.
 */
#include "core/uPlatform.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "core/uExceptions.h"
#include "core/uUtils.h"

namespace {
// Starts as the non-interactive base, so Platform() answers even before any front end installs its
// own platform.
std::shared_ptr<IPlatform> InstalledPlatform = std::make_shared<TPlatformBase>();
std::atomic<IPlatform*> CurrentPlatform{InstalledPlatform.get()};

// "$HOME/Documents" style value of an XDG user-dirs line, with $HOME expanded.
std::string ExpandHome(std::string value, const std::string& home) {
  if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
  return value;
}
}  // namespace

IPlatform& Platform() {
  return *CurrentPlatform.load();
}

void InstallPlatform(std::shared_ptr<IPlatform> platform) {
  // The previous platform stays alive: threads that read it just before the switch may
  // still be inside one of its calls.
  static std::vector<std::shared_ptr<IPlatform>> retired;
  // retired is never emptied, so every platform that was ever installed lives until the program
  // exits.
  retired.push_back(InstalledPlatform);
  InstalledPlatform = std::move(platform);
  // The pointer is published only after InstalledPlatform owns the new object, so a reader never
  // gets a pointer that nothing owns.
  CurrentPlatform = InstalledPlatform.get();
}

void HandleApplicationException(std::exception_ptr error) {
  try {
    // Rethrowing is how the code tests which type of exception an exception_ptr holds.
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
    Platform().HandleException(std::current_exception());
  }
}

std::string ExceptionClassName(const std::exception& e) {
  // An error from the program's own Exception hierarchy reports its own ClassName; any other
  // std::exception is shown under the generic name.
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  return "Exception";
}

int TPlatformBase::ShowMessageBox(const std::string&, unsigned style) {
  // With no one to ask, every box is answered at once with its negative button.
  return NegativeAnswer(style);
}

int TPlatformBase::NegativeAnswer(unsigned style) {
  // The low four bits hold the button set, and the icon and default-button flags lie above them.
  // Example: MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 0x04 and gives IDNO.
  switch (style & 0x0F) {
    case MB_YESNO:
      return IDNO;
    case MB_OKCANCEL:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

void TPlatformBase::ShellOpen(const std::string&, const std::string&) {}
void TPlatformBase::PlaySoundFile(const std::string&) {}
bool TPlatformBase::PlaySoundResource(const std::string&) {
  return false;
}

void TPlatformBase::HandleException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::cerr << ExceptionClassName(e) << ": " << e.what() << std::endl;
  }
}

bool TPlatformBase::ExecutePasswordDialog(std::string&, const TPasswordQuestion&) {
  // Nothing can be typed, so the dialog counts as not confirmed and the password stays unchanged.
  return false;
}

std::string TPlatformBase::GetExecutablePath() {
  char buffer[4096];
  // readlink adds no terminator, so the count it returns bounds the string. A failure (-1) or an
  // empty result gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string TPlatformBase::GetAppFolder() {
  return ExtractFilePath(GetExecutablePath());
}

// The documents folder as the desktop names it: XDG_DOCUMENTS_DIR of the user's
// user-dirs.dirs, otherwise the "Documents" folder of the home folder.
std::string TPlatformBase::GetDocumentsFolder() {
  const char* homeVar = std::getenv("HOME");
  // Without HOME there is no folder to name, and an empty result says so.
  if (homeVar == nullptr || *homeVar == 0) return {};
  const std::string home = homeVar;
  const char* configVar = std::getenv("XDG_CONFIG_HOME");
  // An unset or empty XDG_CONFIG_HOME falls back to the .config folder in the home folder.
  const std::string config = configVar && *configVar ? configVar : home + "/.config";
  // If the file is missing, the stream is in a failed state, so the loop runs no times and the
  // home fallback answers.
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(dirs, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    // Example: with HOME=/home/user, the line XDG_DOCUMENTS_DIR="$HOME/Docs/" gives $HOME/Docs/,
    // then /home/user/Docs/, and after trimming, /home/user/Docs.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    value = ExpandHome(value, home);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    // Trimming keeps a lone "/". An empty value moves on to the later lines. Every result is cut
    // to 260 bytes.
    if (!value.empty()) return value.substr(0, 260);
  }
  return (home + "/Documents").substr(0, 260);
}

uint32_t TPlatformBase::GetTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The millisecond count is truncated to 32 bits, so the tick wraps about every 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

#include "app/cli/uCliPlatform.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "core/uLogger.h"
#include "core/uUtils.h"

std::string TCliPlatform::GetAppFolder() {
  return FHome.empty() ? TPlatformBase::GetAppFolder() : IncludeTrailingPathDelimiter(FHome);
}

int TCliPlatform::ShowMessageBox(const std::string& text, unsigned style) {
  if (OverwriteAnswer &&
      text.find("already exists. Do you want to overwrite it?") != std::string::npos)
    return *OverwriteAnswer;
  const bool yesNo = (style & 0x0F) == MB_YESNO;
  if (!yesNo || !::isatty(STDIN_FILENO)) {
    std::cerr << text << "\n";
    return TPlatformBase::ShowMessageBox(text, style);
  }
  for (;;) {
    std::cerr << text << " [y/n] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return IDNO;
    if (answer == "y" || answer == "Y" || answer == "yes") return IDYES;
    if (answer == "n" || answer == "N" || answer == "no") return IDNO;
  }
}

void TCliPlatform::HandleException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    CreateLogger("zorvane-cli")->Print("%s: %s", ExceptionClassName(e), std::string(e.what()));
    std::lock_guard lock(FLock);
    if (FFirstError.empty()) FFirstError = e.what();
  }
}

std::string TCliPlatform::FirstError() {
  std::lock_guard lock(FLock);
  return FFirstError;
}

bool TCliPlatform::ExecutePasswordDialog(std::string& password) {
  if (Password) {
    password = *Password;
    return true;
  }
  if (!::isatty(STDIN_FILENO)) return false;
  std::cerr << "This file is protected with password. Password: " << std::flush;
  termios saved{};
  ::tcgetattr(STDIN_FILENO, &saved);
  termios silent = saved;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  std::string typed;
  const bool read = static_cast<bool>(std::getline(std::cin, typed));
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cerr << "\n";
  if (!read) return false;
  password = typed;
  return true;
}

#include "app/cli/uCliPlatform.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

#include <iostream>

#include "core/uAbort.h"
#include "core/uLogger.h"
#include "core/uUtils.h"

namespace {
// The terminal's settings from before a password prompt turned its echo off, for a
// signal that ends the prompt to put them back at once.
termios EchoedTerminal{};
std::atomic<bool> EchoIsOff{false};  // lock-free, so a signal handler may use it
}  // namespace

void RestoreTerminalEcho() {
  if (EchoIsOff.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &EchoedTerminal);
}

bool TCliPlatform::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    // Short waits, so that a question is given up as soon as the program is going down
    // or the operation of this thread is told to stop (Ctrl-C, a signal to end).
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (QuestionsAborted() || AbortRequested()) return false;
    const int ready = ::poll(&input, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
}

std::string TCliPlatform::GetAppFolder() {
  return FHome.empty() ? TPlatformBase::GetAppFolder() : IncludeTrailingPathDelimiter(FHome);
}

int TCliPlatform::ShowMessageBox(const std::string& text, unsigned style) {
  if (OverwriteAnswer &&
      text.find("already exists. Do you want to overwrite it?") != std::string::npos)
    return *OverwriteAnswer;
  const bool yesNo = (style & 0x0F) == MB_YESNO;
  // A failure that the user may mend and try again: without a terminal nobody can, and a
  // "no" ends the operation with the failure as its error.
  static const std::string retry = " Would you like to try again?";
  const bool retryQuestion = yesNo && text.size() > retry.size() && text.ends_with(retry);
  const auto declined = [&] {
    if (retryQuestion) {
      std::lock_guard lock(FLock);
      if (FFirstError.empty()) FFirstError = text.substr(0, text.size() - retry.size());
    }
    return IDNO;
  };
  if (retryQuestion && !::isatty(STDIN_FILENO)) return declined();
  if (!yesNo || !::isatty(STDIN_FILENO)) {
    std::cerr << text << "\n";
    return TPlatformBase::ShowMessageBox(text, style);
  }
  for (;;) {
    std::cerr << text << " [y/n] " << std::flush;
    std::string answer;
    if (!ReadLine(answer)) return IDNO;  // Ctrl-C or the end of the input
    if (answer == "y" || answer == "Y" || answer == "yes") return IDYES;
    if (answer == "n" || answer == "N" || answer == "no") return declined();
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

bool TCliPlatform::ExecutePasswordDialog(std::string& password, const TPasswordQuestion& question) {
  std::string refusal;
  const bool given = [&] {
    if (Password) {
      // A password of the command line that proved wrong cannot be asked again.
      if (FPasswordGiven) {
        refusal = question.Problem.empty() ? "No password" : question.Problem;
        return false;
      }
      FPasswordGiven = true;
      password = *Password;
      return true;
    }
    if (!::isatty(STDIN_FILENO)) {
      refusal =
          "No password: the file is protected with one; give it with --password-file, or run "
          "zorvane-cli on a terminal to type it";
      return false;
    }
    if (!question.Problem.empty()) std::cerr << question.Problem << "\n";
    if (!question.Note.empty()) std::cerr << question.Note << "\n";
    if (AskOnTerminal("This file is protected with password. Password: ", password)) return true;
    refusal = "No password was given: the file was not picked up";
    return false;
  }();
  std::lock_guard lock(FLock);
  FPasswordRefusal = refusal;
  return given;
}

std::string TCliPlatform::PasswordRefusal() {
  std::lock_guard lock(FLock);
  return FPasswordRefusal;
}

bool TCliPlatform::AskOnTerminal(const std::string& prompt, std::string& password) {
  if (!::isatty(STDIN_FILENO)) return false;
  // Echo goes off before the prompt shows: what is typed once it shows is never seen.
  termios saved{};
  ::tcgetattr(STDIN_FILENO, &saved);
  termios silent = saved;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  EchoedTerminal = saved;
  EchoIsOff = true;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  std::cerr << prompt << std::flush;
  std::string typed;
  const bool read = ReadLine(typed);
  EchoIsOff = false;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cerr << "\n";
  if (!read) return false;
  password = typed;
  return true;
}

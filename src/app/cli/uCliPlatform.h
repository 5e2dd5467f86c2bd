#pragma once
// The terminal's platform: questions asked on the terminal unless a flag answers them,
// the password typed without echo, errors kept for the exit status.

#include <mutex>
#include <optional>
#include <string>

#include "core/uPlatform.h"

class TCliPlatform : public TPlatformBase {
 public:
  explicit TCliPlatform(std::string home) : FHome(std::move(home)) {}

  // The answer to "already exists. Do you want to overwrite it?" (IDYES or IDNO).
  std::optional<int> OverwriteAnswer;
  // The password to give when one is asked for.
  std::optional<std::string> Password;

  // Yes/no questions are asked on the terminal. A failure's "try again?" declined, or met
  // without a terminal, becomes the operation's error.
  int ShowMessageBox(const std::string& text, unsigned style) override;
  void HandleException(std::exception_ptr error) override;
  // The password given by a flag, once; else asked on the terminal, after the question's
  // problem and note. Without an answer, PasswordRefusal says why.
  bool ExecutePasswordDialog(std::string& password, const TPasswordQuestion& question) override;
  [[nodiscard]] std::string GetAppFolder() override;

  // Asks for a password on the terminal without echo; false without a terminal, at the
  // end of the input, once questions are aborted, or once the operation of the calling
  // thread is told to stop (its abort scope). The echo comes back whatever ends it.
  bool AskOnTerminal(const std::string& prompt, std::string& password);

  // The message of the first error that ended an operation; empty when none did.
  [[nodiscard]] std::string FirstError();
  // Why the last password request got no password; empty when it got one.
  [[nodiscard]] std::string PasswordRefusal();

 private:
  // One line typed on standard input, without its end; false at its end or once questions
  // are aborted.
  bool ReadLine(std::string& line);

  std::string FHome;
  std::mutex FLock;
  std::string FFirstError;
  std::string FPasswordRefusal;
  bool FPasswordGiven = false;  // the flag's password has been handed out
};

// Puts back the terminal's echo when a password prompt has turned it off. Safe in a
// signal handler, so that a signal that ends the program never leaves the echo off.
void RestoreTerminalEcho();

#pragma once
// Questions that a transfer thread needs the user to answer: the asking thread posts a
// request and waits; the window thread shows the dialog on its next Idle and hands the
// answer back.

#include <atomic>
#include <mutex>
#include <string>

#include "core/uPlatform.h"

class IUserInteractions {
 public:
  virtual ~IUserInteractions() = default;
  // Blocks until the user confirmed (true, with the text in Password, possibly empty)
  // or aborted (false). The prompt shows Question's texts. Never call it on the window
  // thread.
  virtual bool AskForPassword(std::string& password, const TPasswordQuestion& question = {}) = 0;
};

// AskForPassword on a transfer thread, Idle on the window thread.
class TFormsUserInteractions : public IUserInteractions {
 public:
  bool AskForPassword(std::string& password, const TPasswordQuestion& question = {}) override;
  // Shows the dialog of a pending request; call it regularly on the window thread while
  // the main window is visible.
  void Idle();

 private:
  std::atomic<bool> FPasswordRequest{false};
  std::atomic<bool> PasswordRequestShowing{false};
  std::mutex FLock;  // guards FPassword and FQuestion
  std::string FPassword;
  TPasswordQuestion FQuestion;  // what the pending request's prompt tells
  std::atomic<bool> FPasswordProvided{false};
};

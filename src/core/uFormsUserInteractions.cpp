/*
 * Hands a password question from a transfer thread to the window thread: AskForPassword posts the
 * question and polls a flag every millisecond, and Idle shows the dialog and clears the flag.
 */
#include "core/uFormsUserInteractions.h"

#include <chrono>
#include <thread>

#include "core/uPlatform.h"

bool TFormsUserInteractions::AskForPassword(std::string& password,
                                            const TPasswordQuestion& question) {
  {
    std::lock_guard lock(FLock);
    FQuestion = question;
  }
  // Cleared before the request is raised, so Idle treats this as a new request.
  PasswordRequestShowing = false;
  FPasswordRequest = true;
  while (FPasswordRequest) {
    if (Platform().QuestionsAborted()) {
      FPasswordRequest = false;  // nobody is left to answer: the pickup ends as refused
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(FLock);
  password = FPassword;
  return FPasswordProvided;
}

void TFormsUserInteractions::Idle() {
  if (!FPasswordRequest || PasswordRequestShowing || Platform().QuestionsAborted()) return;
  PasswordRequestShowing = true;
  std::string password;
  TPasswordQuestion question;
  {
    std::lock_guard lock(FLock);
    password = FPassword;
    question = FQuestion;
  }
  // An aborted dialog leaves the last accepted password as it was.
  const bool provided = Platform().ExecutePasswordDialog(password, question);
  if (provided) {
    std::lock_guard lock(FLock);
    FPassword = password;
  }
  // Stored before the request flag falls, because the waiting thread reads it as soon as its loop
  // ends.
  FPasswordProvided = provided;
  FPasswordRequest = false;
}

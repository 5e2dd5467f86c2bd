/*
 * Replaces the platform's dialogs, sounds, clock and folders with scripted answers, and records
 * the calls so tests can inspect them afterwards. ShowMessageBox and ExecutePasswordDialog consume
 * the queues that QueueAnswer and QueuePassword fill, front first. When a queue is empty, the base
 * platform answers the box and the dialog is refused. Recorded state sits behind FLock, and the
 * getters return copies so a test can read them while other threads keep calling.
 */
#include "support/ScriptedPlatform.h"

#include <algorithm>

void TScriptedPlatform::QueueAnswer(int button) {
  std::lock_guard lock(FLock);
  FAnswers.push_back(button);
}

void TScriptedPlatform::QueuePassword(std::optional<std::string> password) {
  std::lock_guard lock(FLock);
  FPasswords.push_back(std::move(password));
}

void TScriptedPlatform::SetTickSource(std::function<uint32_t()> source) {
  std::lock_guard lock(FLock);
  FTickSource = std::move(source);
}

void TScriptedPlatform::SetDocumentsFolder(std::string folder) {
  std::lock_guard lock(FLock);
  FDocumentsFolder = std::move(folder);
}

std::vector<TScriptedPlatform::TQuestion> TScriptedPlatform::Questions() const {
  std::lock_guard lock(FLock);
  return FQuestions;
}

std::vector<std::string> TScriptedPlatform::SoundsPlayed() const {
  std::lock_guard lock(FLock);
  return FSounds;
}

std::vector<std::string> TScriptedPlatform::HandledErrors() const {
  std::lock_guard lock(FLock);
  return FErrors;
}

std::vector<std::string> TScriptedPlatform::ShellOpens() const {
  std::lock_guard lock(FLock);
  return FShellOpens;
}

void TScriptedPlatform::ShellOpen(const std::string& fileName, const std::string& parameters) {
  std::lock_guard lock(FLock);
  FShellOpens.push_back(parameters.empty() ? fileName : fileName + " " + parameters);
}

int TScriptedPlatform::ShowMessageBox(const std::string& text, unsigned style) {
  // OnQuestion runs before the lock is taken, so a handler may call QueueAnswer or other locking
  // members without deadlocking on the non-recursive mutex.
  if (OnQuestion) OnQuestion({text, style});
  std::unique_lock lock(FLock);
  FQuestions.push_back({text, style});
  if (FAnswers.empty() || QuestionsAborted()) {
    // The question is already recorded; the base class then answers without FLock held.
    lock.unlock();
    return TPlatformBase::ShowMessageBox(text, style);
  }
  const int answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

void TScriptedPlatform::PlaySoundFile(const std::string& path) {
  std::lock_guard lock(FLock);
  FSounds.push_back("file:" + path);
}

bool TScriptedPlatform::PlaySoundResource(const std::string& name) {
  std::lock_guard lock(FLock);
  // Names outside SoundResources return false and leave no record.
  if (std::find(SoundResources.begin(), SoundResources.end(), name) == SoundResources.end())
    return false;
  FSounds.push_back("resource:" + name);
  return true;
}

void TScriptedPlatform::HandleException(std::exception_ptr error) {
  // Only exceptions derived from std::exception are recorded; any other type propagates out of
  // this method.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::lock_guard lock(FLock);
    FErrors.push_back(ExceptionClassName(e) + ": " + e.what());
  }
}

bool TScriptedPlatform::ExecutePasswordDialog(std::string& password,
                                              const TPasswordQuestion& question) {
  ++FPasswordDialogs;
  std::lock_guard lock(FLock);
  FPasswordQuestions.push_back(question);
  // An empty queue and a queued nullopt both mean the dialog was cancelled, and both leave
  // Password unchanged.
  if (FPasswords.empty()) return false;
  auto answer = FPasswords.front();
  FPasswords.pop_front();
  if (!answer) return false;
  password = *answer;
  return true;
}

std::vector<TPasswordQuestion> TScriptedPlatform::PasswordQuestions() const {
  std::lock_guard lock(FLock);
  return FPasswordQuestions;
}

std::string TScriptedPlatform::GetDocumentsFolder() {
  {
    std::lock_guard lock(FLock);
    if (FDocumentsFolder) return *FDocumentsFolder;
  }
  return TPlatformBase::GetDocumentsFolder();
}

uint32_t TScriptedPlatform::GetTickCount() {
  // The source is copied under the lock and called outside it, so a slow clock function blocks no
  // other member.
  std::function<uint32_t()> source;
  {
    std::lock_guard lock(FLock);
    source = FTickSource;
  }
  return source ? source() : TPlatformBase::GetTickCount();
}

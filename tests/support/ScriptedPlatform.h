#pragma once
// A platform that answers from a script and records what was asked: for tests, benchmarks
// and fuzz targets. Safe to use from several threads.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/uPlatform.h"

class TScriptedPlatform : public TPlatformBase {
 public:
  struct TQuestion {
    std::string Text;
    unsigned Style;
  };

  explicit TScriptedPlatform(std::string appFolder) : FAppFolder(std::move(appFolder)) {}

  // Queues the answer of the next message box; without one a box gets its negative button.
  void QueueAnswer(int button);
  // Queues the outcome of the next password dialog; without one the dialog is aborted.
  void QueuePassword(std::optional<std::string> password);
  // Replaces the clock; an empty function restores the real one.
  void SetTickSource(std::function<uint32_t()> source);
  void SetDocumentsFolder(std::string folder);

  [[nodiscard]] std::vector<TQuestion> Questions() const;
  [[nodiscard]] std::vector<std::string> SoundsPlayed() const;
  [[nodiscard]] std::vector<std::string> HandledErrors() const;  // "ClassName: message"
  // What was opened, each as "file" or "file parameters".
  [[nodiscard]] std::vector<std::string> ShellOpens() const;
  [[nodiscard]] int PasswordDialogs() const { return FPasswordDialogs; }
  // What each password dialog told, in order.
  [[nodiscard]] std::vector<TPasswordQuestion> PasswordQuestions() const;

  int ShowMessageBox(const std::string& text, unsigned style) override;
  void ShellOpen(const std::string& fileName, const std::string& parameters) override;
  void PlaySoundFile(const std::string& path) override;
  bool PlaySoundResource(const std::string& name) override;
  void HandleException(std::exception_ptr error) override;
  bool ExecutePasswordDialog(std::string& password, const TPasswordQuestion& question) override;
  [[nodiscard]] std::string GetAppFolder() override { return FAppFolder; }
  [[nodiscard]] std::string GetDocumentsFolder() override;
  [[nodiscard]] uint32_t GetTickCount() override;

  // Called on the asking thread with each question before it is answered.
  std::function<void(const TQuestion&)> OnQuestion;
  // Built-in sounds this platform claims to have.
  std::vector<std::string> SoundResources{"success", "camera_click", "rollover"};

 private:
  mutable std::mutex FLock;
  std::string FAppFolder;
  std::optional<std::string> FDocumentsFolder;
  std::deque<int> FAnswers;
  std::deque<std::optional<std::string>> FPasswords;
  std::vector<TPasswordQuestion> FPasswordQuestions;
  std::vector<TQuestion> FQuestions;
  std::vector<std::string> FSounds;
  std::vector<std::string> FErrors;
  std::vector<std::string> FShellOpens;
  std::function<uint32_t()> FTickSource;
  std::atomic<int> FPasswordDialogs{0};
};

#pragma once
// Everything the engine needs from the desktop or the terminal it runs under. A front end
// installs its implementation at start; until then a non-interactive one answers.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

// Message box buttons and icons, and the buttons a box returns.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// The second button is the default one (Enter); without it the first is.
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The caption of every message box.
inline constexpr const char* ApplicationTitle = "Zorvane";

// What the password prompt tells beside its usual texts.
struct TPasswordQuestion {
  // Why it asks again, such as "The password is not correct."; empty the first time.
  std::string Problem;
  // What the person should know about this file's password, such as that a wrong one is
  // not always found; empty when there is nothing to add.
  std::string Note;
  bool operator==(const TPasswordQuestion&) const = default;
};

class IPlatform {
 public:
  virtual ~IPlatform() = default;

  // Asks the user; callable from any thread, blocks the caller until answered.
  virtual int ShowMessageBox(const std::string& text, unsigned style) = 0;
  // Opens a document, folder or web address with the desktop's default handler.
  virtual void ShellOpen(const std::string& fileName, const std::string& parameters) = 0;
  // Plays a sound file; replaces a sound still playing; returns at once.
  virtual void PlaySoundFile(const std::string& path) = 0;
  // Plays a built-in sound; false when the program has none of that name.
  virtual bool PlaySoundResource(const std::string& name) = 0;
  // The application-wide error handler; returns once the error has been dealt with.
  virtual void HandleException(std::exception_ptr error) = 0;
  // The password dialog, showing Question's texts; true when the user confirmed it. Runs on
  // the window thread.
  virtual bool ExecutePasswordDialog(std::string& password, const TPasswordQuestion& question) = 0;
  // From now on every question, and every one still waiting for its answer, gets its
  // negative button, and a password request counts as aborted: the program is going down
  // and must not wait for a person. Callable from any thread.
  virtual void AbortQuestions() = 0;
  [[nodiscard]] virtual bool QuestionsAborted() = 0;

  // The folder of Settings.ini and the log, with a trailing separator.
  [[nodiscard]] virtual std::string GetAppFolder() = 0;
  [[nodiscard]] virtual std::string GetExecutablePath() = 0;
  [[nodiscard]] virtual std::string GetDocumentsFolder() = 0;
  // Milliseconds since an arbitrary start, wrapping at 2^32.
  [[nodiscard]] virtual uint32_t GetTickCount() = 0;
};

// Real folders and clock; answers every box with its negative button (No, Cancel, or OK),
// plays and opens nothing, and reports errors on standard error.
class TPlatformBase : public IPlatform {
 public:
  int ShowMessageBox(const std::string& text, unsigned style) override;
  void ShellOpen(const std::string& fileName, const std::string& parameters) override;
  void PlaySoundFile(const std::string& path) override;
  bool PlaySoundResource(const std::string& name) override;
  void HandleException(std::exception_ptr error) override;
  bool ExecutePasswordDialog(std::string& password, const TPasswordQuestion& question) override;
  void AbortQuestions() override { FQuestionsAborted = true; }
  [[nodiscard]] bool QuestionsAborted() override { return FQuestionsAborted; }
  [[nodiscard]] std::string GetAppFolder() override;
  [[nodiscard]] std::string GetExecutablePath() override;
  [[nodiscard]] std::string GetDocumentsFolder() override;
  [[nodiscard]] uint32_t GetTickCount() override;

  // The negative button of a box of that style: No, Cancel, or OK.
  [[nodiscard]] static int NegativeAnswer(unsigned style);

 private:
  std::atomic<bool> FQuestionsAborted{false};
};

[[nodiscard]] IPlatform& Platform();
void InstallPlatform(std::shared_ptr<IPlatform> platform);

// Hands an error that ended an operation to the application-wide handler; the silent
// abort ends it without a word.
void HandleApplicationException(std::exception_ptr error);

// The class name and message of any error, as the log and the error boxes show them.
[[nodiscard]] std::string ExceptionClassName(const std::exception& e);

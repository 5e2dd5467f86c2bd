#pragma once
// The desktop's platform: questions, the password dialog and the application-wide error
// handler run on the window thread while the asking thread waits; sounds play through Qt
// Multimedia; documents, folders and addresses open through the desktop's opener, and a
// file is shown selected through the freedesktop file manager.

#include <QPointer>
#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/uPlatform.h"

// What "explorer.exe" is asked to do with its parameters: open a folder, or open the
// folder of a file with that file selected.
struct TExplorerRequest {
  std::string Path;
  bool Select = false;
  bool operator==(const TExplorerRequest&) const = default;
};
// "/select,\"path\"" (quotes optional) selects path; anything else is a folder to open.
[[nodiscard]] TExplorerRequest ParseExplorerParameters(std::string_view parameters);

// True when a session bus can be reached without starting one: the desktop's own, not
// one that the bus library would launch for this program and leave behind.
[[nodiscard]] bool SessionBusAvailable();

// Shows a message box now, on the window thread: Text (CR LF as line breaks) with the
// application title as caption and the buttons, icon and default button of Style.
// Returns IDOK, IDCANCEL, IDYES or IDNO.
int ExecuteMessageBox(const std::string& text, unsigned style);

// Any thread may call every operation; the boxes, dialogs and sounds themselves live on
// the window thread, the thread of the application object.
class TQtPlatform : public TPlatformBase {
 public:
  // Home is the application folder (Settings.ini, the log); empty for the executable's.
  explicit TQtPlatform(std::string home = {});
  ~TQtPlatform() override;
  TQtPlatform(const TQtPlatform&) = delete;
  TQtPlatform& operator=(const TQtPlatform&) = delete;

  int ShowMessageBox(const std::string& text, unsigned style) override;
  void ShellOpen(const std::string& fileName, const std::string& parameters) override;
  void PlaySoundFile(const std::string& path) override;
  bool PlaySoundResource(const std::string& name) override;
  void HandleException(std::exception_ptr error) override;
  bool ExecutePasswordDialog(std::string& password, const TPasswordQuestion& question) override;
  void AbortQuestions() override;
  [[nodiscard]] std::string GetAppFolder() override;

  // The application-wide error handler, run on the window thread; the main window puts
  // its own here. Without one, the error is logged and shown in an error box.
  void SetExceptionHandler(std::function<void(const std::exception&)> handler);

  // From now on one line per request to the desktop (sound, box, password prompt, opened
  // document, balloon) is appended to FileName, so that a person or a test can follow what the
  // program asked for. Empty text ends the journal.
  void SetJournal(std::string fileName);
  void Record(const std::string& line);

  // Runs Call on the window thread and returns once it has returned; at once when called
  // on the window thread. False, without running it, once questions are aborted: the
  // caller then stops waiting at once. Call must not refer to the caller's stack, since
  // the caller may stop waiting while it runs.
  bool RunOnWindowThread(std::function<void()> call);

  // Opens a document, folder or address with the desktop's handler; true when one took
  // it. The desktop's own opener unless replaced (window thread only).
  std::function<bool(const QUrl&)> UrlOpener;

 private:
  // Window thread: starts Source, replacing a sound still playing.
  void Play(const QUrl& source);
  void OpenNow(const std::string& fileName, const std::string& parameters);
  void ShowInFileManager(const std::string& path);
  // Posts Call to the window thread and returns at once.
  void Post(std::function<void()> call);

  std::string FHome;
  std::mutex FLock;  // guards the journal, the handler and the calls in flight
  std::condition_variable FCallEnded;
  std::string FJournal;
  std::function<void(const std::exception&)> FExceptionHandler;
  // Window thread only; a child of the application object, so it goes before it.
  QPointer<QSoundEffect> FSound;
};

// The installed platform as the desktop's, or null when another one is installed.
[[nodiscard]] TQtPlatform* QtPlatform();

#pragma once
// The update centre: finds out whether the service's update server offers a newer version
// of the program and, when the user wants it, downloads the installer, starts it and ends
// the program so that the installer can replace it. The version file and the installer
// count only when their signatures (NAME.sig beside them) are by a key the program trusts.

#include <QCoreApplication>
#include <QDialog>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/uSignature.h"

class ILogger;
class QAction;
class QLabel;
class TUpdateDownload;
class TUpdateDownloadThread;
class TVersionCheckerThread;
class QProgressBar;
class QPushButton;
class QTimer;

// True exactly when the server offers a newer version than the local one. Texts that are
// equal need no update; otherwise each is read as four numbers split at "." (blanks and
// control characters around a part are skipped; a part that is no number, or is missing,
// counts as 0), compared from the first.
[[nodiscard]] bool IsUpdateNeeded(const std::string& localVersion,
                                  const std::string& remoteVersion);

// The folder of the running program, with a trailing separator: where it is installed
// and where its installer is stored.
[[nodiscard]] std::string ProgramFolder();

// The installer's name, on the update server's "/update/" and where it is downloaded.
inline constexpr const char* InstallerName = "ZV_Start.exe";
// The most an installer may weigh: a larger answer is no installer of this program.
inline constexpr int64_t MaxInstallerSize = 256 << 20;
// What the update window says when an update failed its signature check.
inline constexpr const char* UnverifiedUpdateText =
    "The update could not be verified and was not installed.";

// The window and its actions live on the window thread. The checker thread writes only
// FRemoteVersion and FCheckUnverified, the download thread only the installer file, its
// progress counters, FDownloadFailed and FDownloadUnverified; every other step is handed
// to the window thread.
class TfrmUpdate : public QDialog {
  Q_OBJECT

 public:
  // ProgramFolder: where the program is installed (with a trailing separator); Arguments:
  // the program's command line after its own name. With "/installed" first, the
  // installer left over from an update is deleted. TrustedKeys: the PEM public keys whose
  // signatures count (the ones the program was built with).
  explicit TfrmUpdate(QWidget* parent = nullptr, std::string programFolder = ProgramFolder(),
                      QStringList arguments = QCoreApplication::arguments().mid(1),
                      std::string_view trustedKeys = BuiltInUpdateKeys());
  ~TfrmUpdate() override;
  TfrmUpdate(const TfrmUpdate&) = delete;
  TfrmUpdate& operator=(const TfrmUpdate&) = delete;

  // Runs the "Check" action: a check in the background unless one runs already.
  void CheckForUpdates();

  // The running program's version, and the server's from the last check.
  [[nodiscard]] const std::string& LocalVersion() const { return FLocalVersion; }
  [[nodiscard]] std::string RemoteVersion() const;
  // Where the last download was written: a file in a private folder of the program's
  // folder; empty before the first download.
  [[nodiscard]] const std::string& UpdateFileName() const { return FUpdateFileName; }
  // The installer's address on the update server.
  [[nodiscard]] static std::string UpdateURL(const std::string& name);

  QLabel* lblTitle;
  QLabel* lblSubtitle;
  QLabel* imgStatus;
  QLabel* lblComment;
  QProgressBar* pbDownload;
  QPushButton* btnAction;
  QAction* ACheck;
  QAction* AInstallUpdates;
  QTimer* tmrProgress;

 signals:
  // A check has ended and its result is shown.
  void CheckFinished();
  // A download has ended: the installer was started, or the window says why it was not.
  void DownloadFinished();
  // The installer runs: the program must end now so that it can be replaced.
  void Terminate();

 private:
  void ACheckExecute();
  void AInstallUpdatesExecute();
  // The button shows and runs Action from now on.
  void BindButton(QAction* action);
  void SyncButton();
  void SetStatus(const char* imageName, const std::string& comment);

  // On the window thread, once the checker thread has ended.
  void CheckResult();
  // On the window thread, once the download thread has ended.
  void DownloadEnd();
  // Starts the verified installer; false, with the window saying why, when it cannot start.
  bool StartInstaller();
  // The update did not install: the window comes up and says Text.
  void ShowFailure(const std::string& text);
  // Offers to fetch the installer in the web browser.
  void AskForManualDownload();
  void tmrProgressTimer();

  std::string FProgramFolder;
  std::string FLocalVersion;
  mutable std::mutex FRemoteLock;  // FRemoteVersion is written by the checker thread
  std::string FRemoteVersion;
  std::string FUpdateFileName;
  const TSignatureVerifier FKeys;
  std::shared_ptr<ILogger> Log;
  // The installer being downloaded; absent otherwise.
  std::unique_ptr<TUpdateDownload> FFileContent;
  // The installer file's size and write position, read by the progress timer while the
  // download thread writes.
  std::atomic<int64_t> FFileSize{0};
  std::atomic<int64_t> FFilePosition{0};
  std::atomic<bool> FDownloadFailed{false};
  // The last check found a version file, or the download an installer, that its
  // signature does not vouch for.
  std::atomic<bool> FCheckUnverified{false};
  std::atomic<bool> FDownloadUnverified{false};
  // Set when the window goes away: a running request ends.
  std::atomic<bool> FClosing{false};
  QAction* FButtonAction = nullptr;
  // Last: the threads end before anything they use is destroyed.
  std::unique_ptr<TVersionCheckerThread> FCheckerThread;
  std::unique_ptr<TUpdateDownloadThread> FDownloadThread;

  friend class TVersionCheckerThread;
  friend class TUpdateDownloadThread;
};

extern TfrmUpdate* frmUpdate;

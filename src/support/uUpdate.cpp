#include "support/uUpdate.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uThread.h"
#include "core/uUtils.h"
#include "services/uHttpGet.h"
#include "services/uUpdateDownload.h"
#include "transfer/uTransferManager.h"
#include "ui/uResImageProvider.h"
#include "webservice/uWebService.h"

TfrmUpdate* frmUpdate = nullptr;

namespace {
using TVersionNumbers = std::array<int64_t, 4>;
constexpr size_t MaxVersionFileSize = 4096;
// A signature file holds 64 bytes; a little more is read so that a wrong one says its size.
constexpr size_t MaxSignatureFileSize = 1024;

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// The parts of a version text: split at "." and at blanks and control characters, which
// are skipped; a "." at the very end makes one more, empty part.
std::vector<std::string> VersionParts(const std::string& text) {
  std::vector<std::string> parts;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    const size_t start = i;
    while (i < n && !IsBlank(text[i]) && text[i] != '.') ++i;
    parts.push_back(text.substr(start, i - start));
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == '.') {
      if (i + 1 == n) parts.emplace_back();
      ++i;
      while (i < n && IsBlank(text[i])) ++i;
    }
  }
  return parts;
}

// A decimal number, 0 for anything else.
int64_t VersionNumber(const std::string& part) {
  if (part.empty() || part.size() > 18) return 0;
  int64_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

TVersionNumbers ParseVersion(const std::string& text) {
  const std::vector<std::string> parts = VersionParts(text);
  TVersionNumbers numbers{};
  for (size_t i = 0; i < numbers.size() && i < parts.size(); ++i)
    numbers[i] = VersionNumber(parts[i]);
  return numbers;
}

// Fetches a small file of the update server whole; raises EHttpError with TooLong when
// more than MaxSize bytes come.
std::string FetchSmallFile(const std::string& name, size_t maxSize, const std::string& tooLong,
                           ILogger& log, const std::atomic<bool>& abort) {
  std::string body;
  THttpGetHandlers handlers;
  handlers.OnData = [&body, maxSize, &tooLong](const char* data, size_t size) {
    if (body.size() + size > maxSize) throw EHttpError(tooLong);
    body.append(data, size);
  };
  handlers.Abort = &abort;
  HttpGet(TfrmUpdate::UpdateURL(name), log, handlers);
  return body;
}

// The signature that the update server serves beside the file Name. A signature that
// cannot be had leaves the file unverified.
std::string FetchSignature(const std::string& name, ILogger& log, const std::atomic<bool>& abort) {
  const std::string signatureName = name + ".sig";
  try {
    return FetchSmallFile(signatureName, MaxSignatureFileSize,
                          Format("%s is longer than %d bytes", signatureName,
                                 static_cast<int64_t>(MaxSignatureFileSize)),
                          log, abort);
  } catch (const EHttpError& e) {
    throw ESignatureError(Format("%s cannot be fetched: %s", signatureName, std::string(e.what())));
  }
}
}  // namespace

bool IsUpdateNeeded(const std::string& localVersion, const std::string& remoteVersion) {
  if (localVersion == remoteVersion) return false;
  return ParseVersion(localVersion) < ParseVersion(remoteVersion);
}

std::string ProgramFolder() {
  return ExtractFilePath(Platform().GetExecutablePath());
}

// Fetches the version file on its own thread, one check at a time.
class TVersionCheckerThread {
 public:
  explicit TVersionCheckerThread(TfrmUpdate& form)
      : FForm(form), Log(CreateLogger("TVersionCheckerThread")) {}
  void Start() {
    FThread.Start([this] { Execute(); });
  }
  void Join() { FThread.Join(); }

 private:
  void Execute() {
    Log->Print("Checking for new version...");
    {
      std::lock_guard lock(FForm.FRemoteLock);
      FForm.FRemoteVersion.clear();
    }
    FForm.FCheckUnverified = false;
    try {
      // A version is a short text: anything longer is not one.
      const std::string name = "version.txt";
      const std::string body = FetchSmallFile(
          name, MaxVersionFileSize,
          "The version file is longer than " + std::to_string(MaxVersionFileSize) + " bytes", *Log,
          FForm.FClosing);
      // Only a version that the project signed is believed.
      FForm.FKeys.Verify(body, FetchSignature(name, *Log, FForm.FClosing), name);
      {
        std::lock_guard lock(FForm.FRemoteLock);
        FForm.FRemoteVersion = body;
      }
      Log->Print("Version on server: %s", body);
    } catch (const ESignatureError& e) {
      // The window says that the update cannot be trusted; the log tells why.
      FForm.FCheckUnverified = true;
      Log->Print("%s: %s", ExceptionClassName(e), std::string(e.what()));
    } catch (const std::exception& e) {
      // A failed check only leaves the window as it was; the log tells why.
      Log->Print("%s: %s", ExceptionClassName(e), std::string(e.what()));
    }
    QMetaObject::invokeMethod(
        &FForm, [form = &FForm] { form->CheckResult(); }, Qt::QueuedConnection);
  }

  TfrmUpdate& FForm;
  std::shared_ptr<ILogger> Log;
  TThread FThread;  // last: it ends before the logger goes
};

// Downloads the installer into the window's open file on its own thread.
class TUpdateDownloadThread {
 public:
  explicit TUpdateDownloadThread(TfrmUpdate& form)
      : FForm(form), Log(CreateLogger("TUpdateDownloadThread")) {}
  void Start() {
    FThread.Start([this] { Execute(); });
  }
  void Join() { FThread.Join(); }

 private:
  void Execute() {
    Log->Print("Download started...");
    TUpdateDownload& file = *FForm.FFileContent;
    try {
      THttpGetHandlers handlers;
      handlers.OnLength = [this, &file](int64_t length) {
        file.CheckLength(length);
        FForm.FFileSize = length;
      };
      handlers.OnData = [this, &file](const char* data, size_t size) {
        file.Write(data, size);
        const int64_t position = FForm.FFilePosition += static_cast<int64_t>(size);
        if (position > FForm.FFileSize) FForm.FFileSize = position;
      };
      handlers.Abort = &FForm.FClosing;
      HttpGet(TfrmUpdate::UpdateURL(InstallerName), *Log, handlers);
      Log->Print("Downloaded %d bytes", file.Size());
      // Nothing runs that the project did not sign, byte for byte.
      file.Verify(FForm.FKeys, FetchSignature(InstallerName, *Log, FForm.FClosing));
      Log->Print("The signature of %s is valid", std::string(InstallerName));
    } catch (const ESignatureError& e) {
      FForm.FDownloadUnverified = true;
      Log->Print("%s: %s", ExceptionClassName(e), std::string(e.what()));
    } catch (const std::exception& e) {
      // The window asks the user what to do; the log tells why.
      FForm.FDownloadFailed = true;
      Log->Print("%s: %s", ExceptionClassName(e), std::string(e.what()));
    }
    QMetaObject::invokeMethod(
        &FForm, [form = &FForm] { form->DownloadEnd(); }, Qt::QueuedConnection);
  }

  TfrmUpdate& FForm;
  std::shared_ptr<ILogger> Log;
  TThread FThread;  // last: it ends before the logger goes
};

TfrmUpdate::TfrmUpdate(QWidget* parent, std::string programFolder, QStringList arguments,
                       std::string_view trustedKeys)
    : QDialog(parent),
      FProgramFolder(IncludeTrailingPathDelimiter(std::move(programFolder))),
      FKeys(trustedKeys),
      Log(CreateLogger("TfrmUpdate")) {
  setWindowTitle("Software update center");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* header = new QFrame(this);
  header->setObjectName("header");
  header->setStyleSheet("#header { background: black; } QLabel { color: white; }");
  lblTitle = new QLabel("Stay up to date!", header);
  QFont bold = lblTitle->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  lblTitle->setFont(bold);
  lblSubtitle = new QLabel("We are improving Zorvane with every version", header);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(16, 12, 16, 12);
  headerLayout->setSpacing(4);
  headerLayout->addWidget(lblTitle);
  headerLayout->addWidget(lblSubtitle);

  imgStatus = new QLabel(this);
  imgStatus->setFixedSize(32, 32);
  imgStatus->hide();  // until a check has something to show
  lblComment = new QLabel("Press \"Check\" button to search for updates", this);
  lblComment->setWordWrap(true);
  auto* statusLayout = new QHBoxLayout;
  statusLayout->setSpacing(12);
  statusLayout->addWidget(imgStatus, 0, Qt::AlignTop);
  statusLayout->addWidget(lblComment, 1);

  pbDownload = new QProgressBar(this);
  pbDownload->setTextVisible(false);
  pbDownload->hide();

  ACheck = new QAction("Check", this);
  AInstallUpdates = new QAction("Install updates", this);
  connect(ACheck, &QAction::triggered, this, &TfrmUpdate::ACheckExecute);
  connect(AInstallUpdates, &QAction::triggered, this, &TfrmUpdate::AInstallUpdatesExecute);
  btnAction = new QPushButton(this);
  btnAction->setDefault(true);
  btnAction->setMinimumWidth(110);
  connect(btnAction, &QPushButton::clicked, this, [this] {
    if (FButtonAction != nullptr) FButtonAction->trigger();
  });
  for (QAction* action : {ACheck, AInstallUpdates})
    connect(action, &QAction::changed, this, &TfrmUpdate::SyncButton);
  BindButton(ACheck);
  auto* buttonLayout = new QHBoxLayout;
  buttonLayout->addStretch(1);
  buttonLayout->addWidget(btnAction);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 14, 16, 14);
  body->setSpacing(14);
  body->addLayout(statusLayout);
  body->addStretch(1);
  body->addWidget(pbDownload);
  body->addLayout(buttonLayout);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addLayout(body, 1);
  setFixedSize(420, 200);

  tmrProgress = new QTimer(this);
  tmrProgress->setInterval(200);
  connect(tmrProgress, &QTimer::timeout, this, &TfrmUpdate::tmrProgressTimer);

  FLocalVersion = GetFileVersionText(Platform().GetExecutablePath());
  if (!arguments.isEmpty() && arguments.first() == "/installed") {
    // The installer ran from its download folder; older versions kept it beside the program.
    RemoveUpdateDownloads(FProgramFolder);
    std::remove((FProgramFolder + InstallerName).c_str());  // no error when there is none
  }

  FCheckerThread = std::make_unique<TVersionCheckerThread>(*this);
  FDownloadThread = std::make_unique<TUpdateDownloadThread>(*this);
}

TfrmUpdate::~TfrmUpdate() {
  // A running request ends now; the threads are joined as their owners go, then the
  // download that one of them wrote.
  FClosing = true;
  FCheckerThread.reset();
  FDownloadThread.reset();
  FFileContent.reset();
}

std::string TfrmUpdate::UpdateURL(const std::string& name) {
  return ServiceBaseURL() + "/update/" + name;
}

std::string TfrmUpdate::RemoteVersion() const {
  std::lock_guard lock(FRemoteLock);
  return FRemoteVersion;
}

void TfrmUpdate::CheckForUpdates() {
  ACheck->trigger();
}

void TfrmUpdate::BindButton(QAction* action) {
  FButtonAction = action;
  SyncButton();
}

void TfrmUpdate::SyncButton() {
  btnAction->setText(FButtonAction->text());
  btnAction->setEnabled(FButtonAction->isEnabled());
}

void TfrmUpdate::SetStatus(const char* imageName, const std::string& comment) {
  imgStatus->setPixmap(QPixmap::fromImage(ImageProvider->GetImage(imageName)));
  imgStatus->show();
  lblComment->setText(QString::fromStdString(comment));
}

void TfrmUpdate::ACheckExecute() {
  // A disabled action runs nothing, however it is reached.
  if (!ACheck->isEnabled()) return;
  ACheck->setEnabled(false);
  FCheckerThread->Start();
}

void TfrmUpdate::CheckResult() {
  FCheckerThread->Join();
  ACheck->setEnabled(true);
  const std::string remote = RemoteVersion();
  if (FCheckUnverified) {
    // The window is not brought up for it: a check runs at every start.
    SetStatus("warning", UnverifiedUpdateText);
    BindButton(ACheck);
  }
  if (remote.empty()) {
    emit CheckFinished();
    return;
  }
  if (IsUpdateNeeded(FLocalVersion, remote)) {
    show();
    raise();
    activateWindow();
    SetStatus("need_update", "There is newer version of Zorvane available! Update is required.");
    BindButton(AInstallUpdates);
  } else {
    SetStatus("most_recent", "You are using the most recent version of Zorvane");
  }
  emit CheckFinished();
}

void TfrmUpdate::AInstallUpdatesExecute() {
  if (TransferManager->GetState() != tmsIdle) {
    ShowMessageBox(
        "Zorvane is currently transferring a file\r\nPlease, wait until transfer finished and "
        "try again",
        MB_OK | MB_ICONWARNING);
    return;
  }
  // The file first: when it cannot be created, the window stays as it was.
  try {
    FFileContent =
        std::make_unique<TUpdateDownload>(FProgramFolder, InstallerName, MaxInstallerSize);
  } catch (const EInOutError& e) {
    Log->Print("%s: %s", e.ClassName(), e.Message());
    AskForManualDownload();
    return;
  }
  FUpdateFileName = FFileContent->FileName();
  FFileSize = 0;
  FFilePosition = 0;
  FDownloadFailed = false;
  FDownloadUnverified = false;
  pbDownload->setRange(0, 0);
  pbDownload->show();
  btnAction->hide();
  tmrProgress->start();
  FDownloadThread->Start();
}

void TfrmUpdate::tmrProgressTimer() {
  // The bar counts kilobytes: its range is a 32-bit integer.
  pbDownload->setMaximum(static_cast<int>(FFileSize / 1024));
  pbDownload->setValue(static_cast<int>(FFilePosition / 1024));
}

void TfrmUpdate::DownloadEnd() {
  FDownloadThread->Join();
  tmrProgress->stop();
  tmrProgressTimer();
  pbDownload->setMaximum(std::max(pbDownload->maximum(), 1));
  pbDownload->setValue(pbDownload->maximum());
  if (!FDownloadFailed && !FDownloadUnverified && StartInstaller()) {
    emit DownloadFinished();
    emit Terminate();
    return;
  }
  // What did not start goes, with its folder.
  FFileContent.reset();
  if (FDownloadFailed || FDownloadUnverified) {
    ShowFailure(UnverifiedUpdateText);
    // Only a download that broke off is offered by hand: one that arrived whole and failed
    // its signature is not what the project published.
    if (FDownloadFailed) AskForManualDownload();
  }
  emit DownloadFinished();
}

bool TfrmUpdate::StartInstaller() {
  std::string folder = FProgramFolder;
  if (folder.size() > 1) folder.pop_back();
  try {
    FFileContent->Start({"/SILENT", "/DIR=" + folder});
    Log->Print("Started %s /SILENT /DIR=\"%s\"", FUpdateFileName, folder);
    return true;
  } catch (const EInOutError& e) {
    const std::string text =
        "The update was not installed: could not start the installer: " + e.Message();
    Log->Print(text);
    ShowFailure(text);
    return false;
  }
}

void TfrmUpdate::ShowFailure(const std::string& text) {
  SetStatus("warning", text);
  show();
  raise();
  activateWindow();
}

void TfrmUpdate::AskForManualDownload() {
  if (ShowMessageBox("There was an error during downloading updates.\r\nWould you like to "
                     "download updates manually?",
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
    ShellOpen(UpdateURL(InstallerName), "");
}

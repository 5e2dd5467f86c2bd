/*
 * Implements the window-test helpers: a timer watch that answers the next modal dialog, an
 * event-pumping wait, a desktop test program, and a transfer manager that records requests instead
 * of transferring. TScriptedTransfers swaps its scripted manager into the global TransferManager
 * slot for its lifetime and puts the previous one back when destroyed, so instances must end in
 * reverse order of creation. The scripted manager guards its started list and callbacks with one
 * mutex, since a test may reach them from another thread.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <memory>
#include <thread>

#include "core/uReg.h"
#include "services/uIniAddressBook.h"
#include "ui/uResImageProvider.h"

void OnNextModal(std::function<void(QWidget* dialog)> action) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(10);
  // The timer is the lambda's context, so deleting it ends the watch; being driven by the event
  // loop, it also fires inside the dialog's own modal loop while the opening call blocks.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopping and deferring deletion before Action runs keeps the watch one-shot even if Action
    // opens another modal dialog.
    timer->stop();
    timer->deleteLater();
    action(dialog);
  });
  timer->start();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Done is tested before the deadline, so a condition already true returns true even with a zero
  // timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TDesktopTestApp::TDesktopTestApp(std::shared_ptr<ISecretStore> keyring)
    : TTestApp(std::move(keyring)) {
  // The documents folder lies inside the test's temporary folder, not the user's own.
  Platform().SetDocumentsFolder(Path("Documents"));
  ImageProvider = std::make_shared<TResImageProvider>();
  RegisterAddressBook();
}

void TScriptedTransferManager::StartUpload(const TUploadFileInfo& info) {
  std::lock_guard lock(FLock);
  FStarted.push_back("upload " + info.FileName);
}

void TScriptedTransferManager::StartDownload(const std::string& fileID) {
  std::lock_guard lock(FLock);
  FStarted.push_back("download " + fileID);
}

void TScriptedTransferManager::SetOnFinishDownload(TOnFinishDownload value) {
  std::lock_guard lock(FLock);
  FFinishDownload = std::move(value);
}

void TScriptedTransferManager::SetOnFinishUpload(TOnFinishUpload value) {
  std::lock_guard lock(FLock);
  FFinishUpload = std::move(value);
}

// The vector is returned by value, a copy taken under the lock.
std::vector<std::string> TScriptedTransferManager::Started() {
  std::lock_guard lock(FLock);
  return FStarted;
}

// A copy is returned, so the test can call the callback after the lock is released.
TOnFinishUpload TScriptedTransferManager::FinishUpload() {
  std::lock_guard lock(FLock);
  return FFinishUpload;
}

TOnFinishDownload TScriptedTransferManager::FinishDownload() {
  std::lock_guard lock(FLock);
  return FFinishDownload;
}

TScriptedTransfers::TScriptedTransfers()
    : FPrevious(TransferManager), FManager(std::make_shared<TScriptedTransferManager>()) {
  // FPrevious was read in the initializer list before this replacement, so the destructor restores
  // whatever was there, null included.
  TransferManager = FManager;
}

TScriptedTransfers::~TScriptedTransfers() {
  TransferManager = FPrevious;
}

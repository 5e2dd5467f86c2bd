#pragma once
// Helpers for the window tests: answering modal dialogs as a person would, waiting on the
// window thread, and a registered program with the desktop's image provider.

#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/TestApp.h"
#include "transfer/uTransferManager.h"

// Runs Action on the next modal dialog that opens, once, on the window thread.
void OnNextModal(std::function<void(QWidget* dialog)> action);
// Processes window events until Done holds or Timeout passed; returns Done's last value.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The child of Parent, of type T, whose text is Text; null when there is none.
template <class T>
T* FindByText(QWidget* parent, const QString& text) {
  for (T* child : parent->findChildren<T*>())
    if (child->text() == text) return child;
  return nullptr;
}

// A registered program in a temporary folder with the compiled-in images and the address
// book, as the desktop program registers them, its documents folder inside the temporary
// one.
class TDesktopTestApp : public TTestApp {
 public:
  explicit TDesktopTestApp(std::shared_ptr<ISecretStore> keyring = nullptr);
};

// A transfer manager whose state and counters the test sets, for the window's decisions
// in every state; it records what it was asked and keeps the finish callbacks, which the
// test calls as a coordinator thread would. The real manager is tested with the engine,
// and on the window's real road with the reference service.
class TScriptedTransferManager : public ITransferManager {
 public:
  std::atomic<TTransferManagerState> State{tmsIdle};
  std::atomic<int64_t> TotalBytes{0};
  std::atomic<int64_t> Transferred{0};
  std::atomic<int> Cancels{0};
  std::string FileID;  // set before a finish callback runs

  void StartUpload(const TUploadFileInfo& info) override;
  void StartDownload(const std::string& fileID) override;
  void Cancel() override { ++Cancels; }
  [[nodiscard]] TTransferManagerState GetState() override { return State; }
  [[nodiscard]] int64_t GetTotalBytes() override { return TotalBytes; }
  [[nodiscard]] int64_t GetTransferred() override { return Transferred; }
  void SetOnFinishDownload(TOnFinishDownload value) override;
  void SetOnFinishUpload(TOnFinishUpload value) override;
  [[nodiscard]] std::string GetFileID() override { return FileID; }
  [[nodiscard]] bool Running() override { return false; }
  void Shutdown() override {}

  [[nodiscard]] std::vector<std::string> Started();  // "upload <file>", "download <id>"
  [[nodiscard]] TOnFinishUpload FinishUpload();
  [[nodiscard]] TOnFinishDownload FinishDownload();

 private:
  std::mutex FLock;
  std::vector<std::string> FStarted;
  TOnFinishUpload FFinishUpload;
  TOnFinishDownload FFinishDownload;
};

// Puts a scripted transfer manager into the slot while it lives.
class TScriptedTransfers {
 public:
  TScriptedTransfers();
  ~TScriptedTransfers();
  TScriptedTransferManager* operator->() { return FManager.get(); }
  TScriptedTransferManager& operator*() { return *FManager; }

 private:
  std::shared_ptr<ITransferManager> FPrevious;
  std::shared_ptr<TScriptedTransferManager> FManager;
};

#pragma once
// The program's place on the desktop beside its windows: the tray icon with the command
// menu and the progress hint, the notices at the end of a transfer and their actions, and
// the menu item that copies the File ID of the last sent file.

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <string>

#include "transfer/uTransferManager.h"

class TNotifier;

// Window thread only.
class TDesktopIntegration : public QObject {
  Q_OBJECT

 public:
  // Shows the tray icon with Menu as its menu, and adds the File ID item to Menu before
  // its first separator. Parent owns this object; Menu must outlive it.
  TDesktopIntegration(QMenu* menu, const QIcon& icon, QObject* parent);

  [[nodiscard]] QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }
  // True when the desktop shows the tray icon, so that a hidden window can come back.
  [[nodiscard]] bool TrayAvailable() const;
  void SetHint(const QString& hint);

  // "Done!" with the file's name and its File ID, which the menu then offers to copy.
  void UploadFinished(const std::string& fileName, const std::string& fileID);
  // Where the received file is, with "Show in folder" and "Open".
  void DownloadFinished(const std::string& path);
  // A transfer in Direction ended with the error Message.
  void TransferFailed(TTransferManagerState direction, const std::string& message);

  // "Copy File ID of ...": hidden until a file was sent.
  QAction* ACopyFileID;

 signals:
  // A click on the tray icon: the window is to come to the front.
  void ShowRequested();

 private:
  void CopyFileID(const std::string& fileID);

  QSystemTrayIcon* FTrayIcon;
  TNotifier* FNotifier;
  std::string FLastFileID;
};

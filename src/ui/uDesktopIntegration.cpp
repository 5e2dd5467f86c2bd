/*
 * Puts a tray icon with the given menu on the desktop, and shows notices for finished or failed
 * transfers. It also adds a hidden menu entry that copies the last uploaded file ID. Each notice
 * carries a callback that maps the key of the button the user picks to an action.
 */
#include "ui/uDesktopIntegration.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/uFormat.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "ui/uNotice.h"
#include "ui/uNotifier.h"
#include "ui/uQtPlatform.h"

TDesktopIntegration::TDesktopIntegration(QMenu* menu, const QIcon& icon, QObject* parent)
    : QObject(parent), FTrayIcon(new QSystemTrayIcon(icon, this)) {
  FTrayIcon->setToolTip(ApplicationTitle);
  FTrayIcon->setContextMenu(menu);
  connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](auto reason) {
    // Other activations, such as a double click, emit nothing.
    if (reason == QSystemTrayIcon::Trigger) emit ShowRequested();
  });
  FTrayIcon->show();
  FNotifier = new TNotifier(FTrayIcon, this);

  ACopyFileID = new QAction(this);
  ACopyFileID->setObjectName("ACopyFileID");
  ACopyFileID->setVisible(false);
  connect(ACopyFileID, &QAction::triggered, this, [this] { CopyFileID(FLastFileID); });
  QAction* before = nullptr;
  for (QAction* action : menu->actions())
    if (action->isSeparator()) {
      before = action;
      break;
    }
  // The copy entry goes above the first separator, or at the end when the menu has none, because a
  // null before appends.
  menu->insertAction(before, ACopyFileID);
}

bool TDesktopIntegration::TrayAvailable() const {
  return FTrayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TDesktopIntegration::SetHint(const QString& hint) {
  if (FTrayIcon->toolTip() != hint) FTrayIcon->setToolTip(hint);
}

void TDesktopIntegration::UploadFinished(const std::string& fileName, const std::string& fileID) {
  FLastFileID = fileID;
  ACopyFileID->setText(QString::fromStdString(CopyFileIDCaption(fileName)));
  // After an upload that gave no ID, the entry stays hidden.
  ACopyFileID->setVisible(!fileID.empty());
  // fileID is captured by value, so this notice copies this upload's ID even after a later upload
  // replaces FLastFileID.
  FNotifier->Show(UploadDoneNotice(fileName, fileID), [this, fileID](const std::string& key) {
    if (key == CopyFileIDAction) CopyFileID(fileID);
  });
}

void TDesktopIntegration::DownloadFinished(const std::string& path) {
  FNotifier->Show(DownloadDoneNotice(path), [path](const std::string& key) {
    if (key == OpenFileAction) ShellOpen(path, "");
    if (key == ShowInFolderAction) ShellOpen("explorer.exe", Format("/select,\"%s\"", path));
  });
}

void TDesktopIntegration::TransferFailed(TTransferManagerState direction,
                                         const std::string& message) {
  FNotifier->Show(TransferFailedNotice(direction, message), {});
}

void TDesktopIntegration::CopyFileID(const std::string& fileID) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(fileID));
  if (TQtPlatform* platform = QtPlatform()) platform->Record("clipboard\t" + fileID);
}

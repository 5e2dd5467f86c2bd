#pragma once
// Brings a notice to the user the first way that exists: the desktop's notification
// service, else the tray icon's balloon, else a small window of the program's own.

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <string>

#include "ui/uNotice.h"

class TDesktopNotifications;

// Window thread only.
class TNotifier : public QObject {
  Q_OBJECT

 public:
  using TOnAction = std::function<void(const std::string& key)>;

  // Tray is the program's tray icon (null for none); its balloon is the second way.
  explicit TNotifier(QSystemTrayIcon* tray, QObject* parent = nullptr);

  // Shows Notice and returns at once; OnAction gets the key of each action chosen on it.
  // Each notice is written to the journal with the way it took.
  void Show(const TNotice& notice, TOnAction onAction);

 private:
  void ShowWithout(const TNotice& notice, TOnAction onAction);
  [[nodiscard]] bool BalloonAvailable() const;

  QPointer<QSystemTrayIcon> FTray;
  TDesktopNotifications* FDesktop;
  // A click on the balloon runs the first action of the notice it shows.
  TOnAction FBalloonAction;
  std::string FBalloonFirstKey;
};

#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus),
// as a client: shows a notice with its actions and reports the action a person chose.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "ui/uNotice.h"

// The arguments of Notify for Notice: the text escaped when the service reads markup, the
// actions as key and caption pairs with the first also as the "default" action (a click on
// the notice) when the service shows actions.
struct TNotifyArguments {
  QString Summary;
  QString Body;
  QStringList Actions;
  uchar Urgency = 1;  // 1 normal, 2 critical
};
[[nodiscard]] TNotifyArguments NotifyArguments(const TNotice& notice,
                                               const QStringList& capabilities);

// Window thread only.
class TDesktopNotifications : public QObject {
  Q_OBJECT

 public:
  explicit TDesktopNotifications(QObject* parent = nullptr);

  // True when a session bus of the desktop's own is reachable: only then is a notice
  // tried there.
  [[nodiscard]] static bool BusAvailable();

  // Hands Notice to the service and returns at once; later calls Shown with true once the
  // service took it, or with false when no service answered. OnAction gets the key of
  // each action a person chooses on it (a click on the notice gives its first action's).
  void Show(const TNotice& notice, std::function<void(bool shown)> shown,
            std::function<void(const std::string& key)> onAction);

 private slots:
  void OnActionInvoked(uint id, const QString& key);
  void OnNotificationClosed(uint id, uint reason);

 private:
  struct TShown {
    TNotice Notice;
    std::function<void(const std::string& key)> OnAction;
  };
  void Notify(const TShown& shown, const QStringList& capabilities,
              std::function<void(bool shown)> taken);

  QHash<uint, TShown> FShown;  // notices still on the screen, by the service's id
};

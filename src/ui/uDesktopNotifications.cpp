/*
 * Sends notices to the desktop's notification service on the session bus and routes a person's
 * chosen actions back to their callbacks. Show first asks the service for its capabilities, then
 * Notify builds the arguments with NotifyArguments and sends them; both calls are asynchronous,
 * and each watcher is parented to this object and deleted later from its own finished handler. A
 * notice the service accepted is kept in FShown under the id the service returned. It stays there
 * until the service reports it closed, so that OnActionInvoked can find its callback.
 */
#include "ui/uDesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "core/uLogger.h"
#include "core/uReg.h"
#include "ui/uQtPlatform.h"

namespace {
const char* const Service = "org.freedesktop.Notifications";
const char* const Path = "/org/freedesktop/Notifications";
const char* const Interface = "org.freedesktop.Notifications";

// Every call goes to the same service, object path and interface; only the method name varies.
QDBusMessage Call(const char* method) {
  return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

// The service's markup is a small subset of HTML: only the three characters that open
// tags and entities are special.
QString EscapedMarkup(const QString& text) {
  QString escaped = text;
  // '&' is replaced first, otherwise the '&' of the inserted "&lt;" and "&gt;" would be escaped
  // again; "a<b & c" becomes "a&lt;b &amp; c".
  escaped.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
  return escaped;
}
}  // namespace

TNotifyArguments NotifyArguments(const TNotice& notice, const QStringList& capabilities) {
  TNotifyArguments arguments;
  arguments.Summary = QString::fromStdString(notice.Title);
  QStringList lines;
  for (const std::string& line : notice.Lines) lines << QString::fromStdString(line);
  // The title becomes the summary and the lines are joined with line breaks into the body.
  arguments.Body = lines.join('\n');
  if (capabilities.contains("body-markup")) arguments.Body = EscapedMarkup(arguments.Body);
  // Actions go out as flat key and caption pairs, with the first action repeated under the key
  // "default". For example, {open, "Open"} and {show, "Show in folder"} give "default", "Open",
  // "open", "Open", "show", "Show in folder". A service without "actions" gets none, so a notice
  // can then only be read.
  if (capabilities.contains("actions") && !notice.Actions.empty()) {
    arguments.Actions << "default" << QString::fromStdString(notice.Actions.front().Caption);
    for (const TNoticeAction& action : notice.Actions)
      arguments.Actions << QString::fromStdString(action.Key)
                        << QString::fromStdString(action.Caption);
  }
  // The value is the urgency byte of the hints: failures are critical and every other notice is
  // normal.
  arguments.Urgency = notice.Failure ? 2 : 1;
  return arguments;
}

TDesktopNotifications::TDesktopNotifications(QObject* parent) : QObject(parent) {
  // Without a bus the signals are not connected; Show then reports false at once.
  if (!BusAvailable()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The old-style SLOT strings must match the private slots' signatures exactly, or the connection
  // fails and no action or close is ever received.
  bus.connect(Service, Path, Interface, "ActionInvoked", this,
              SLOT(OnActionInvoked(uint, QString)));
  bus.connect(Service, Path, Interface, "NotificationClosed", this,
              SLOT(OnNotificationClosed(uint, uint)));
}

bool TDesktopNotifications::BusAvailable() {
  // The result is read again on every call rather than cached in the object.
  return SessionBusAvailable() && QDBusConnection::sessionBus().isConnected();
}

void TDesktopNotifications::Show(const TNotice& notice, std::function<void(bool shown)> shown,
                                 std::function<void(const std::string& key)> onAction) {
  // shown is called synchronously here, before Show returns, unlike the asynchronous answers
  // below.
  if (!BusAvailable()) {
    shown(false);
    return;
  }
  // What the service can show decides the arguments; a service that cannot say is given
  // the plain text without actions.
  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(Call("GetCapabilities")), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, entry = TShown{notice, std::move(onAction)},
           shown = std::move(shown)](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QStringList> reply = *call;
            // Only a missing service means that the notice cannot be shown. Any other error still
            // leads to Notify, with an empty capability list, so the text goes out plain and
            // without actions.
            if (reply.isError() && reply.error().type() == QDBusError::ServiceUnknown) {
              shown(false);
              return;
            }
            Notify(entry, reply.isError() ? QStringList() : reply.value(), shown);
          });
}

void TDesktopNotifications::Notify(const TShown& entry, const QStringList& capabilities,
                                   std::function<void(bool shown)> taken) {
  const TNotifyArguments arguments = NotifyArguments(entry.Notice, capabilities);
  QDBusMessage call = Call("Notify");
  const QVariantMap hints{{"urgency", QVariant::fromValue(arguments.Urgency)},
                          {"desktop-entry", QStringLiteral("zorvane")}};
  // In the order of the service's Notify method: application name, replaces_id 0 for a new notice,
  // icon name, summary, body, actions, hints, and an expiry of -1, which leaves the timeout to the
  // service.
  call << QString(ApplicationTitle) << uint(0) << QString("zorvane") << arguments.Summary
       << arguments.Body << arguments.Actions << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, entry, taken](QDBusPendingCallWatcher* pending) {
            pending->deleteLater();
            const QDBusPendingReply<uint> reply = *pending;
            if (reply.isError()) {
              // The notice takes another way to the user; the log says why.
              if (LoggerService)
                CreateLogger("TDesktopNotifications")
                    ->Print("The notification service did not take the notice: %s",
                            reply.error().message().toStdString());
              taken(false);
              return;
            }
            // The service's id is the key that ActionInvoked and NotificationClosed later report.
            FShown.insert(reply.value(), entry);
            taken(true);
          });
}

void TDesktopNotifications::OnActionInvoked(uint id, const QString& key) {
  const auto found = FShown.constFind(id);
  // Ids this object never stored belong to other programs that share the same service; they are
  // ignored.
  if (found == FShown.constEnd() || !found->OnAction) return;  // another program's notice
  // The entry is copied so that the callback runs from its own copy, even if FShown changes while
  // it runs.
  const TShown entry = *found;
  // "default" is the click on the notice body. It maps to the first action's key, the same pairing
  // that NotifyArguments announced.
  if (key == "default") {
    if (!entry.Notice.Actions.empty()) entry.OnAction(entry.Notice.Actions.front().Key);
    return;
  }
  entry.OnAction(key.toStdString());
}

void TDesktopNotifications::OnNotificationClosed(uint id, uint /*reason*/) {
  // Removing an unknown id does nothing, so close reports about other programs' notices are
  // harmless.
  FShown.remove(id);
}

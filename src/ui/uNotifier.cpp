/*
 * Show tries the desktop notification service first. That service's callback reports whether it
 * displayed the notice, and ShowWithout takes over when it did not. ShowWithout chooses the tray
 * balloon when the tray icon is visible and supports messages, and otherwise a TfrmNotice window.
 * Each path writes the notice to the journal once it is settled. The balloon's handler and first
 * key live in members, so a later balloon replaces them and a click acts on the last balloon
 * shown.
 */
#include "ui/uNotifier.h"

#include "ui/uDesktopNotifications.h"
#include "ui/uNoticeWindow.h"
#include "ui/uQtPlatform.h"

namespace {
void Record(TNoticePath path, const TNotice& notice) {
  // Without a platform object there is no journal entry, but the notice is still shown.
  if (TQtPlatform* platform = QtPlatform()) platform->Record(NoticeJournalLine(path, notice));
}

QString Joined(const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  return text.join('\n');
}
}  // namespace

TNotifier::TNotifier(QSystemTrayIcon* tray, QObject* parent)
    : QObject(parent), FTray(tray), FDesktop(new TDesktopNotifications(this)) {
  if (FTray)
    connect(FTray, &QSystemTrayIcon::messageClicked, this, [this] {
      // A balloon can reach only the first action, and only when the notice has one.
      if (FBalloonAction && !FBalloonFirstKey.empty()) FBalloonAction(FBalloonFirstKey);
    });
}

void TNotifier::Show(const TNotice& notice, TOnAction onAction) {
  if (ChooseNoticePath(TDesktopNotifications::BusAvailable(), BalloonAvailable()) !=
      TNoticePath::DesktopService) {
    ShowWithout(notice, std::move(onAction));
    return;
  }
  FDesktop->Show(
      notice,
      [this, notice, onAction](bool shown) {
        if (shown)
          Record(TNoticePath::DesktopService, notice);
        else
          ShowWithout(notice, onAction);
      },
      onAction);
}

void TNotifier::ShowWithout(const TNotice& notice, TOnAction onAction) {
  // Passing false for the desktop service limits the choice to the balloon or the window.
  if (ChooseNoticePath(false, BalloonAvailable()) == TNoticePath::TrayBalloon) {
    Record(TNoticePath::TrayBalloon, notice);
    FBalloonAction = std::move(onAction);
    FBalloonFirstKey = notice.Actions.empty() ? std::string() : notice.Actions.front().Key;
    FTray->showMessage(QString::fromStdString(notice.Title), Joined(notice.Lines),
                       notice.Failure ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information,
                       5000);
    return;
  }
  Record(TNoticePath::Window, notice);
  (new TfrmNotice(notice, std::move(onAction)))->ShowInCorner();
}

bool TNotifier::BalloonAvailable() const {
  // FTray is a QPointer, so a tray icon that has been deleted reads as null and no balloon is
  // chosen.
  return FTray && FTray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
         QSystemTrayIcon::supportsMessages();
}

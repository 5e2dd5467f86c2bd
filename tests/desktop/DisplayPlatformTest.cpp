// The desktop's services on a real display: the system tray and its balloon, and the
// file manager reached over the session bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>

#include "DesktopSupport.h"
#include "core/uAppSettings.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/TestApp.h"
#include "ui/uDesktopIntegration.h"
#include "ui/uMainForm.h"
#include "ui/uQtPlatform.h"
#include "ui/uResImageProvider.h"

namespace {
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Stands in for the desktop's file manager on the session bus and remembers what it was
// asked to show.
class TFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList Shown;

 public slots:
  void ShowItems(const QStringList& uris, const QString& /*startupId*/) { Shown += uris; }
};

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() : Qt(std::make_shared<TQtPlatform>(App.Folder())) {
    Qt->UrlOpener = [this](const QUrl& url) {
      Opened << url.toString();
      return true;
    };
    Qt->SetJournal(App.Path("journal.txt"));
    InstallPlatform(Qt);
    ImageProvider = std::make_shared<TResImageProvider>();
  }

  TTestApp App;
  std::shared_ptr<TQtPlatform> Qt;
  QStringList Opened;
};

TEST_F(DisplayTest, FileIsShownSelectedByTheFileManagerElseItsFolderOpens) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "no session bus";
  TFileManager manager;
  ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
  ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &manager,
                                 QDBusConnection::ExportAllSlots));
  ShellOpen("explorer.exe", "/select,\"/data/in box/Holiday film.bin\"");
  ASSERT_TRUE(WaitFor([&] { return !manager.Shown.isEmpty(); }, 10s));
  EXPECT_THAT(manager.Shown, ElementsAre("file:///data/in%20box/Holiday%20film.bin"));
  EXPECT_TRUE(Opened.isEmpty());

  // Without a file manager on the bus, the folder opens instead.
  bus.unregisterObject("/org/freedesktop/FileManager1");
  bus.unregisterService("org.freedesktop.FileManager1");
  ShellOpen("explorer.exe", "/select,\"/data/in box/Holiday film.bin\"");
  ASSERT_TRUE(WaitFor([&] { return !Opened.isEmpty(); }, 30s));
  EXPECT_THAT(Opened, ElementsAre("file:///data/in box"));
  EXPECT_THAT(manager.Shown, ElementsAre("file:///data/in%20box/Holiday%20film.bin"));
}

TEST_F(DisplayTest, TrayIconShowsTheNoticeOfAFinishedUploadWithoutANotificationService) {
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  AppSettings->SetString("UserName", "demo");  // an account is stored: no first-run wizard
  TfrmMain main;
  main.show();
  ASSERT_TRUE(WaitFor([&] { return main.Desktop->TrayIcon()->geometry().isValid(); }, 10s));
  const auto balloon = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QBalloonTip") && w->isVisible()) return w;
    return static_cast<QWidget*>(nullptr);
  };
  EXPECT_EQ(balloon(), nullptr);
  const QImage before = Screenshot();
  // A desktop without a session bus, so without a notification service.
  const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  main.Desktop->UploadFinished("Holiday film.bin", "a1b2c3d4");
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  ASSERT_TRUE(WaitFor([&] { return balloon() != nullptr; }, 5s));
  EXPECT_EQ(SplitLines(ReadFileText(App.Path("journal.txt"))).back(),
            "notice\tballoon\tDone!\tFile \"Holiday film.bin\" successfully uploaded.\tFile ID: "
            "a1b2c3d4");
  // Once the balloon is on the screen, a person's picture of it.
  EXPECT_TRUE(WaitFor(
      [&] {
        const QWidget* shown = balloon();
        if (shown == nullptr) return false;
        const QPoint middle = shown->geometry().center();
        return Screenshot().pixel(middle) != before.pixel(middle);
      },
      10s));
  Screenshot(std::string(DESKTOP_SHOTS_DIR) + "/tray-balloon.png");
}

}  // namespace

#include "DisplayPlatformTest.moc"

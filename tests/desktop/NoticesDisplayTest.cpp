// The notices at the end of a transfer on a real desktop: read on the session bus as the
// notification service gets them, their actions chosen as a person does, the File ID in
// the clipboard, the received file shown in its folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QUrl>
#include <fstream>
#include <thread>

#include "DesktopProgram.h"
#include "core/uUtils.h"

namespace {
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Stands in for the desktop's notification service and file manager on a bus: remembers
// the notices and the files it was asked to show, and chooses actions as a person would.
class TDesktopServices : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct TNotify {
    uint Id;
    QString Summary, Body;
    QStringList Actions;
  };
  explicit TDesktopServices(QDBusConnection bus) : Bus(std::move(bus)) {}
  std::vector<TNotify> Notices;

  // A person chooses Key on the notice Id.
  void Choose(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << key;
    Bus.send(signal);
  }

 public slots:
  QStringList GetCapabilities() { return {"body", "actions"}; }
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    Notices.push_back({static_cast<uint>(Notices.size() + 1), summary, body, actions});
    return Notices.back().Id;
  }
  void CloseNotification(uint) {}
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = "Zorvane tests";
    version = "1";
    specVersion = "1.2";
    return "test";
  }

 private:
  QDBusConnection Bus;
};

class TFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList Shown;

 public slots:
  void ShowItems(const QStringList& uris, const QString&) { Shown += uris; }
};

class NoticesOnTheDesktop : public TDesktopProgramTest {
 protected:
  NoticesOnTheDesktop() { WriteFileText(Home.Path("Holiday film.bin"), std::string(300000, 'h')); }
  // The File ID that the clipboard of the display holds.
  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }
};

// The notices taken by the desktop's own notification service: dunst, as
// scripts/with-display.sh runs it. Read on the bus through dbus-monitor; a middle click
// on a notice runs its default action, as dunst is set up.
TEST_F(NoticesOnTheDesktop, TheDesktopsServiceShowsTheFileIDAndAClickCopiesIt) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  const QString owner = bus.interface()->serviceOwner("org.freedesktop.Notifications").value();
  if (owner.isEmpty()) GTEST_SKIP() << "no notification service on this desktop";
  const std::string monitorLog = Home.Path("bus.txt");
  TProgram monitor({"/bin/sh", "-c",
                    "exec dbus-monitor --session \"interface='org.freedesktop.Notifications'\" "
                    "\"interface='org.freedesktop.FileManager1'\" >" +
                        Quote(monitorLog)});
  TProgram program(Program());
  const QRect main = MainWindow();
  ASSERT_FALSE(main.isNull()) << "the black hole did not appear";

  ASSERT_NO_FATAL_FAILURE(SendThroughMenu(main, Home.Path("Holiday film.bin")));
  ASSERT_TRUE(WaitFor([&] { return !JournalLine("notice\tdesktop\tDone!").empty(); }, 60s))
      << JournalLine("notice") << Failed("upload-notice");
  const std::string fileID = LastFileID();
  ASSERT_FALSE(fileID.empty());
  // What the service got: the title, the file's name and its File ID, and the action.
  ASSERT_TRUE(WaitFor(
      [&] { return ReadFileText(monitorLog).find("File ID: " + fileID) != std::string::npos; },
      10s));
  const std::string call = ReadFileText(monitorLog);
  EXPECT_THAT(call, HasSubstr("string \"Done!\""));
  EXPECT_THAT(call,
              HasSubstr("string \"File \"Holiday film.bin\" successfully uploaded.\nFile ID: " +
                        fileID + "\""));
  EXPECT_THAT(call, HasSubstr("string \"copy-file-id\""));
  EXPECT_THAT(call, HasSubstr("string \"Copy File ID\""));

  // The notice on the screen; a middle click on it copies the File ID.
  std::vector<std::pair<std::string, QRect>> notices;
  ASSERT_TRUE(WaitFor([&] { return !(notices = VisibleWindows("Dunst")).empty(); }, 10s))
      << Failed("dunst");
  Screenshot(Shots + "/notice-done.png");
  QGuiApplication::clipboard()->clear();
  ClickAt(notices.front().second.center(), 2);
  ASSERT_TRUE(WaitFor([&] { return JournalHas("clipboard\t" + fileID); }, 10s)) << Failed("copy");
  EXPECT_TRUE(WaitFor([&] { return Clipboard() == QString::fromStdString(fileID); }, 10s))
      << Clipboard().toStdString();

  // The pickup's notice says where the file is; a click shows it in its folder, through
  // the file manager of the bus when one serves it, else by opening the folder.
  ASSERT_NO_FATAL_FAILURE(PickUpThroughMenu(main, fileID));
  ASSERT_TRUE(WaitFor(
      [&] {
        return JournalHas("notice\tdesktop\tFile received\t\"Holiday film.bin\" is in " +
                          Home.Path("received"));
      },
      60s))
      << JournalLine("notice\tdesktop\tFile") << Failed("pickup-notice");
  EXPECT_FALSE(JournalHas("open\texplorer.exe\t/select,\"" +
                          Home.Path("received/Holiday film.bin") +
                          "\""));  // nothing opens by itself
  ASSERT_TRUE(WaitFor([&] { return !(notices = VisibleWindows("Dunst")).empty(); }, 10s));
  Screenshot(Shots + "/notice-received.png");
  ClickAt(notices.front().second.center(), 2);
  ASSERT_TRUE(WaitFor(
      [&] {
        return JournalHas("open\texplorer.exe\t/select,\"" +
                          Home.Path("received/Holiday film.bin") + "\"");
      },
      10s));
  EXPECT_TRUE(WaitFor(
      [&] { return ReadFileText(monitorLog).find("member=ShowItems") != std::string::npos; }, 10s));
  if (!bus.interface()->isServiceRegistered("org.freedesktop.FileManager1").value()) {
    // pcmanfm does not serve the bus: its window on the folder opens instead.
    EXPECT_TRUE(WaitForActiveWindow("received")) << ActiveWindowName() << Failed("folder");
    XdoTool("key ctrl+w");
  }
}

// A bus of the test's own where the test plays the notification service and the file
// manager, as on a desktop whose service is not dunst; then no service at all, where the
// tray's balloon takes the notices.
TEST_F(NoticesOnTheDesktop, ANoticesActionsReachTheProgramAndTheFileManagerSelectsTheFile) {
  // A session bus that starts no services of its own.
  const std::string config = Home.Path("bus.conf");
  std::ofstream(config)
      << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
  QProcess daemon;
  daemon.start("dbus-daemon",
               {"--config-file=" + QString::fromStdString(config), "--nofork", "--print-address"});
  ASSERT_TRUE(daemon.waitForReadyRead(10000));
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, "desktop-services");
    ASSERT_TRUE(bus.isConnected());
    TDesktopServices services(bus);
    TFileManager files;
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &services,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &files,
                                   QDBusConnection::ExportAllSlots));

    TProgram program(Program({"DBUS_SESSION_BUS_ADDRESS=" + address.toStdString()}));
    const QRect main = MainWindow();
    ASSERT_FALSE(main.isNull()) << "the black hole did not appear";
    ASSERT_NO_FATAL_FAILURE(SendThroughMenu(main, Home.Path("Holiday film.bin")));
    ASSERT_TRUE(WaitFor([&] { return !services.Notices.empty(); }, 60s)) << Failed("notify");
    const std::string fileID = LastFileID();
    EXPECT_EQ(services.Notices[0].Summary, "Done!");
    EXPECT_EQ(services.Notices[0].Body.toStdString(),
              "File \"Holiday film.bin\" successfully uploaded.\nFile ID: " + fileID);
    EXPECT_EQ(services.Notices[0].Actions,
              QStringList({"default", "Copy File ID", "copy-file-id", "Copy File ID"}));
    // The person presses "Copy File ID".
    QGuiApplication::clipboard()->clear();
    services.Choose(services.Notices[0].Id, "copy-file-id");
    ASSERT_TRUE(WaitFor([&] { return JournalHas("clipboard\t" + fileID); }, 10s));
    EXPECT_TRUE(WaitFor([&] { return Clipboard() == QString::fromStdString(fileID); }, 10s));

    // The pickup: "Show in folder" asks the file manager to select the file.
    ASSERT_NO_FATAL_FAILURE(PickUpThroughMenu(main, fileID));
    ASSERT_TRUE(WaitFor([&] { return services.Notices.size() == 2; }, 60s)) << Failed("pickup");
    EXPECT_EQ(services.Notices[1].Summary, "File received");
    EXPECT_EQ(services.Notices[1].Body.toStdString(),
              "\"Holiday film.bin\" is in " + Home.Path("received"));
    EXPECT_EQ(services.Notices[1].Actions,
              QStringList({"default", "Show in folder", "show-in-folder", "Show in folder", "open",
                           "Open"}));
    services.Choose(services.Notices[1].Id, "show-in-folder");
    ASSERT_TRUE(WaitFor([&] { return !files.Shown.isEmpty(); }, 10s));
    EXPECT_EQ(files.Shown, QStringList({QUrl::fromLocalFile(QString::fromStdString(Home.Path(
                                                                "received/Holiday film.bin")))
                                            .toString(QUrl::FullyEncoded)}));

    // Without a notification service the tray's balloon says it: a pickup that fails.
    bus.unregisterObject("/org/freedesktop/Notifications");
    bus.unregisterService("org.freedesktop.Notifications");
    ASSERT_NO_FATAL_FAILURE(PickUpThroughMenu(main, "nosuchfile"));
    EXPECT_TRUE(
        WaitFor([&] { return !JournalLine("notice\tballoon\tPickup failed\t").empty(); }, 60s))
        << JournalLine("notice") << Failed("balloon");
    std::this_thread::sleep_for(500ms);
    Screenshot(Shots + "/notice-balloon.png");
    // The error's own box is there too, above the black hole's strip: where they overlap
    // the box's light face shows (with some of its text), not the strip's dark one.
    ASSERT_TRUE(WaitForActiveWindow("Zorvane")) << ActiveWindowName() << Failed("error box");
    const QRect overlap = Strip().intersected(ActiveWindowGeometry());
    ASSERT_FALSE(overlap.isEmpty()) << "the box does not reach the strip";
    const QImage screen = Screenshot();
    int dark = 0;
    for (int y = overlap.top(); y <= overlap.bottom(); ++y)
      for (int x = overlap.left(); x <= overlap.right(); ++x)
        dark += qGray(screen.pixel(x, y)) < 100;
    EXPECT_LT(dark, overlap.width() * overlap.height() / 2) << Failed("strip-over-box");
    XdoTool("key Return");
    Menu(main, "Up Return");  // "Exit"
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
  }
  QDBusConnection::disconnectFromBus("desktop-services");
  daemon.terminate();
  daemon.waitForFinished();
}

}  // namespace

#include "NoticesDisplayTest.moc"

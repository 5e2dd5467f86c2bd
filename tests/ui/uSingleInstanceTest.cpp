// One running program per application folder, met at a local socket; and Ctrl+Q, which
// ends the program from any of its windows.
#include "ui/uSingleInstance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "UiTestSupport.h"
#include "support/TestApp.h"
#include "ui/uQuitShortcut.h"

namespace {
TEST(SingleInstance, EachApplicationFolderHasASocketOfItsOwn) {
  TTempFolder temp;
  const std::string a = InstanceSocketPath("/home/ann/.config/zorvane/", "/run/user/1000", "");
  EXPECT_EQ(a, InstanceSocketPath("/home/ann/.config/zorvane/", "/run/user/1000", ""));
  EXPECT_NE(a, InstanceSocketPath("/opt/zorvane/", "/run/user/1000", ""));
  EXPECT_EQ(a.rfind("/run/user/1000/zorvane-", 0), 0u) << a;
  // A socket's path must stay short (108 bytes at most), however long the folder.
  EXPECT_EQ(InstanceSocketPath(std::string(500, 'x'), "/run/user/1000", "").size(), a.size());
  // Without a runtime folder: a folder of the user's own, closed to others.
  const std::string fallback = InstanceSocketPath("/opt/zorvane/", "", temp.Path());
  const std::filesystem::path folder = std::filesystem::path(fallback).parent_path();
  EXPECT_EQ(folder, std::filesystem::path(temp.Path("zorvane-" + std::to_string(::getuid()))));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// Asks from another thread, as a second program would, while this one answers.
bool AskFromAnotherStart(const std::string& path) {
  std::atomic<int> answer{-1};
  std::thread later([&] {
    TSingleInstance second(nullptr, path);
    answer = second.AskRunningToShow() ? 1 : 0;
  });
  WaitUntil([&] { return answer != -1; });
  later.join();
  return answer == 1;
}

TEST(SingleInstance, ALaterStartAsksTheRunningProgramToComeToTheFront) {
  TTempFolder temp;
  const std::string path = temp.Path("zorvane-test.socket");
  TSingleInstance first(nullptr, path);
  EXPECT_FALSE(first.AskRunningToShow());  // nobody runs yet
  ASSERT_TRUE(first.Listen());
  QSignalSpy shown(&first, &TSingleInstance::ShowRequested);
  EXPECT_TRUE(AskFromAnotherStart(path));
  EXPECT_EQ(shown.size(), 1);
  EXPECT_TRUE(AskFromAnotherStart(path));
  EXPECT_EQ(shown.size(), 2);
  // A third program that starts meanwhile cannot take the socket over.
  TSingleInstance third(nullptr, path);
  EXPECT_FALSE(third.Listen());
}

TEST(SingleInstance, TheSocketOfAKilledProgramIsTakenOver) {
  TTempFolder temp;
  const std::string path = temp.Path("zorvane-test.socket");
  // A killed program leaves its socket file behind with nobody listening.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(stale);
  ASSERT_TRUE(std::filesystem::exists(path));

  TSingleInstance next(nullptr, path);
  EXPECT_FALSE(next.AskRunningToShow());
  ASSERT_TRUE(next.Listen());
  QSignalSpy shown(&next, &TSingleInstance::ShowRequested);
  EXPECT_TRUE(AskFromAnotherStart(path));
  EXPECT_EQ(shown.size(), 1);
}

TEST(QuitShortcut, CtrlQEndsTheProgramFromAModalDialogToo) {
  TQuitShortcut shortcut;
  qApp->installEventFilter(&shortcut);
  QSignalSpy triggered(&shortcut, &TQuitShortcut::Triggered);
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  OnNextModal([&](QWidget*) {
    QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier);
    // Other keys, and Q alone, reach the box.
    QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClicks(edit, "q");
    dialog.reject();
  });
  dialog.exec();
  qApp->removeEventFilter(&shortcut);
  EXPECT_EQ(triggered.size(), 1);
  EXPECT_EQ(edit->text(), "q");
}
}  // namespace

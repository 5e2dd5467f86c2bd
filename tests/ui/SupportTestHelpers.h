#pragma once
// Helpers for the tests of the support windows: answering a modal dialog as a person
// would, and letting the window thread work until something has happened.

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

// Runs Action on the next modal dialog that shows, once, on the window thread. The
// watch ends with the returned timer, which a test may delete to stop waiting.
inline QTimer* WhenModal(std::function<void(QWidget* dialog)> action) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(dialog);
  });
  timer->start();
  return timer;
}

// Processes window events until Done holds or Timeout passed; returns Done's last value.
inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

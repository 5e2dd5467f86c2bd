#include "UiTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <memory>
#include <thread>

#include "core/uReg.h"
#include "ui/uResImageProvider.h"

void OnNextModal(std::function<void(QWidget* dialog)> action) {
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
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TDesktopTestApp::TDesktopTestApp() {
  Platform().SetDocumentsFolder(Path("Documents"));
  ImageProvider = std::make_shared<TResImageProvider>();
}

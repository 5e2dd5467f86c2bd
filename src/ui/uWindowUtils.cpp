#include "ui/uWindowUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

void ToggleWindowVisible(QWidget& window) {
  if (window.isVisible()) {
    window.hide();
    return;
  }
  window.show();
  window.raise();
  window.activateWindow();
}

void BringToFrontWhenShown(QWidget& window) {
  QTimer::singleShot(0, &window, [&window] {
    window.raise();
    window.activateWindow();
  });
}

bool RaiseActiveModal() {
  QWidget* dialog = QApplication::activeModalWidget();
  if (dialog == nullptr) return false;
  dialog->raise();
  dialog->activateWindow();
  return true;
}

TRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

#include "ui/uWindowUtils.h"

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

TRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

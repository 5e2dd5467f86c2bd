#include "ui/uQuitShortcut.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

TQuitShortcut::TQuitShortcut(QObject* parent) : QObject(parent) {}

bool TQuitShortcut::eventFilter(QObject* watched, QEvent* event) {
  // The key reaches the focused widget of whichever window is active; a modal dialog
  // blocks the shortcuts of other windows, never this filter.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q) &&
        !key->isAutoRepeat()) {
      emit Triggered();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

#include "support/uDbgConsole.h"

#include <QKeyEvent>

TfrmDebugConsole* frmDebugConsole = nullptr;

// The console's pages are built by the console itself; this is its window.
TfrmDebugConsole::TfrmDebugConsole(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle("DEBUG CONSOLE");
  resize(454, 383);
}

void TfrmDebugConsole::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    hide();
  else
    QWidget::keyPressEvent(event);
}

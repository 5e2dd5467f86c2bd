#pragma once
// The hidden tool window for developers and support, opened by Ctrl+Shift+F9.

#include <QWidget>

class TfrmDebugConsole : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmDebugConsole(QWidget* parent = nullptr);

 protected:
  // Escape hides the console.
  void keyPressEvent(QKeyEvent* event) override;
};

extern TfrmDebugConsole* frmDebugConsole;

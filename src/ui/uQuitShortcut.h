#pragma once
// Ctrl+Q in any window of the program, modal dialogs included, asks the program to end
// as "Exit" does.

#include <QObject>

// Installed on the application object; window thread only.
class TQuitShortcut : public QObject {
  Q_OBJECT

 public:
  explicit TQuitShortcut(QObject* parent = nullptr);

 signals:
  void Triggered();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

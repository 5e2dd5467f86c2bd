#pragma once
// A notice in a small window of the program's own, for a desktop with neither a
// notification service nor a tray: its title, its text (which can be selected and copied)
// and a button per action. It does not take the keyboard and stays until closed.

#include <QWidget>
#include <functional>
#include <string>

#include "ui/uNotice.h"

// Window thread only. Deletes itself when closed.
class TfrmNotice : public QWidget {
  Q_OBJECT

 public:
  // OnAction gets the key of the button pressed; the window then closes.
  TfrmNotice(const TNotice& notice, std::function<void(const std::string& key)> onAction);

  // Shows the window in the work area's bottom right corner, above the other windows.
  void ShowInCorner();
};

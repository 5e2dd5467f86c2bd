#pragma once
// The update centre's window, created hidden at start and shown from the menu.

#include <QDialog>

class TfrmUpdate : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmUpdate(QWidget* parent = nullptr);
};

extern TfrmUpdate* frmUpdate;

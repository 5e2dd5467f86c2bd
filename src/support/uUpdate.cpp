#include "support/uUpdate.h"

TfrmUpdate* frmUpdate = nullptr;

// The checks and the installer download are the update centre's own; this is its window.
TfrmUpdate::TfrmUpdate(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Software update center");
}

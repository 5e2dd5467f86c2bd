#include "ui/uSettings.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "core/uAppSettings.h"
#include "core/uReg.h"

TfrmSettings* frmSettings = nullptr;

void TfrmSettings::SetDefaultSettings() {
  WriteMissingDefaults(*AppSettings);
}

// The pages of the window are built by the settings dialog itself; this is its frame:
// caption, size and the OK and Cancel buttons that hide it.
TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Zorvane settings...");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  layout->addWidget(buttons);
  setFixedSize(414, 413);
}

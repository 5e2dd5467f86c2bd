#pragma once
// The settings window, created at start and shown modeless from the menu, and the
// defaults that must exist before the program runs.

#include <QDialog>

class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  // Writes the settings that are still empty and have written defaults (the download
  // folder, created, and the three event sounds).
  static void SetDefaultSettings();

  explicit TfrmSettings(QWidget* parent = nullptr);
};

// The one settings window of the run; null before start-up created it and after exit.
extern TfrmSettings* frmSettings;

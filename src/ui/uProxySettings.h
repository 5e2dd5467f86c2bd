#pragma once
// The small proxy dialog that the first-run wizard offers before any account exists, so
// that the account check can pass through a proxy.

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

// Used on the window thread only.
class TfrmProxySettings : public QDialog {
  Q_OBJECT

 public:
  // Creates the dialog, loads it, runs it modally and saves it on OK; true when it was
  // closed with OK. A failure to write the settings is raised to the caller.
  static bool Execute(QWidget* parent = nullptr);

  explicit TfrmProxySettings(QWidget* parent = nullptr);

  // "UseProxy", "ProxyHost" and "ProxyPort" into the controls; the group follows the box.
  void LoadSettings();
  // With the box checked: "UseProxy" = true, then host and port. Unchecked: only
  // "UseProxy" = false, so the stored host and port stay for the next time.
  void SaveSettings();

  QCheckBox* chkUseProxy;
  QGroupBox* gbProxy;  // the server and port, hidden while the box is unchecked
  QLineEdit* edProxyServer;
  QLineEdit* edProxyPort;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

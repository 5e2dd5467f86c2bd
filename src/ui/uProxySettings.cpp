/*
 * Edits the proxy choice in the application settings. Execute builds the dialog, LoadSettings
 * fills it from AppSettings, exec runs it modally, and SaveSettings writes back only after OK, so
 * Cancel leaves the stored values untouched. The checkbox's toggled signal drives the visibility
 * of the group holding the server and port fields.
 */
#include "ui/uProxySettings.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "core/uAppSettings.h"
#include "core/uReg.h"
#include "ui/uFormStyle.h"

// The dialog lives on the stack, so it is destroyed when Execute returns on either path.
bool TfrmProxySettings::Execute(QWidget* parent) {
  TfrmProxySettings dialog(parent);
  dialog.LoadSettings();
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.SaveSettings();
  return true;
}

TfrmProxySettings::TfrmProxySettings(QWidget* parent) : QDialog(parent) {
  setObjectName("frmProxySettings");
  setWindowTitle("Proxy settings...");
  setFont(DialogFont());
  setFixedSize(247, 160);

  chkUseProxy = new QCheckBox("I use proxy-server for Internet connection", this);
  gbProxy = new QGroupBox(this);
  edProxyServer = new QLineEdit(gbProxy);
  edProxyPort = new QLineEdit(gbProxy);
  auto* fields = new QGridLayout(gbProxy);
  fields->setContentsMargins(8, 6, 8, 6);
  fields->setVerticalSpacing(6);
  auto* lblServer = new QLabel("Server:", gbProxy);
  lblServer->setBuddy(edProxyServer);
  auto* lblPort = new QLabel("Port:", gbProxy);
  lblPort->setBuddy(edProxyPort);
  fields->addWidget(lblServer, 0, 0);
  fields->addWidget(edProxyServer, 0, 1);
  fields->addWidget(lblPort, 1, 0);
  fields->addWidget(edProxyPort, 1, 1);

  btnOK = new QPushButton("OK", this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);  // Esc closes a dialog with Cancel
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The group follows the box both on a click and on LoadSettings' setChecked, because setChecked
  // emits toggled whenever the state changes.
  connect(chkUseProxy, &QCheckBox::toggled, gbProxy, &QWidget::setVisible);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(chkUseProxy, 0, Qt::AlignLeft);
  layout->addWidget(gbProxy);
  layout->addStretch(1);
  layout->addLayout(buttons);
  setTabOrder(chkUseProxy, edProxyServer);
  setTabOrder(edProxyServer, edProxyPort);
  setTabOrder(edProxyPort, btnOK);
  setTabOrder(btnOK, btnCancel);

  // A new checkbox starts unchecked, so the group is hidden to match; no toggled signal has fired
  // yet to do it.
  gbProxy->setVisible(false);
  // Centring uses rect() of the fixed size set above, which is why that size is set first.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmProxySettings::LoadSettings() {
  chkUseProxy->setChecked(AppSettings->GetBool("UseProxy"));
  edProxyServer->setText(QString::fromStdString(AppSettings->GetString("ProxyHost")));
  edProxyPort->setText(QString::fromStdString(AppSettings->GetString("ProxyPort")));
  // Set explicitly because setChecked(false) on an already unchecked box emits no toggled signal,
  // so the connection alone would not sync the group.
  gbProxy->setVisible(chkUseProxy->isChecked());
}

void TfrmProxySettings::SaveSettings() {
  if (chkUseProxy->isChecked()) {
    AppSettings->SetBool("UseProxy", true);
    AppSettings->SetString("ProxyHost", edProxyServer->text().toStdString());
    AppSettings->SetString("ProxyPort", edProxyPort->text().toStdString());
  } else {
    AppSettings->SetBool("UseProxy", false);
  }
}

#pragma once
// The dialog that asks for the password of a protected file before its pickup goes on.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmPassword : public QDialog {
  Q_OBJECT

 public:
  // Shows the dialog modally on the window thread, with an empty box. True when it was
  // closed with "Continue download" (or Enter): Password then holds the typed text,
  // possibly empty. Otherwise Password is left as it was.
  static bool Execute(std::string& password);

  explicit TfrmPassword(QWidget* parent = nullptr);

  QWidget* Panel1;
  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* edPassword;
  QLabel* Label4;
  QLabel* Label3;
  QPushButton* Button1;
  QPushButton* Button2;
};

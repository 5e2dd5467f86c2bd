#pragma once
// The dialog that asks for the password of a protected file before its pickup goes on.
// Window thread only; a transfer thread asks through the user-interaction service.

#include <QDialog>
#include <string>

#include "core/uPlatform.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmPassword : public QDialog {
  Q_OBJECT

 public:
  // Shows the dialog modally on the window thread, with an empty box and Question's texts.
  // True when it was closed with "Continue download" (or Enter): Password then holds the
  // typed text, possibly empty. Otherwise Password is left as it was.
  static bool Execute(std::string& password, const TPasswordQuestion& question = {});

  explicit TfrmPassword(QWidget* parent = nullptr);
  // Shows the problem and the note of Question under the box, or hides them when empty.
  void SetQuestion(const TPasswordQuestion& question);

  QWidget* Panel1;
  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* edPassword;
  QAction* actShowPassword;  // the eye at the box's end
  QLabel* lblProblem;        // why the password is asked again, in red
  QLabel* lblNote;           // what to know about this file's password
  QLabel* Label4;
  QLabel* Label3;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  int FTextWidth = 0;  // the width of the column of the box and the warning's text
};

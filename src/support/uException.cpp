#include "support/uException.h"

#include <QMessageBox>
#include <QPushButton>

#include "core/uPlatform.h"

// The error's class name and message with the two choices; the dialog's picture, link
// and layout are the error dialog's own and come with it.
TExceptionAction TfrmException::Execute(const std::exception& e) {
  QMessageBox box;
  box.setWindowTitle("Oooops.... Don't panic!");
  box.setIcon(QMessageBox::Critical);
  box.setTextFormat(Qt::PlainText);
  box.setText("Capitan, we have unexpected situation here!");
  box.setInformativeText(QString::fromStdString(ExceptionClassName(e) + " \n" + e.what()));
  QPushButton* send = box.addButton("Send bug report", QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton("Skip this message", QMessageBox::RejectRole);
  box.setDefaultButton(send);
  box.setEscapeButton(skip);
  box.exec();
  return box.clickedButton() == send ? eaSendReport : eaSkip;
}

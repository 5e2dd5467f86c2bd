#include "support/uFeedback.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

// The form, its report and the help-desk ticket are the feedback dialog's own; this is
// its window, which sends nothing yet.
void TfrmFeedback::Execute(const std::exception* /*error*/) {
  QDialog dialog;
  dialog.setWindowTitle("Feedback?");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  (new QVBoxLayout(&dialog))->addWidget(buttons);
  dialog.exec();
}

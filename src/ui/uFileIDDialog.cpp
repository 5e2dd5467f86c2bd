#include "ui/uFileIDDialog.h"

#include "core/uUtils.h"

namespace {
const char* const Prompt = "Enter the File ID:";
}  // namespace

TFileIDDialog::TFileIDDialog(QWidget* parent) : QInputDialog(parent) {
  setWindowTitle("Pickup file");
  setLabelText(Prompt);
  setInputMode(QInputDialog::TextInput);
  setTextValue(QString());
}

std::optional<std::string> TFileIDDialog::Execute(QWidget* parent) {
  TFileIDDialog dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return Trim(dialog.textValue().toStdString());
}

void TFileIDDialog::done(int result) {
  // A pasted File ID often brings a line break or blanks along; an empty one is no pickup.
  if (result == QDialog::Accepted && Trim(textValue().toStdString()).empty()) {
    setLabelText(QString(Prompt) + "\n" + EmptyFileIDText);
    return;
  }
  QInputDialog::done(result);
}

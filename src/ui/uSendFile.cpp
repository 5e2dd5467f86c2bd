#include "ui/uSendFile.h"

#include <QInputDialog>
#include <filesystem>

#include "chunks/uChunkProcessor.h"
#include "core/uPlatform.h"
#include "core/uUtils.h"

bool TfrmSendFile::SendFile(TUploadFileInfo& info) {
  std::error_code error;
  if (std::filesystem::is_directory(info.FileName, error)) {
    ShowMessageBox("Sorry, Zorvane does not support sending folders yet!", MB_ICONWARNING);
    return false;
  }
  QInputDialog dialog;
  dialog.setWindowTitle("Send file...");
  dialog.setLabelText(QString::fromStdString("Send \"" + ExtractFileName(info.FileName) +
                                             "\" to (E-mail address):"));
  dialog.setInputMode(QInputDialog::TextInput);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return false;
    if (dialog.textValue().contains('@')) break;
    ShowMessageBox("Please, enter at least one e-mail address into \"To\" field!", MB_ICONWARNING);
  }
  TUploadFileInfo filled = info;
  filled.FileSize = FileSizeOf(info.FileName);
  filled.Recipients = dialog.textValue().trimmed().toStdString();
  filled.Subject = ExtractFileName(info.FileName);
  filled.Message =
      "Hello!\r\nThis file is sent through Zorvane. It is fast and secure file sharing service.";
  filled.Password.clear();
  filled.UsePassword = false;
  filled.ChunkProcessorName = LZipProcessorName;
  info = filled;
  return true;
}

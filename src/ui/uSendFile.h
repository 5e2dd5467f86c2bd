#pragma once
// The dialog in which the user says to whom a file goes, with which subject and message,
// and whether it is protected with a password. It sends nothing itself.

#include <QDialog>
#include <string>

#include "core/uTransferRecords.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TLinkLabel;

// Window thread only.
class TfrmSendFile : public QDialog {
  Q_OBJECT

 public:
  // Asks about the file Info.FileName (a folder is refused with a message, before any
  // dialog shows). True when the user pressed "Send file": Info then describes the whole
  // upload, the file included, which the user may have replaced. False leaves Info as it
  // was. Raises EUserError for what is not a regular file (a pipe, a device); the size
  // prompt of a locked file may end it with EAbort.
  static bool SendFile(TUploadFileInfo& Info);

  // Longest message the comments box takes, in characters.
  static constexpr int MaxCommentsLength = 10000;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TfrmSendFile();

  // Shows the icon, name, type and size of FFileName, and fills an empty subject with
  // the file's name. Raises EUserError when FFileName is not a regular file.
  void UpdateFileInfo();
  void edSendFileClick();
  void btnBrowseClick();
  void chUsePasswordClick(bool checked);
  void Label3Click();
  void LimitComments();

  QLabel* imgLogo;
  QLabel* imgFileIcon;
  QLabel* lblFileName;
  QLabel* lblFileDescription;
  QPushButton* btnBrowse;
  QPlainTextEdit* edTo;
  TLinkLabel* Label3;
  QLineEdit* edSubject;
  QPlainTextEdit* edComments;
  QCheckBox* chUsePassword;
  QLabel* imgLock;
  QLineEdit* edPassword;
  QLabel* lblMoreInfo;
  QPushButton* edSendFile;
  QPushButton* edCancel;
  QFileDialog* dlgSelectFile;
  std::string FFileName;  // full path of the file shown, and to be sent
};

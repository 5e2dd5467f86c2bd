#pragma once
// Asks the user to whom, and how, a file is to be sent.

#include "transfer/uTransferManager.h"

class TfrmSendFile {
 public:
  // The one entry for sending: on entry only Info.FileName is used. True when the user
  // chose to send; Info then describes the whole upload. False leaves Info unchanged.
  //
  // This version asks for one recipient's address only and sends without a password;
  // the full dialog (recipients, subject, message, password, address book) replaces it.
  static bool SendFile(TUploadFileInfo& info);
};

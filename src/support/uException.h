#pragma once
// The dialog that names an unexpected error and offers to report it.

#include <exception>

enum TExceptionAction { eaSendReport, eaSkip };

class TfrmException {
 public:
  // Shows the error modally: eaSendReport for "Send bug report", eaSkip otherwise.
  static TExceptionAction Execute(const std::exception& e);
};

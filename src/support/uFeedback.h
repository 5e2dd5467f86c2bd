#pragma once
// The dialog through which users send feedback and bug reports to the help desk.

#include <exception>

class TfrmFeedback {
 public:
  // Shows the dialog modally; with an error, as a bug report about it.
  static void Execute(const std::exception* error);
};

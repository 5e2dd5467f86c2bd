#pragma once
// Runs a command of a window; an error that ends it goes to the application-wide handler,
// since no error may travel through the window system's event loop.

#include <exception>

#include "core/uPlatform.h"

template <class TCommand>
void Guarded(TCommand command) {
  try {
    command();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

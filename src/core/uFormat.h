#pragma once
// printf-style message templates ("%s", "%d", "%.2f", "%.f", "%%") with checked arguments.

#include <fmt/printf.h>

#include <string>
#include <string_view>

#include "core/uExceptions.h"

// Formats Args into Fmt; a template that does not match its arguments raises EConvertError.
template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  try {
    return fmt::sprintf(fmt, args...);
  } catch (const fmt::format_error& e) {
    throw EConvertError("Format '" + std::string(fmt) +
                        "' invalid or incompatible with argument: " + e.what());
  }
}

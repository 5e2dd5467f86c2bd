#include "core/uExceptions.h"

#include <cstring>

std::string SysErrorMessage(int errorCode) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errorCode, buffer, sizeof buffer);
  return text;
}

#pragma once
// Records of the web service protocol.

#include <cstdint>
#include <string>

struct TZVAccountInfo {
  int32_t CreditsCount = 0;
  std::string SignupDateStr;  // exactly as the service sends it
};

struct TZVNewAccountInfo {
  std::string FirstName;
  std::string LastName;
  std::string UserName;
  std::string Email;
  std::string Password;
};

// The settings file reader and writer on any file content: reading never fails and never
// returns more than the longest value; a written value reads back as written, and every
// other key, in its own section or another, keeps its value.
//
// Input: the key to write (its first byte picks one of the program's keys) and the value,
// up to the first line feed (a carriage return in it stands for the line breaks a value may
// carry); then the file's content.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "core/uExceptions.h"
#include "core/uIniFile.h"

namespace {
const std::pair<const char*, const char*> Keys[] = {
    {"Zorvane", "UserName"},     {"Zorvane", "Password"},   {"Zorvane", "DownloadDir"},
    {"Zorvane", "ThreadsCount"}, {"Zorvane", "ServiceURL"}, {"AddressBook", "bob"},
};
constexpr size_t KeysCount = sizeof Keys / sizeof Keys[0];

std::vector<std::string> ReadAll(const TIniFile& file) {
  std::vector<std::string> values;
  for (const auto& [section, key] : Keys) {
    std::string value = file.ReadString(section, key, "\001absent");
    if (value.size() > TIniFile::MaxValueLength && value != "\001absent")
      FuzzFailure("a value is longer than the longest value");
    values.push_back(std::move(value));
  }
  return values;
}

// A value that the profile rules give back unchanged: no blanks or quotes around it.
bool Plain(const std::string& value) {
  if (value.empty() || value.size() > TIniFile::MaxValueLength) return false;
  const std::string around = " \t\"'";
  return around.find(value.front()) == std::string::npos &&
         around.find(value.back()) == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string fileName = StartFuzzApp() + "fuzz.ini";
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  if (newline == std::string::npos || newline == 0) return 0;
  const size_t which = static_cast<unsigned char>(input[0]) % KeysCount;
  const std::string value = input.substr(1, newline - 1);
  std::ofstream(fileName, std::ios::binary | std::ios::trunc) << input.substr(newline + 1);

  TIniFile file(fileName);
  const std::vector<std::string> before = ReadAll(file);
  // A value is one line: its line breaks are written as blanks.
  std::string stored = value;
  for (char& c : stored)
    if (c == '\r' || c == '\n') c = ' ';
  try {
    file.WriteString(Keys[which].first, Keys[which].second, value);
  } catch (const EInOutError&) {
    if (ReadAll(file) != before) FuzzFailure("a failed write changed the file");
    return 0;
  }
  const std::vector<std::string> after = ReadAll(file);
  for (size_t i = 0; i < KeysCount; ++i) {
    if (i == which) {
      if (Plain(stored) && after[i] != stored) FuzzFailure("a written value reads back otherwise");
    } else if (after[i] != before[i]) {
      FuzzFailure(std::string("writing a key changed ") + Keys[i].first + "/" + Keys[i].second);
    }
  }
  return 0;
}

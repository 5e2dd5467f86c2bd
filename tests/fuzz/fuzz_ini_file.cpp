// The settings file reader and writer on any file content: reading never fails and never
// returns more than the longest value; a written value reads back as written, and every
// other key, in its own section or another, keeps its value; a file that the write could
// not read whole as text is kept aside as it was.
//
// Input: the key to write (its first byte picks one of the program's keys) and the value,
// up to the first line feed (a carriage return in it stands for the line breaks a value may
// carry); then the file's content.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "core/uExceptions.h"
#include "core/uIniFile.h"
#include "core/uUnicode.h"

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

// The copies of damaged files that writes kept aside beside FileName, removed.
std::vector<std::string> TakeKeptCopies(const std::string& fileName) {
  std::vector<std::string> copies;
  const std::filesystem::path path(fileName);
  const std::string prefix = path.filename().string() + ".damaged-";
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    copies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(entry.path());
  }
  return copies;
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
  const std::string content = input.substr(newline + 1);
  std::ofstream(fileName, std::ios::binary | std::ios::trunc) << content;

  TIniFile file(fileName);
  const std::vector<std::string> before = ReadAll(file);
  // A value is one line of text: its line breaks and NULs are written as blanks, its
  // bytes that are not UTF-8 as U+FFFD.
  std::string stored = MakeValidUtf8(value);
  for (char& c : stored)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  try {
    file.WriteString(Keys[which].first, Keys[which].second, value);
  } catch (const EInOutError&) {
    (void)TakeKeptCopies(fileName);
    if (ReadAll(file) != before) FuzzFailure("a failed write changed the file");
    return 0;
  }
  const std::vector<std::string> kept = TakeKeptCopies(fileName);
  if (kept.size() > 1) FuzzFailure("one write kept more than one copy");
  if (kept.size() == 1 && kept[0] != content)
    FuzzFailure("the kept copy is not the file as it was");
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

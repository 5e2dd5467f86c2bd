#pragma once
// One section-and-key text file with the Windows profile rules: section and key names
// without regard to case, blanks around values dropped, one pair of matching quotes
// removed, values cut at 2047 characters. Every call opens and closes the file; a write
// replaces the file atomically, so a reader never sees half of it, and holds a lock on
// "<file>.lock" beside it, so that writers in other processes lose nothing. A file that
// cannot be read, or is not UTF-8 text, is reported once to the log; what can be read
// of it is used.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Any thread, any process.
class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

  // The value of Key in Section, or Default when the file, section or key is missing.
  [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const;
  // Stores Value under Key in Section, creating what is missing and keeping every other
  // line. Raises EInOutError "Unable to write to <file>" when the file cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The keys of Section in file order; none when the file or section is missing. Lines
  // without "=", with an empty key, or starting with ";" hold no key.
  [[nodiscard]] std::vector<std::string> ReadSection(std::string_view section) const;
  // Removes Key from Section; nothing is written when it is not there. Raises EInOutError
  // "Unable to write to <file>" when the file cannot be written.
  void DeleteKey(std::string_view section, std::string_view key);

  [[nodiscard]] const std::string& FileName() const { return FFileName; }

  // The longest value that a read returns, in characters; a character is never cut.
  static constexpr size_t MaxValueLength = 2047;

 private:
  // Applies Change to the lines of the file under the write locks and replaces the file
  // with the result, unless Change returns false.
  void Modify(const std::function<bool(std::vector<std::string>&)>& change);
  std::string FFileName;
};

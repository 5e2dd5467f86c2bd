#pragma once
// One section-and-key text file with the Windows profile rules: section and key names
// without regard to case, blanks around values dropped, one pair of matching quotes
// removed, values cut at 2047 characters.
//
// Reads share one copy of the file per process, read again only when the file changed
// (another inode, size, modification or change time); a file changed in the last second
// is read again every time, as a change within the same tick of the file system's clock
// would not show. A write reads the file afresh under a lock on "<file>.lock" beside it,
// so that writers in other processes lose nothing, and replaces the file atomically, so a
// reader never sees half of it; the new file is created readable by its owner only and
// no write ever goes through a symbolic link or a file planted in place of the temporary
// one.
//
// A file that is not readable as settings is never read in part and lost in silence: the
// user is told once (log and standard error). A named pipe, a device or a folder in its
// place is not opened for reading (it would wait for ever) and cannot be written. A file
// larger than MaxFileSize is not read. A file with bytes that are not UTF-8 text is read
// as far as its lines are text. Before the next write replaces a file of either kind, it
// is kept beside it as "<file>.damaged-YYYYMMDD-hhmmss".

#include <cstdint>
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
  // A value is one line of UTF-8 text: line breaks and NUL become blanks, a byte that is
  // not UTF-8 becomes U+FFFD.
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
  // The largest file that is read as settings, in bytes. Every key of the program at its
  // longest value takes some 40 KB, and an address book of twenty thousand contacts fits
  // beside them; a larger file is damaged or not a settings file, and reading it for
  // every setting would cost seconds and hundreds of megabytes.
  static constexpr int64_t MaxFileSize = 1 << 20;

 private:
  // Applies Change to the lines of the file under the write locks and replaces the file
  // with the result, unless Change returns false.
  void Modify(const std::function<bool(std::vector<std::string>&)>& change);
  std::string FFileName;
};

#pragma once
// Contacts from vCard files (.vcf) as address books and phones export them: the name
// and the e-mail address of each card, versions 2.1, 3.0 and 4.0. Free of Qt.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TVCardContact {
  std::string FullName;  // FN; without one, the parts of N; without those, the address
  std::string Email;     // the preferred EMAIL, else the first; empty when the card has none
  bool operator==(const TVCardContact&) const = default;
};

// The largest vCard file read: a phone's whole address book takes a few megabytes.
inline constexpr int64_t MaxVCardFileSize = 16 * 1048576;

// One contact per card of Text, in file order. Folded lines, quoted-printable values
// (also with soft line breaks), backslash escapes, character sets UTF-8 and ISO-8859-1,
// property groups ("item1.EMAIL"), and whole texts in UTF-16 with a byte order mark are
// understood; whatever is not a card is skipped, and a card cut short by the end of the
// text still counts.
[[nodiscard]] std::vector<TVCardContact> ParseVCards(std::string_view text);

// The contacts of the vCard file FileName; may take a while, so is called off the window
// thread. Raises EFOpenError "Cannot open file ..." when the file cannot be opened (a
// folder among them), EUserError when it is not a regular file (a pipe, a device) or is
// larger than MaxVCardFileSize, which is never read, and EReadError when it cannot be
// read. Reading stops with EAbort once Abort is set.
[[nodiscard]] std::vector<TVCardContact> ReadVCardFile(const std::string& fileName,
                                                       const std::atomic<bool>* abort = nullptr);

// What ReadVCardFile would refuse before reading, from the file's kind and size alone
// (never blocks, whatever the file is); a file that cannot be examined passes, for the
// open to say why.
void CheckVCardFile(const std::string& fileName);

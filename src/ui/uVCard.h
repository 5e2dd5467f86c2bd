#pragma once
// Contacts from vCard files (.vcf) as address books and phones export them: the name
// and the e-mail address of each card, versions 2.1, 3.0 and 4.0. Free of Qt.

#include <string>
#include <string_view>
#include <vector>

struct TVCardContact {
  std::string FullName;  // FN; without one, the parts of N; without those, the address
  std::string Email;     // the preferred EMAIL, else the first; empty when the card has none
  bool operator==(const TVCardContact&) const = default;
};

// One contact per card of Text, in file order. Folded lines, quoted-printable values
// (also with soft line breaks), backslash escapes, character sets UTF-8 and ISO-8859-1,
// and property groups ("item1.EMAIL") are understood; whatever is not a card is skipped,
// and a card cut short by the end of the text still counts.
[[nodiscard]] std::vector<TVCardContact> ParseVCards(std::string_view text);

// The contacts of the vCard file FileName. Raises EFOpenError "Cannot open file ..." when
// the file cannot be opened and EReadError when it cannot be read.
[[nodiscard]] std::vector<TVCardContact> ReadVCardFile(const std::string& fileName);

#pragma once
// E-mail addresses as people type them into a recipients box: separated by commas,
// semicolons or line breaks, with blanks around them. Free of Qt.

#include <string>
#include <string_view>
#include <vector>

// True for a local part, one "@" and a domain of two or more dot-separated names: no
// blanks, no "<>()[]\,;:" or quotes, no empty name between dots.
[[nodiscard]] bool IsEmailAddress(std::string_view address);

struct TAddressList {
  std::vector<std::string> Addresses;  // every piece of the text, without blanks, in order
  std::string FirstBad;                // the first piece that is no address; empty if none
  size_t FirstBadOffset = 0;           // where FirstBad starts in the text, in bytes
};

// The pieces of Text between commas, semicolons and line breaks, blanks around them
// dropped and empty ones skipped; FirstBad names the first that is not an address.
[[nodiscard]] TAddressList SplitAddresses(std::string_view text);

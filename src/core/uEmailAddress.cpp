/*
 * Checks typed e-mail addresses by plain character rules and splits the text of a recipients box
 * into them. SplitAddresses cuts the text at separators, trims blanks, and tests each piece with
 * IsEmailAddress, which splits at the first "@" and hands the two sides to ValidLocalPart and
 * ValidDomain.
 */
#include "core/uEmailAddress.h"

#include <algorithm>

namespace {
constexpr std::string_view Separators = ",;\r\n";
constexpr std::string_view Blanks = " \t";

// Characters that an unquoted local part never holds.
bool SpecialOrBlank(char c) {
  // Control bytes, space and DEL count as blanks; the cast keeps bytes of 0x80 and up, which may
  // be negative as char, from counting, so UTF-8 letters pass.
  return static_cast<unsigned char>(c) <= ' ' || c == 0x7F ||
         std::string_view("<>()[]\\,;:\"@").find(c) != std::string_view::npos;
}

// Letters, digits and hyphens, or the bytes of a non-ASCII letter (a domain in UTF-8).
bool DomainCharacter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-';
}

// Names separated by single dots, none empty, none starting or ending with a hyphen.
bool ValidDomain(std::string_view domain) {
  if (domain.find('.') == std::string_view::npos) return false;
  size_t start = 0;
  // The loop runs one step past a final dot, so "a.b." gives an empty last name and is refused;
  // "a.b" yields "a", then "b", and ends with start at 4.
  while (start <= domain.size()) {
    const size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view name = domain.substr(start, dot - start);
    if (name.empty() || name.front() == '-' || name.back() == '-' ||
        !std::all_of(name.begin(), name.end(), DomainCharacter))
      return false;
    start = dot + 1;
  }
  return true;
}

bool ValidLocalPart(std::string_view local) {
  return !local.empty() && local.front() != '.' && local.back() != '.' &&
         local.find("..") == std::string_view::npos &&
         std::none_of(local.begin(), local.end(), SpecialOrBlank);
}
}  // namespace

bool IsEmailAddress(std::string_view address) {
  const size_t at = address.find('@');
  // Only the first "@" splits, so a second one lands in the domain, where DomainCharacter refuses
  // it.
  if (at == std::string_view::npos) return false;
  return ValidLocalPart(address.substr(0, at)) && ValidDomain(address.substr(at + 1));
}

TAddressList SplitAddresses(std::string_view text) {
  TAddressList list;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find_first_of(Separators, start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    const size_t first = piece.find_first_not_of(Blanks);
    if (first != std::string_view::npos) {
      const std::string_view address =
          piece.substr(first, piece.find_last_not_of(Blanks) - first + 1);
      list.Addresses.emplace_back(address);
      if (list.FirstBad.empty() && !IsEmailAddress(address)) {
        list.FirstBad = address;
        list.FirstBadOffset = start + first;
      }
    }
    start = end + 1;
  }
  return list;
}

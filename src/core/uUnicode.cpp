/*
 * Converts text between UTF-8, UTF-16 and Latin-1, and cleans, escapes or cuts UTF-8 text. Most of
 * the UTF-8 readers walk the input with DecodeUtf8, which accepts only shortest-form sequences of
 * Unicode scalar values. They step past a rejected byte on its own: they replace it with U+FFFD,
 * escape it, or count it as one character. AppendUtf8 writes a code point up to U+10FFFF as one to
 * four bytes, and it is the only encoder the converters use.
 */
#include "core/uUnicode.h"

#include <algorithm>

namespace {
// Example: U+00E9 becomes C3 A9, since 0xC0|(0xE9>>6) is 0xC3 and 0x80|(0xE9&0x3F) is 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the UTF-8 sequence that starts at Text[I], with its code point in C;
// 0 when no valid sequence starts there (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // The high bits of the lead byte give the length: 110xxxxx gives two, 1110xxxx three, 11110xxx
  // four. A stray continuation byte or a byte of 0xF8 and above gives 0.
  const size_t length = b0 < 0x80           ? 1
                        : (b0 >> 5) == 0x6  ? 2
                        : (b0 >> 4) == 0xE  ? 3
                        : (b0 >> 3) == 0x1E ? 4
                                            : 0;
  // A sequence cut short by the end of the text is invalid.
  if (length == 0 || i + length > text.size()) return 0;
  c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Example: C0 80 decodes to 0, below the two-byte minimum of 0x80, so the overlong form is
  // rejected. ED A0 80 decodes to 0xD800, a surrogate, and is rejected as well.
  if (c < minimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 text has bytes, so this reserve is always enough.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      // Each bad byte becomes its own U+FFFD, so FF FE gives two of them.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // Example: U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // A high surrogate counts as a pair only when a low one follows. A lone half of either kind
    // becomes U+FFFD.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxCharacters) {
  size_t i = 0;
  for (size_t characters = 0; i < text.size() && characters < maxCharacters; ++characters) {
    char32_t c = 0;
    // An invalid byte counts as one character, so the loop always moves forward. Example: "héllo"
    // with a maximum of 2 gives "hé", which is 3 bytes.
    i += std::max<size_t>(DecodeUtf8(text, i, c), 1);
  }
  return text.substr(0, i);
}

std::string_view Utf8Head(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Example: "aé" is 61 C3 A9. Cut at 2 bytes, the code finds A9 at position 2, backs up to 1, and
  // returns "a".
  size_t end = maxBytes;
  // A continuation byte right after the cut belongs to a character that would be cut; a
  // character has three of them at most (more are no character, and are cut anywhere).
  while (end > 0 && maxBytes - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

bool IsValidUtf8(std::string_view text) {
  // Empty text is valid.
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

namespace {
// Characters that a viewer could take for a line break or that reorder the text around
// them, so that a line would read otherwise than it was written.
bool MovesText(char32_t c) {
  // These are the C1 controls, the line and paragraph separators, and the bidirectional embedding,
  // override, isolate and mark characters.
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}
}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      // A byte that starts no valid sequence is shown by its value, so the result is valid UTF-8
      // that still shows the raw byte.
      AppendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      // The remaining C0 controls and DEL become two-digit escapes, such as \x1B for the escape
      // character.
      AppendHex(out, "\\x", static_cast<unsigned>(c), 2);
    } else if (MovesText(c)) {
      // Four hex digits cover every character MovesText matches, since all of them lie below
      // 0x10000.
      AppendHex(out, "\\u", static_cast<unsigned>(c), 4);
    } else {
      // Every other character is copied as its original bytes.
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string MakeValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      // Each bad byte becomes EF BF BD, so the output can be up to three times as long as the
      // input; the reserve is only a starting size.
      AppendUtf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each Latin-1 byte is its own code point from U+0000 to U+00FF, so bytes from 0x80 up become
  // two UTF-8 bytes.
  for (char ch : text) AppendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

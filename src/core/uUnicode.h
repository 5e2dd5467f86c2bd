#pragma once
// Conversions between the engine's UTF-8 text and the UTF-16 code units that stored
// formats are defined on.

#include <string>
#include <string_view>

// Invalid UTF-8 bytes become U+FFFD each.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
// A surrogate without its partner becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);
// The first MaxCharacters characters of UTF-8 Text, never cutting a character in two;
// a byte that begins no valid sequence counts as one character.
[[nodiscard]] std::string_view Utf8Prefix(std::string_view text, size_t maxCharacters);
// True when Text is well-formed UTF-8.
[[nodiscard]] bool IsValidUtf8(std::string_view text);
// ISO-8859-1 bytes as UTF-8 text.
[[nodiscard]] std::string Latin1ToUtf8(std::string_view text);

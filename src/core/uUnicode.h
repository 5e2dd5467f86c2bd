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
// The longest beginning of UTF-8 Text of at most MaxBytes bytes that cuts no character in
// two.
[[nodiscard]] std::string_view Utf8Head(std::string_view text, size_t maxBytes);
// True when Text is well-formed UTF-8.
[[nodiscard]] bool IsValidUtf8(std::string_view text);
// Text made safe to show on one line of a log: a carriage return, line feed or tab as
// "\r", "\n", "\t"; other control characters (C0, DEL), and the characters that move
// or reorder text (C1 controls, line and paragraph separators, bidirectional overrides
// and isolates) as "\xNN" or "\uNNNN"; each byte of an invalid UTF-8 sequence as "\xNN".
// A backslash stays as it is: the text is for reading, not for decoding.
[[nodiscard]] std::string EscapeControlCharacters(std::string_view text);
// Well-formed UTF-8: each byte that begins no valid sequence becomes U+FFFD.
[[nodiscard]] std::string MakeValidUtf8(std::string_view text);
// ISO-8859-1 bytes as UTF-8 text.
[[nodiscard]] std::string Latin1ToUtf8(std::string_view text);

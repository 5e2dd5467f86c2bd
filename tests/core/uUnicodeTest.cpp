/*
 * Checks, through tables of input and expected output, how the UTF-8 helpers cut, convert,
 * validate and repair text. The cutting functions count either characters or bytes but never end
 * inside a well-formed multi-byte sequence. Malformed input is handled byte by byte: a stray byte
 * counts as one character when cutting and becomes one U+FFFD when repaired.
 */
#include "core/uUnicode.h"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeTest, Utf8PrefixCountsCharactersAndNeverCutsOne) {
  // In the malformed rows each invalid byte is a character of its own. \xe2\x82 is an unfinished
  // sequence, so a limit of 1 keeps only \xe2.
  struct {
    std::string Text;
    size_t Max;
    std::string Expected;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 5, "abc"},
      {"", 3, ""},
      {"a\u00e9b", 2, "a\u00e9"},
      {"\u20ac\u20ac", 1, "\u20ac"},
      {"\U0001F600x", 1, "\U0001F600"},
      // A byte that begins no valid sequence is one character of its own.
      {"\xff\xfe"
       "a",
       2, "\xff\xfe"},
      {"\xe2\x82"
       "a",
       1, "\xe2"},
      {"\xc0\xaf"
       "a",
       2, "\xc0\xaf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(Utf8Prefix(c.Text, c.Max)), c.Expected) << c.Text << " " << c.Max;
}

TEST(UnicodeTest, Utf8HeadCountsBytesAndNeverCutsACharacter) {
  // Only whole characters that fit in Max bytes are kept. With the four-byte character first, Max
  // 3 gives an empty string and Max 4 gives that character.
  struct {
    std::string Text;
    size_t Max;
    std::string Expected;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"a\u00e9b", 2, "a"},
      {"a\u00e9b", 3, "a\u00e9"},
      {"\u20ac\u20ac", 5, "\u20ac"},
      {"\U0001F600x", 3, ""},
      {"\U0001F600x", 4, "\U0001F600"},
      // Continuation bytes that belong to no character are cut where the limit falls.
      {"ab\x80\x80\x80\x80\x80", 6, "ab\x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(Utf8Head(c.Text, c.Max)), c.Expected) << c.Text << " " << c.Max;
}

TEST(UnicodeTest, Utf16ToUtf8) {
  struct {
    std::u16string Text;
    std::string Expected;
  } cases[] = {
      {u"", ""},
      {u"Ann", "Ann"},
      {u"\u00c9mile \u20ac", "\xC3\x89mile \xE2\x82\xAC"},
      {u"\U0001F600!", "\xF0\x9F\x98\x80!"},
      // A surrogate without its partner, alone or at the end.
      {std::u16string(u"a") + char16_t(0xDC00) + u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {std::u16string(u"a") + char16_t(0xD83D), "a\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xD83D)) + u"x", "\xEF\xBF\xBDx"},
  };
  // Each unpaired surrogate, high or low, in the middle or at the end, becomes the three bytes EF
  // BF BD of U+FFFD, and the characters around it are kept.
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.Text), c.Expected);
  // The way back gives the same text.
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80")),
            "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");
}

TEST(UnicodeTest, IsValidUtf8) {
  // \xc0\xaf, an overlong form, and \xed\xa0\x80, an encoded surrogate, are rejected even though
  // their lead and continuation bytes have the right shape.
  struct {
    std::string Text;
    bool Valid;
  } cases[] = {
      {"", true},
      {"plain [Zorvane]\r\n", true},
      {"\u00e9\u20ac\U0001F600", true},
      {"\xff", false},
      {"\xe2\x82", false},          // cut short
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"caf\xe9", false},           // ISO-8859-1
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.Text), c.Valid) << c.Text;
}

TEST(UnicodeTest, MakeValidUtf8ReplacesEachStrayByte) {
  // Replacement goes by byte, not by sequence: the cut-short \xe2\x82 gives two U+FFFD, and the
  // valid 'a' after it is kept.
  struct {
    std::string Text, Expected;
  } cases[] = {
      {"plain \u00e9\U0001F600", "plain \u00e9\U0001F600"},
      {"caf\xe9", "caf\uFFFD"},
      {"\xe2\x82"
       "a",
       "\uFFFD\uFFFD"
       "a"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeValidUtf8(c.Text), c.Expected) << c.Text;
}

}  // namespace

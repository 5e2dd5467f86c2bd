#include "chunks/uPasswordKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return text;
}

TEST(PasswordKeyTest, StartsFromTheFractionOfPi) {
  EXPECT_EQ(Hex(PiFractionBytes.data(), 16), "243f6a8885a308d313198a2e03707344");
  EXPECT_EQ(Hex(PiFractionBytes.data() + 240, 16), "b4cc5c341141e8cea15486af7c72e993");
}

// Keys worked out by a separate implementation of the digest, written from its
// description; they cover the padding cases (no input, input ending mid-word, a whole
// word), letter case, non-ASCII text and a digest index that wraps past 255.
TEST(PasswordKeyTest, KnownKeys) {
  struct {
    std::string Password;
    const char* Key;
  } cases[] = {
      {"", "0bd132aa831c56ac1f92e61084a342d27e4f9a70b731ca1d0b76a3b9da8ece2c"},
      {"abc", "32c47f689ed674419bb4d120376097d670b66c75395a8b41576549519a2032df"},
      {"pass", "5345b74721b4d0d3d874a4a575d089777771b76fdca31bbfbf3ab61f7e61a7a6"},
      {"Pass", "16e40433eb5a0bde47c9e7328aa52f56fbda18a16b44538c76b4f8c6bfc73bc1"},
      {"пароль", "70b3863133adda95b094a37330299faa4bba1b1a20f5f956a1294de085ce1275"},
      {std::string(200, 'x'), "7d9cfeeec34c12a706466413c856317645538b21bb2d02d0113fb6719d19ed8b"},
  };
  for (const auto& c : cases) {
    const TPasswordKey key = DerivePasswordKey(c.Password);
    EXPECT_EQ(Hex(key.data(), key.size()), c.Key) << c.Password.substr(0, 10);
    EXPECT_EQ(DerivePasswordKey(c.Password), key);
  }
}

}  // namespace

#pragma once
// The 32-byte AES key of a password: a fixed passphrase digest over the password's UTF-16
// little-endian code units, so that every client derives the same key.

#include <array>
#include <cstdint>
#include <string_view>

using TPasswordKey = std::array<uint8_t, 32>;

// Password is UTF-8 text; it is digested as UTF-16 code units.
[[nodiscard]] TPasswordKey DerivePasswordKey(std::string_view password);

// The digest's starting bytes: the first 2048 bits of the fraction of pi.
extern const std::array<uint8_t, 256> PiFractionBytes;

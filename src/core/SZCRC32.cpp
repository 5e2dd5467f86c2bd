/*
 * Builds the reflected CRC-32 table at compile time from polynomial EDB88320 and applies it one
 * byte per step. StreamCrc32 adds the all-ones start value and the final complement.
 */
#include "core/SZCRC32.h"

#include <array>

#include "core/uStreams.h"

namespace {
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();
}  // namespace

uint32_t Crc32Update(const void* data, size_t length, uint32_t crc) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t StreamCrc32(TStream& stream) {
  uint32_t crc = 0xFFFFFFFFu;
  uint8_t block[2048];
  for (;;) {
    const int64_t n = stream.Read(block, sizeof block);
    crc = Crc32Update(block, static_cast<size_t>(n), crc);
    // A short read ends the loop; a stream whose length is a multiple of 2048 takes one extra read
    // returning 0.
    if (n < static_cast<int64_t>(sizeof block)) break;
  }
  return ~crc;
}

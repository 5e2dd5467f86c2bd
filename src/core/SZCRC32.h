#pragma once
// CRC-32 of IEEE 802.3 (the one of zlib and ZIP), table-driven.

#include <cstddef>
#include <cstdint>

class TStream;

// Feeds Length bytes into Crc; start with FFFFFFFF and complement the end result.
[[nodiscard]] uint32_t Crc32Update(const void* data, size_t length, uint32_t crc);
// The CRC-32 of a stream from its position to its end, in 2048-byte blocks.
[[nodiscard]] uint32_t StreamCrc32(TStream& stream);

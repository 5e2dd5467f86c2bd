#pragma once
// The stored layout of an encrypted chunk, the same on the CPU and on the GPU: the data's
// whole 16-byte blocks, then one block holding the rest of the data, zeros, and in its
// last byte the length of that rest (0 to 15).

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr size_t AesBlockSize = 16;

// The size of the stored form of Length bytes of data.
[[nodiscard]] constexpr size_t AesStoredSize(size_t length) {
  return length / AesBlockSize * AesBlockSize + AesBlockSize;
}

// Size bytes can be a stored encrypted chunk: whole blocks, the last one at least.
[[nodiscard]] constexpr bool AesWholeBlocks(size_t size) {
  return size >= AesBlockSize && size % AesBlockSize == 0;
}

// Fills Block, the plain last block, from the Rest bytes that follow the whole blocks.
inline void AesMakeLastBlock(const uint8_t* tail, size_t rest, uint8_t* block) {
  std::memset(block, 0, AesBlockSize);
  if (rest > 0) std::memcpy(block, tail, rest);
  block[AesBlockSize - 1] = static_cast<uint8_t>(rest);
}

// The data's length within Size decrypted bytes, from the count in the last block; false
// when the count cannot be one (a wrong key or damaged data).
[[nodiscard]] inline bool AesPlainLength(const uint8_t* decrypted, size_t size, size_t& length) {
  if (!AesWholeBlocks(size)) return false;
  const uint8_t count = decrypted[size - 1];
  if (count >= AesBlockSize) return false;
  length = size - AesBlockSize + count;
  return true;
}

// The time one core takes to inflate stored chunks (zlib streams) with libdeflate, the
// fastest decoder at hand: the decode part of what a pickup of text-like data cannot go
// below. Usage: inflate_time CHUNK_FILE... (prints seconds and bytes out).
#include <libdeflate.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::vector<unsigned char> out(64 << 20);
  double seconds = 0;
  long long total = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<unsigned char> packed((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    size_t produced = 0;
    const auto start = std::chrono::steady_clock::now();
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor, packed.data(), packed.size(), out.data(), out.size(), &produced);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != LIBDEFLATE_SUCCESS) {
      std::fprintf(stderr, "%s: not a zlib stream\n", argv[i]);
      return 1;
    }
    total += static_cast<long long>(produced);
  }
  libdeflate_free_decompressor(decompressor);
  std::printf("%.4f %lld\n", seconds, total);
  return 0;
}

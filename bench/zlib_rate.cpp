// The rate of one core compressing a file with zlib level 9 in 1 MiB chunks: the yardstick
// of the upload's compression. Usage: zlib_rate FILE (prints MB/s).
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> chunk(1 << 20), out(compressBound(1 << 20));
  double seconds = 0;
  long long total = 0;
  while (in) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto n = static_cast<uLong>(in.gcount());
    if (n == 0) break;
    uLongf length = out.size();
    const auto start = std::chrono::steady_clock::now();
    compress2(out.data(), &length, chunk.data(), n, 9);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += n;
  }
  std::printf("%.1f\n", total / seconds / 1e6);
  return 0;
}

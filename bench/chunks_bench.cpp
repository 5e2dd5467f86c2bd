// Encode and Decode of every chunk processor on 1 MiB chunks, beside the plain library
// calls they wrap (zlib level 9, OpenSSL AES-256-ECB), so the processors' own overhead
// shows as the difference. Run: build/bench/chunks_bench
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "chunks/uChunkProcessor.h"
#include "core/uReg.h"
#include "engine/uStartup.h"
#include "support/ScriptedPlatform.h"

namespace {
// One MiB per chunk. Every benchmark reports throughput as iterations times this size, so
// processor and plain-library figures are measured on the same plain bytes.
constexpr size_t kChunk = 1048576;

// Kind 0 gives text-like words, kind 1 gives random bytes, and any other kind stays all zeros. The
// fixed seed 7 makes each call return the same bytes.
std::vector<uint8_t> MakeData(int kind) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(kChunk, 0);
  if (kind == 1) {
    for (auto& b : data) b = static_cast<uint8_t>(random());
  } else if (kind == 0) {
    static const char* words[] = {"transfer ", "chunk ", "the ",          "file ",    "of ",
                                  "2010 ",     "and ",   "recipient\r\n", "service ", "zorvane "};
    std::string text;
    while (text.size() < kChunk) text += words[random() % 10];
    std::copy(text.begin(), text.begin() + kChunk, data.begin());
  }
  return data;
}
const char* KindName(int kind) {
  // Used only to build benchmark names. Any kind other than 0 or 1 is named "zeros", matching
  // MakeData.
  return kind == 0 ? "text" : kind == 1 ? "random" : "zeros";
}

// A registered program in a temporary folder, for the processors' loggers and counters.
struct TBenchApp {
  std::string Folder;
  TBenchApp() {
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so Folder ends up holding the
    // created folder's real name. If no folder can be made, the process aborts.
    Folder = (std::filesystem::temp_directory_path() / "zvbench.XXXXXX").string();
    if (::mkdtemp(Folder.data()) == nullptr) std::abort();
    InstallPlatform(std::make_shared<TScriptedPlatform>(Folder + "/"));
    InitializeModules();
    RegisterServices();
    // Each password-protected processor gets the same password, so its Encode and Decode runs use
    // one key.
    for (auto& p : ChunkProcessors->GetProcessors())
      if (auto protectedOne = std::dynamic_pointer_cast<IPasswordProtected>(p))
        protectedOne->SetPassword("benchmark");
  }
  ~TBenchApp() {
    FinalizeModules();
    std::filesystem::remove_all(Folder);
  }
};
// A function-local static: it is built on the first benchmark run, not at registration. At exit
// its destructor finalizes the modules and removes the folder.
TBenchApp& App() {
  static TBenchApp app;
  return app;
}

void ProcessorEncode(benchmark::State& state, const char* name, int kind) {
  App();
  // App() must run before this line, because ChunkProcessors is set up by RegisterServices.
  auto processor = ChunkProcessors->GetProcessor(name);
  TMemoryStream in(MakeData(kind)), out;
  for (auto _ : state) {
    // Rewinding the input and emptying the output on every pass makes each iteration encode the
    // full chunk into an empty stream.
    in.SetPosition(0);
    out.Clear();
    processor->Encode(in, out, in.GetSize());
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
}

void ProcessorDecode(benchmark::State& state, const char* name, int kind) {
  App();
  auto processor = ChunkProcessors->GetProcessor(name);
  TMemoryStream plain(MakeData(kind)), stored;
  // The chunk is encoded once, outside the timed loop, so only Decode is measured.
  processor->Encode(plain, stored, plain.GetSize());
  TMemoryStream out;
  for (auto _ : state) {
    stored.SetPosition(0);
    out.Clear();
    processor->Decode(stored, out, stored.GetSize());
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
}

void ZlibCompress(benchmark::State& state, int kind) {
  const auto data = MakeData(kind);
  // compressBound is the worst-case output size, so compress2 has room even for random data that
  // does not shrink.
  std::vector<uint8_t> out(compressBound(kChunk));
  for (auto _ : state) {
    // This is reset on every pass, because compress2 overwrites it with the number of bytes
    // written.
    uLongf length = out.size();
    compress2(out.data(), &length, data.data(), kChunk, 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
}

void ZlibUncompress(benchmark::State& state, int kind) {
  const auto data = MakeData(kind);
  std::vector<uint8_t> packed(compressBound(kChunk)), out(kChunk);
  uLongf packedLength = packed.size();
  compress2(packed.data(), &packedLength, data.data(), kChunk, 9);
  for (auto _ : state) {
    uLongf length = out.size();
    uncompress(out.data(), &length, packed.data(), packedLength);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
}

void OpenSslAes(benchmark::State& state, bool encrypt) {
  const auto data = MakeData(1);
  // Padding is off and kChunk is a multiple of 16, so CipherUpdate writes exactly kChunk bytes.
  // The extra 16 bytes are spare room.
  std::vector<uint8_t> out(kChunk + 16);
  const uint8_t key[32] = {1, 2, 3};
  for (auto _ : state) {
    // Creating the context and setting up the key are inside the timed loop, so they count toward
    // each chunk's time.
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_CipherInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, out.data(), &written, data.data(), kChunk);
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunk);
}

int RegisterAll() {
  // Three data kinds times eight benchmarks each (three processors encoding and decoding, plus two
  // zlib calls) makes 24. The two AES runs below bring the total to 26.
  for (int kind = 0; kind < 3; ++kind) {
    const std::string data = KindName(kind);
    for (const char* name : {"LZip (default)", "AES256", "LZip_AES256"}) {
      benchmark::RegisterBenchmark(("Encode/" + std::string(name) + "/" + data).c_str(),
                                   ProcessorEncode, name, kind)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Decode/" + std::string(name) + "/" + data).c_str(),
                                   ProcessorDecode, name, kind)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("zlib compress2 level 9/" + data).c_str(), ZlibCompress, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("zlib uncompress/" + data).c_str(), ZlibUncompress, kind)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("OpenSSL AES-256-ECB encrypt", OpenSslAes, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OpenSSL AES-256-ECB decrypt", OpenSslAes, false)
      ->Unit(benchmark::kMillisecond);
  return 0;
}
// This namespace-scope initializer runs RegisterAll before the main that BENCHMARK_MAIN defines.
const int registered = RegisterAll();
}  // namespace

BENCHMARK_MAIN();

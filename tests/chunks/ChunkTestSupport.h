#pragma once
// Helpers of the chunk tests: streams from text and bytes, and the stand-in GPU library.

#include <dlfcn.h>

#include <random>
#include <string>
#include <vector>

#include "chunks/uCUDA.h"
#include "chunks/uChunkProcessor.h"
#include "core/uReg.h"

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

inline std::vector<uint8_t> RandomBytes(size_t n, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Words and numbers, compressible like a document.
inline std::vector<uint8_t> TextLikeBytes(size_t n, unsigned seed = 7) {
  static const char* words[] = {"transfer ", "chunk ", "the ",          "file ",    "of ",
                                "2010 ",     "and ",   "recipient\r\n", "service ", "zorvane "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < n) text += words[random() % 10];
  text.resize(n);
  return Bytes(text);
}

inline std::vector<uint8_t> EncodeBytes(IChunkProcerssor& p, const std::vector<uint8_t>& in) {
  TMemoryStream input(in), output;
  p.Encode(input, output, input.GetSize());
  return output.Bytes();
}

inline std::vector<uint8_t> DecodeBytes(IChunkProcerssor& p, const std::vector<uint8_t>& in) {
  TMemoryStream input(in), output;
  p.Decode(input, output, input.GetSize());
  return output.Bytes();
}

// The stand-in GPU library built with the tests; statuses are reset on the way out.
class TGpuStandIn {
 public:
  static std::string Path() { return GAES32_PATH; }
  static void SetStatus(const char* entry, int status) {
    void* library = ::dlopen(GAES32_PATH, RTLD_NOW);
    auto set = reinterpret_cast<void (*)(const char*, int)>(::dlsym(library, "gAES32_SetStatus"));
    set(entry, status);
  }
  // Puts a wrapper of the stand-in into the CUDA slot.
  void Install() { CUDA = std::make_shared<TCUDA>(std::vector<std::string>{Path()}); }
  ~TGpuStandIn() {
    for (const char* entry : {"AES_Init", "aes_encrypt_gpu", "aes_decrypt_gpu"})
      SetStatus(entry, 0);
  }
};

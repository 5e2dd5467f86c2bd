// One chunk decoder, named by the constant ZV_FUZZ_PROCESSOR, fed as the download path feeds it:
// the stored chunk in a memory stream, decoded into a memory stream limited to the size of the
// chunk's range in the file. Any input either decodes to at most that many bytes or raises one of
// the engine's errors; what decodes encodes and decodes back to itself.
//
// Input: three bytes that give the range's size (1 to 1 MiB), then for a processor with a
// password one byte whose low bit asks to encrypt the rest first with the same key (so
// that the stage behind the decryption sees chosen bytes), then the stored chunk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "chunks/uAES256Encryptor.h"
#include "chunks/uChunkProcessor.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "core/uStreams.h"

#ifndef ZV_FUZZ_PROCESSOR
#error "ZV_FUZZ_PROCESSOR is the constant that names the processor to fuzz"
#endif

namespace {
// The password of the seed corpus's encrypted chunks.
constexpr const char* SeedPassword = "fuzz password";

// The most that the download path fetches for a range of Size bytes.
int64_t EncodedLimit(int64_t size) {
  return size + size / 64 + 1024;
}

std::shared_ptr<IChunkProcerssor> Processor() {
  static const std::shared_ptr<IChunkProcerssor> processor = [] {
    StartFuzzApp();
    auto found = ChunkProcessors->GetProcessor(ZV_FUZZ_PROCESSOR);
    if (!found) FuzzFailure(std::string("no processor ") + ZV_FUZZ_PROCESSOR);
    if (auto* protectedOne = dynamic_cast<IPasswordProtected*>(found.get()))
      protectedOne->SetPassword(SeedPassword);
    return found;
  }();
  return processor;
}

// An encryption stage with the seeds' key, apart from the processor under test.
TAES256Encryptor& SeedEncryptor() {
  static TAES256Encryptor encryptor;
  static const bool keyed = (encryptor.SetPassword(SeedPassword), true);
  (void)keyed;
  return encryptor;
}

// Decodes Stored into a stream limited to Limit bytes, as the download path does.
bool Decode(IChunkProcerssor& processor, const std::vector<uint8_t>& stored, int64_t limit,
            TMemoryStream& out) {
  TMemoryStream in(stored);
  in.SetPosition(0);
  out.SetLimit(limit);
  try {
    processor.Decode(in, out, in.GetSize());
  } catch (const Exception&) {
    return false;  // corrupt or oversized chunks raise; the download path reports them
  }
  if (out.GetSize() > limit) FuzzFailure("the decoded chunk is larger than its limit");
  if (out.GetPosition() != out.GetSize()) FuzzFailure("the output is not left at its end");
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IChunkProcerssor& processor = *Processor();
  const bool withPassword = dynamic_cast<IPasswordProtected*>(&processor) != nullptr;
  const size_t header = withPassword ? 4 : 3;
  if (size < header) return 0;
  const int64_t limit = 1 + ((data[0] << 16 | data[1] << 8 | data[2]) % 1048576);
  std::vector<uint8_t> stored(data + header, data + size);
  if (withPassword && (data[3] & 1)) {
    TMemoryStream plain(stored), encrypted;
    plain.SetPosition(0);
    SeedEncryptor().Encode(plain, encrypted, plain.GetSize());
    stored = encrypted.Bytes();
  }
  if (static_cast<int64_t>(stored.size()) > EncodedLimit(limit)) return 0;  // never fetched

  TMemoryStream decoded;
  if (!Decode(processor, stored, limit, decoded)) return 0;

  TMemoryStream source(decoded.Bytes()), encoded;
  source.SetPosition(0);
  processor.Encode(source, encoded, source.GetSize());
  TMemoryStream again;
  if (!Decode(processor, encoded.Bytes(), limit, again)) FuzzFailure("a re-encoded chunk fails");
  if (again.Bytes() != decoded.Bytes()) FuzzFailure("a re-encoded chunk decodes otherwise");
  return 0;
}

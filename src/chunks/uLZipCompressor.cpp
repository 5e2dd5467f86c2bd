#include "chunks/uLZipCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/uExceptions.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"

namespace {
std::string ZlibText(const z_stream& stream, int code) {
  return stream.msg != nullptr ? stream.msg : zError(code);
}

// Owns an inflate state.
struct TInflater {
  z_stream Stream{};
  TInflater() {
    const int code = inflateInit(&Stream);
    if (code != Z_OK) throw EDecompressionError(ZlibText(Stream, code));
  }
  ~TInflater() { inflateEnd(&Stream); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
};
}  // namespace

TLZipChunkProcessor::TLZipChunkProcessor() : Log(CreateLogger("TLZipChunkProcessor")) {}

void TLZipChunkProcessor::Encode(TStream& inStream, TStream& outStream, int64_t size) {
  TTimePart part;
  TimeCounter->Start(tgCompressing, part);
  const TChunkInput input(inStream, size);
  uLongf length = compressBound(static_cast<uLong>(input.Size()));
  TChunkOutput output(outStream, length);
  const int code = compress2(output.Data(), &length, input.Data(), static_cast<uLong>(input.Size()),
                             Z_BEST_COMPRESSION);
  if (code != Z_OK) throw ECompressionError(zError(code));
  output.Commit(length);
  TimeCounter->Stop(part);
  Log->Print("Compressed %d -> %d with LZip", size, static_cast<int32_t>(length));
}

void TLZipChunkProcessor::Decode(TStream& inStream, TStream& outStream, int64_t size) {
  TTimePart part;
  TimeCounter->Start(tgCompressing, part);
  const TChunkInput input(inStream, size);
  const int64_t start = outStream.GetPosition();
  TInflater inflater;
  z_stream& z = inflater.Stream;
  z.next_in = const_cast<Bytef*>(input.Data());
  z.avail_in = static_cast<uInt>(input.Size());
  // A memory stream receives the data in place, growing as needed but never past its
  // limit; any other stream gets it block by block.
  auto* memory = dynamic_cast<TMemoryStream*>(&outStream);
  std::vector<uint8_t> block(memory ? 0 : 256 * 1024);
  int64_t produced = 0;
  int64_t room = memory ? std::min<int64_t>(memory->GetLimit() - start,
                                            std::max<int64_t>(4 * z.avail_in, 256 * 1024))
                        : 0;
  try {
    for (int code = Z_OK; code != Z_STREAM_END;) {
      if (memory) {
        if (produced == room) {
          const int64_t grown = std::min<int64_t>(memory->GetLimit() - start, 2 * room + 1);
          if (grown == room) memory->SetSize(start + room + 1);  // past the limit: raises
          room = grown;
        }
        memory->SetSize(start + room);
        z.next_out = memory->Memory() + start + produced;
        z.avail_out = static_cast<uInt>(std::min<int64_t>(room - produced, UINT32_MAX));
      } else {
        z.next_out = block.data();
        z.avail_out = static_cast<uInt>(block.size());
      }
      const uInt before = z.avail_out;
      code = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR with room left means the input ended before the stream did.
      if (code != Z_OK && code != Z_STREAM_END) throw EDecompressionError(ZlibText(z, code));
      const int64_t n = before - z.avail_out;
      if (!memory) outStream.Write(block.data(), n);
      produced += n;
    }
    if (memory) {
      memory->SetSize(start + produced);
      memory->SetPosition(start + produced);
    }
  } catch (...) {
    outStream.SetSize(start);
    outStream.SetPosition(start);
    throw;
  }
  TimeCounter->Stop(part);
  Log->Print("Decompressed %d -> %d with LZip", size, static_cast<int32_t>(produced));
}

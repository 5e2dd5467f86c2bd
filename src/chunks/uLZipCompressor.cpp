#include "chunks/uLZipCompressor.h"

#include <zlib.h>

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
  const int code = compress2(output.Data(), &length, input.Data(),
                             static_cast<uLong>(input.Size()), Z_BEST_COMPRESSION);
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
  // Inflated in blocks and written as they come, so a stream that would outgrow what
  // OutStream accepts stops at the first block too many.
  std::vector<uint8_t> block(256 * 1024);
  int code = Z_OK;
  try {
    while (code != Z_STREAM_END) {
      z.next_out = block.data();
      z.avail_out = static_cast<uInt>(block.size());
      code = inflate(&z, Z_NO_FLUSH);
      if (code != Z_OK && code != Z_STREAM_END) {
        // Z_BUF_ERROR here means the input ended before the stream did.
        throw EDecompressionError(ZlibText(z, code));
      }
      outStream.Write(block.data(), static_cast<int64_t>(block.size() - z.avail_out));
    }
  } catch (...) {
    outStream.SetSize(start);
    outStream.SetPosition(start);
    throw;
  }
  TimeCounter->Stop(part);
  Log->Print("Decompressed %d -> %d with LZip", size,
             static_cast<int32_t>(outStream.GetPosition() - start));
}

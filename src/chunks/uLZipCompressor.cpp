#include "chunks/uLZipCompressor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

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

// The most room a chunk's output may be given in one piece: more than any sender's chunk.
constexpr int64_t MaxDirectRoom = 64 * 1048576;

// Inflates the zlib stream Input straight into Stream's memory after Start, when the
// stream's limit leaves a bounded room, with libdeflate: the same bytes as zlib's inflate
// for every valid stream, at a few times its speed. False, with the stream as it was, when
// it did not decode there; zlib then decides, so that what fails fails with zlib's words.
bool InflateDirect(const TChunkInput& input, TMemoryStream& stream, int64_t start,
                   int64_t& produced) {
  const int64_t room = stream.GetLimit() - start;
  if (room < 0 || room > MaxDirectRoom) return false;
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!decompressor) return false;
  stream.SetSize(start + room);
  size_t consumed = 0;
  size_t written = 0;
  // Bytes after the end of the stream are left alone, as zlib's inflate leaves them.
  const libdeflate_result result = libdeflate_zlib_decompress_ex(
      decompressor.get(), input.Data(), input.Size(), stream.Memory() + start,
      static_cast<size_t>(room), &consumed, &written);
  if (result != LIBDEFLATE_SUCCESS) {
    stream.SetSize(start);
    return false;
  }
  produced = static_cast<int64_t>(written);
  stream.SetSize(start + produced);
  stream.SetPosition(start + produced);
  return true;
}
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
  auto* memory = dynamic_cast<TMemoryStream*>(&outStream);
  int64_t produced = 0;
  if (memory && InflateDirect(input, *memory, start, produced)) {
    TimeCounter->Stop(part);
    Log->Print("Decompressed %d -> %d with LZip", size, static_cast<int32_t>(produced));
    return;
  }
  TInflater inflater;
  z_stream& z = inflater.Stream;
  z.next_in = const_cast<Bytef*>(input.Data());
  z.avail_in = static_cast<uInt>(input.Size());
  // A memory stream receives the data in place, growing as needed but never past its
  // limit; any other stream gets it block by block.
  std::vector<uint8_t> block(memory ? 0 : 256 * 1024);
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

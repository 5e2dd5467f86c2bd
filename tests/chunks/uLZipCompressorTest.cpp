/*
 * Tests the LZip chunk processor against zlib itself. Encoding stores exactly zlib's stream, and
 * decoding accepts any stream zlib writes, whatever level or strategy made it. Damaged streams
 * raise EDecompressionError with zlib's message, writing nothing, logging nothing and adding no
 * time. Decoding also keeps to the output stream's limit and starting position, and encoding reads
 * file streams as well as memory streams.
 */
#include "chunks/uLZipCompressor.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "ChunkTestSupport.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uThreadTimeCounter.h"
#include "support/TestApp.h"

namespace {
using ::testing::EndsWith;

class LZipTest : public ::testing::Test {
 protected:
  TTestApp App;
  TLZipChunkProcessor Processor;
};

TEST_F(LZipTest, StoresExactlyZlibsStream) {
  // An empty chunk still stores 8 bytes, which the log reports as 0 -> 8.
  EXPECT_EQ(EncodeBytes(Processor, {}),
            (std::vector<uint8_t>{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_THAT(LoggerService->GetContent(),
              EndsWith("[TLZipChunkProcessor]: Compressed 0 -> 8 with LZip"));
  EXPECT_EQ(
      EncodeBytes(Processor, Bytes("abc")),
      (std::vector<uint8_t>{0x78, 0xDA, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27}));
  // Decoding those same 8 bytes gives the empty chunk back.
  EXPECT_EQ(DecodeBytes(Processor, {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),
            std::vector<uint8_t>{});
  EXPECT_THAT(LoggerService->GetContent(), EndsWith("Decompressed 8 -> 0 with LZip"));
}

TEST_F(LZipTest, RoundTripsAndSizes) {
  const std::vector<uint8_t> zeros(1048576, 0);
  const auto packed = EncodeBytes(Processor, zeros);
  // A megabyte of zeros packs below 2000 bytes.
  EXPECT_LT(packed.size(), 2000u);
  EXPECT_EQ(DecodeBytes(Processor, packed), zeros);

  const auto noise = RandomBytes(1048576);
  const auto grown = EncodeBytes(Processor, noise);
  // Random bytes do not compress, so the stream grows, but it must stay within compressBound.
  EXPECT_GT(grown.size(), noise.size());
  EXPECT_LE(grown.size(), compressBound(noise.size()));  // a few bytes per block
  EXPECT_EQ(DecodeBytes(Processor, grown), noise);

  // The level only matters when encoding: any zlib stream decodes.
  const auto text = TextLikeBytes(300000);
  std::vector<uint8_t> fast(compressBound(text.size()));
  uLongf length = fast.size();
  // This level 1 stream is made outside the processor; decoding must not depend on which level
  // made it.
  ASSERT_EQ(compress2(fast.data(), &length, text.data(), text.size(), 1), Z_OK);
  fast.resize(length);
  EXPECT_EQ(DecodeBytes(Processor, fast), text);
}

TEST_F(LZipTest, DamagedStreamRaisesAndLeavesNoTrace) {
  // Reset first, so timeBefore holds only the encoding below.
  TimeCounter->ResetAll();
  auto packed = EncodeBytes(Processor, TextLikeBytes(100000));
  const std::string logBefore = LoggerService->GetContent();
  const uint32_t timeBefore = TimeCounter->GetTime(tgCompressing);
  struct {
    const char* What;
    std::vector<uint8_t> Data;
    const char* Message;
  } cases[] = {
      {"truncated", {packed.begin(), packed.end() - 1}, "buffer error"},
      {"bad header", {0x78, 0x00, 0x01}, "incorrect header check"},
      {"bad checksum", packed, "incorrect data check"},
  };
  // Flipping the last byte, part of the stream's checksum, leaves the data decodable but failing
  // its check.
  cases[2].Data[cases[2].Data.size() - 1] ^= 0xFF;
  for (const auto& c : cases) {
    TMemoryStream in(c.Data), out;
    try {
      Processor.Decode(in, out, in.GetSize());
      ADD_FAILURE() << c.What;
    } catch (const EDecompressionError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.What;
    }
    // Even when much of the data decoded before the failure, nothing is left in out.
    EXPECT_EQ(out.GetSize(), 0) << c.What;
  }
  // A failed decode neither logs a line nor adds to tgCompressing.
  EXPECT_EQ(LoggerService->GetContent(), logBefore);
  EXPECT_EQ(TimeCounter->GetTime(tgCompressing), timeBefore);
}

TEST_F(LZipTest, DecodingStopsAtTheLimitOfItsOutput) {
  const auto text = TextLikeBytes(700000);
  const auto packed = EncodeBytes(Processor, text);
  TMemoryStream in(packed), fits, tooSmall;
  // A limit of exactly the decoded size is enough.
  fits.SetLimit(static_cast<int64_t>(text.size()));
  Processor.Decode(in, fits, in.GetSize());
  EXPECT_EQ(fits.Bytes(), text);
  // Rewinds the input, which the first decode advanced.
  in.SetPosition(0);
  tooSmall.SetLimit(static_cast<int64_t>(text.size()) - 1);
  // One byte less room makes the decode throw EWriteError and leave the output empty.
  EXPECT_THROW(Processor.Decode(in, tooSmall, in.GetSize()), EWriteError);
  EXPECT_EQ(tooSmall.GetSize(), 0);
}

// Builds a zlib stream with the given level and strategy: window bits 15 give the zlib header and
// checksum, and an output sized by deflateBound lets a single Z_FINISH call end the stream.
std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Keeps only the bytes that deflate wrote.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A pickup decodes into a chunk whose room is known: every kind of stream that zlib
// writes comes out as zlib's inflate gives it, after what the stream already holds, and
// what does not decode fails with zlib's words whichever room it is given.
TEST_F(LZipTest, BoundedRoomDecodesAndFailsAsZlib) {
  const auto text = TextLikeBytes(400000, 3);
  const auto noise = RandomBytes(200000, 5);
  auto withTail = ZlibStream(text, 9, Z_DEFAULT_STRATEGY);
  withTail.insert(withTail.end(), {1, 2, 3, 4});  // bytes after the end are not read
  struct {
    const char* What;
    std::vector<uint8_t> Stream;
    std::vector<uint8_t> Plain;
  } streams[] = {
      {"empty", ZlibStream({}, 9, Z_DEFAULT_STRATEGY), {}},
      {"stored", ZlibStream(text, 0, Z_DEFAULT_STRATEGY), text},
      {"level 1", ZlibStream(text, 1, Z_DEFAULT_STRATEGY), text},
      {"level 9", ZlibStream(text, 9, Z_DEFAULT_STRATEGY), text},
      {"huffman only", ZlibStream(text, 6, Z_HUFFMAN_ONLY), text},
      {"rle", ZlibStream(text, 6, Z_RLE), text},
      {"fixed codes", ZlibStream(text, 6, Z_FIXED), text},
      {"noise", ZlibStream(noise, 9, Z_DEFAULT_STRATEGY), noise},
      {"trailing bytes", withTail, text},
  };
  // Each output already holds these four bytes, with its position after them, so decoding must
  // append after them, not overwrite them.
  const std::vector<uint8_t> head = Bytes("head");
  for (const auto& c : streams) {
    // Spare room of 0, 1 and 100000 bytes beyond the exact need; the result must be the same for
    // all three.
    for (const int64_t spare : {0, 1, 100000}) {
      TMemoryStream in(c.Stream), out(head);
      out.SetPosition(static_cast<int64_t>(head.size()));
      out.SetLimit(static_cast<int64_t>(head.size() + c.Plain.size()) + spare);
      Processor.Decode(in, out, in.GetSize());
      std::vector<uint8_t> expected = head;
      expected.insert(expected.end(), c.Plain.begin(), c.Plain.end());
      EXPECT_EQ(out.Bytes(), expected) << c.What << ", spare " << spare;
      // The position must end at the end of the written data.
      EXPECT_EQ(out.GetPosition(), out.GetSize()) << c.What;
    }
  }

  auto badChecksum = ZlibStream(text, 9, Z_DEFAULT_STRATEGY);
  badChecksum.back() ^= 0xFF;
  auto badBlock = ZlibStream(text, 9, Z_DEFAULT_STRATEGY);
  badBlock[2] |= 0x06;  // block type 3, which no stream has
  const auto full = ZlibStream(text, 9, Z_DEFAULT_STRATEGY);
  // A header that asks for a preset dictionary (0x78BB is a multiple of 31), then its id.
  const std::vector<uint8_t> dictionary = {0x78, 0xBB, 0, 0, 0, 1};
  struct {
    const char* What;
    std::vector<uint8_t> Stream;
    const char* Message;
  } damaged[] = {
      {"truncated", {full.begin(), full.end() - 1}, "buffer error"},
      {"bad header", {0x78, 0x00, 0x01}, "incorrect header check"},
      {"bad checksum", badChecksum, "incorrect data check"},
      {"bad block type", badBlock, "invalid block type"},
      {"preset dictionary", dictionary, "need dictionary"},
  };
  for (const auto& c : damaged) {
    TMemoryStream in(c.Stream), out(head);
    out.SetPosition(static_cast<int64_t>(head.size()));
    // There is room for the whole text, so each failure comes from the stream and not from the
    // limit.
    out.SetLimit(static_cast<int64_t>(head.size() + text.size()) + 1000);
    try {
      Processor.Decode(in, out, in.GetSize());
      ADD_FAILURE() << c.What;
    } catch (const EDecompressionError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.What;
    }
    // The head written beforehand must be all that remains after a failure.
    EXPECT_EQ(out.Bytes(), head) << c.What;
  }
}

TEST_F(LZipTest, ReadsFromFileStreamsToo) {
  const auto text = TextLikeBytes(5000);
  WriteFileText(App.Path("chunk"), std::string(text.begin(), text.end()));
  // Encodes from a file stream, with the size taken from the file.
  TFileStream in(::open(App.Path("chunk").c_str(), O_RDONLY), App.Path("chunk"));
  TMemoryStream out;
  Processor.Encode(in, out, in.GetSize());
  EXPECT_EQ(DecodeBytes(Processor, out.Bytes()), text);
}

}  // namespace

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
  EXPECT_EQ(EncodeBytes(Processor, {}),
            (std::vector<uint8_t>{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_THAT(LoggerService->GetContent(),
              EndsWith("[TLZipChunkProcessor]: Compressed 0 -> 8 with LZip"));
  EXPECT_EQ(
      EncodeBytes(Processor, Bytes("abc")),
      (std::vector<uint8_t>{0x78, 0xDA, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27}));
  EXPECT_EQ(DecodeBytes(Processor, {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),
            std::vector<uint8_t>{});
  EXPECT_THAT(LoggerService->GetContent(), EndsWith("Decompressed 8 -> 0 with LZip"));
}

TEST_F(LZipTest, RoundTripsAndSizes) {
  const std::vector<uint8_t> zeros(1048576, 0);
  const auto packed = EncodeBytes(Processor, zeros);
  EXPECT_LT(packed.size(), 2000u);
  EXPECT_EQ(DecodeBytes(Processor, packed), zeros);

  const auto noise = RandomBytes(1048576);
  const auto grown = EncodeBytes(Processor, noise);
  EXPECT_GT(grown.size(), noise.size());
  EXPECT_LE(grown.size(), compressBound(noise.size()));  // a few bytes per block
  EXPECT_EQ(DecodeBytes(Processor, grown), noise);

  // The level only matters when encoding: any zlib stream decodes.
  const auto text = TextLikeBytes(300000);
  std::vector<uint8_t> fast(compressBound(text.size()));
  uLongf length = fast.size();
  ASSERT_EQ(compress2(fast.data(), &length, text.data(), text.size(), 1), Z_OK);
  fast.resize(length);
  EXPECT_EQ(DecodeBytes(Processor, fast), text);
}

TEST_F(LZipTest, DamagedStreamRaisesAndLeavesNoTrace) {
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
  cases[2].Data[cases[2].Data.size() - 1] ^= 0xFF;
  for (const auto& c : cases) {
    TMemoryStream in(c.Data), out;
    try {
      Processor.Decode(in, out, in.GetSize());
      ADD_FAILURE() << c.What;
    } catch (const EDecompressionError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.What;
    }
    EXPECT_EQ(out.GetSize(), 0) << c.What;
  }
  EXPECT_EQ(LoggerService->GetContent(), logBefore);
  EXPECT_EQ(TimeCounter->GetTime(tgCompressing), timeBefore);
}

TEST_F(LZipTest, DecodingStopsAtTheLimitOfItsOutput) {
  const auto text = TextLikeBytes(700000);
  const auto packed = EncodeBytes(Processor, text);
  TMemoryStream in(packed), fits, tooSmall;
  fits.SetLimit(static_cast<int64_t>(text.size()));
  Processor.Decode(in, fits, in.GetSize());
  EXPECT_EQ(fits.Bytes(), text);
  in.SetPosition(0);
  tooSmall.SetLimit(static_cast<int64_t>(text.size()) - 1);
  EXPECT_THROW(Processor.Decode(in, tooSmall, in.GetSize()), EWriteError);
  EXPECT_EQ(tooSmall.GetSize(), 0);
}

TEST_F(LZipTest, ReadsFromFileStreamsToo) {
  const auto text = TextLikeBytes(5000);
  WriteFileText(App.Path("chunk"), std::string(text.begin(), text.end()));
  TFileStream in(::open(App.Path("chunk").c_str(), O_RDONLY), App.Path("chunk"));
  TMemoryStream out;
  Processor.Encode(in, out, in.GetSize());
  EXPECT_EQ(DecodeBytes(Processor, out.Bytes()), text);
}

}  // namespace

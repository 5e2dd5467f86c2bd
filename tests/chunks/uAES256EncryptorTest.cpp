#include "chunks/uAES256Encryptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ChunkTestSupport.h"
#include "chunks/uLZipAES256Processor.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uThreadTimeCounter.h"
#include "support/TestApp.h"

namespace {
using ::testing::EndsWith;
using ::testing::HasSubstr;

class AES256Test : public ::testing::Test {
 protected:
  void SetUp() override { Processor.SetPassword("secret"); }
  void UseGpu(bool on) { AppSettings->SetBool("UseCUDA", on); }
  TTestApp App;
  TGpuStandIn Gpu;
  TAES256Encryptor Processor;
};

TEST_F(AES256Test, EncryptedLengthsAndLogLines) {
  // Each length rounds up to the next multiple of 16 and always grows by at least one byte: 15
  // becomes 16, while 16 becomes 32 and 1048576 becomes 1048592.
  struct {
    size_t In, Out;
  } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {1048576, 1048592}};
  for (const auto& c : cases)
    EXPECT_EQ(EncodeBytes(Processor, RandomBytes(c.In)).size(), c.Out) << c.In;
  // The last encoding, 1048576 to 1048592, logs its growth as extra 16.
  EXPECT_THAT(LoggerService->GetContent(),
              HasSubstr("[TAES256Encryptor]: Encrypted chunk (extra 16) with AES256-CPU"));
  // Each call adds its time to the encrypting group, on a clock that moves 7 ms at each
  // reading: 7 ms for the encoding, 7 for the decoding.
  std::atomic<uint32_t> tick{1000};
  App.Platform().SetTickSource([&tick] { return tick += 7; });
  // Clears what the encodings above added, so only the pair below is counted.
  TimeCounter->ResetAll();
  (void)DecodeBytes(Processor, EncodeBytes(Processor, RandomBytes(5)));
  // Cleared before tick leaves scope, because the source holds a reference to it.
  App.Platform().SetTickSource({});
  // The 5-byte chunk was stored as 16 bytes, so decrypting it reports 5 - 16 = -11.
  EXPECT_THAT(LoggerService->GetContent(), EndsWith("Decrypted chunk (extra -11) with AES256-CPU"));
  EXPECT_EQ(TimeCounter->GetTime(tgEncrypting), 14u);
  // Encryption time goes only to tgEncrypting, so tgCompressing stays at zero.
  EXPECT_EQ(TimeCounter->GetTime(tgCompressing), 0u);
}

// Every processor, on the CPU, on the GPU stand-in and across the two.
TEST_F(AES256Test, RoundTripsOnEveryPathForEveryProcessor) {
  Gpu.Install();
  for (const auto& processor : ChunkProcessors->GetProcessors()) {
    // Only the password-protected processors get a key; LZip is used as it is.
    if (auto p = std::dynamic_pointer_cast<IPasswordProtected>(processor)) p->SetPassword("pw");
    for (size_t size : {0, 1, 15, 16, 17, 1048576}) {
      // The 1 MB case uses text so the LZip stages have something to compress; the smaller sizes
      // use random bytes.
      const auto data = size == 1048576 ? TextLikeBytes(size) : RandomBytes(size);
      // Four pairs per size: CPU to CPU, CPU to GPU, GPU to CPU and GPU to GPU, and each pair must
      // give the data back.
      for (bool encodeOnGpu : {false, true})
        for (bool decodeOnGpu : {false, true}) {
          UseGpu(encodeOnGpu);
          const auto stored = EncodeBytes(*processor, data);
          UseGpu(decodeOnGpu);
          EXPECT_EQ(DecodeBytes(*processor, stored), data)
              << processor->GetName() << " " << size << " " << encodeOnGpu << decodeOnGpu;
        }
    }
  }
  EXPECT_THAT(LoggerService->GetContent(), HasSubstr("with AES256-GPU"));
}

TEST_F(AES256Test, BothPathsStoreTheSameBytes) {
  Gpu.Install();
  const auto data = RandomBytes(1000);
  UseGpu(false);
  const auto cpu = EncodeBytes(Processor, data);
  UseGpu(true);
  // Both paths must store the same bytes for the same key, which is what lets a chunk encoded on
  // one path be decoded on the other.
  EXPECT_EQ(EncodeBytes(Processor, data), cpu);
  // 1000 bytes round up to 1008, hence extra 8, and the line names the GPU as the path that did
  // the work.
  EXPECT_THAT(LoggerService->GetContent(), EndsWith("Encrypted chunk (extra 8) with AES256-GPU"));
}

TEST_F(AES256Test, GpuRequestedButMissingRunsOnTheCpu) {
  // No library was written at this path in the test app's folder, so loading fails and CanBeUsed
  // is false even though UseCUDA is on.
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{App.Path("libgAES32.so")});
  UseGpu(true);
  ASSERT_FALSE(CUDA->CanBeUsed());
  (void)EncodeBytes(Processor, RandomBytes(10));
  EXPECT_THAT(LoggerService->GetContent(), EndsWith("with AES256-CPU"));
}

TEST_F(AES256Test, FailingGpuCallFallsBackToTheCpu) {
  Gpu.Install();
  UseGpu(true);
  const auto data = RandomBytes(100);
  TGpuStandIn::SetStatus("aes_encrypt_gpu", -3);
  const auto stored = EncodeBytes(Processor, data);
  EXPECT_THAT(LoggerService->GetContent(),
              HasSubstr("GPU encryption failed (CUDA_KERNEL_EXECUTION_ERROR), using the CPU"));
  // 100 bytes become 112, hence extra 12.
  EXPECT_THAT(LoggerService->GetContent(), EndsWith("Encrypted chunk (extra 12) with AES256-CPU"));
  TGpuStandIn::SetStatus("aes_encrypt_gpu", 0);
  // Encryption is healthy again and decryption fails with -12; the chunk must still come back
  // whole through the CPU.
  TGpuStandIn::SetStatus("aes_decrypt_gpu", -12);
  EXPECT_EQ(DecodeBytes(Processor, stored), data);
  EXPECT_THAT(LoggerService->GetContent(), HasSubstr("GPU decryption failed (MEM_ALLOC_ERR)"));
}

TEST_F(AES256Test, MalformedChunksAreRefusedOnBothPaths) {
  Gpu.Install();
  // ECB blocks stand alone: the first two blocks of a longer chunk make a chunk whose
  // last block ends in the byte 200, as a wrong key or damaged data may.
  auto plain = RandomBytes(32);
  plain[31] = 200;
  // 32 plain bytes encode to 48, and keeping the first 32 drops the final block.
  auto wrongCount = EncodeBytes(Processor, plain);
  wrongCount.resize(32);
  // 0 is empty, and 15, 17 and 33 are not whole numbers of 16-byte blocks.
  const std::vector<std::vector<uint8_t>> bad = {RandomBytes(0), RandomBytes(15), RandomBytes(17),
                                                 RandomBytes(33), wrongCount};
  // Both paths must refuse every chunk with the same EConvertError text.
  for (bool gpu : {false, true}) {
    UseGpu(gpu);
    for (const auto& chunk : bad) {
      TMemoryStream in(chunk), out;
      try {
        Processor.Decode(in, out, in.GetSize());
        ADD_FAILURE() << chunk.size() << " bytes passed, gpu " << gpu;
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid file format");
      }
    }
  }
}

// Keys depend only on the password: a second encryptor with the same password writes the same
// bytes, and a change of letter case changes them.
TEST_F(AES256Test, KeysFollowThePassword) {
  TAES256Encryptor same, upper;
  same.SetPassword("secret");
  upper.SetPassword("Secret");
  const auto data = RandomBytes(64);
  EXPECT_EQ(EncodeBytes(same, data), EncodeBytes(Processor, data));
  EXPECT_NE(EncodeBytes(upper, data), EncodeBytes(Processor, data));
}

TEST_F(AES256Test, ChainedProcessorStages) {
  TLZipAES256Processor chained;
  chained.SetPassword("secret");
  const std::vector<uint8_t> zeros(1048576, 0);
  const auto stored = EncodeBytes(chained, zeros);
  // The chained output stays a whole number of AES blocks, and a megabyte of zeros shrinks below
  // 4096 bytes, so compressing runs before encrypting.
  EXPECT_EQ(stored.size() % 16, 0u);
  EXPECT_LT(stored.size(), 4096u);
  EXPECT_EQ(DecodeBytes(chained, stored), zeros);
  // Its second stage alone gives back the zlib stream of the chunk.
  TLZipChunkProcessor lzip;
  EXPECT_EQ(DecodeBytes(Processor, stored), EncodeBytes(lzip, zeros));
  // Its password is its own: the registry's "AES256" keeps its key.
  auto registryAes = ChunkProcessors->GetProcessor("AES256");
  std::dynamic_pointer_cast<IPasswordProtected>(registryAes)->SetPassword("secret");
  std::dynamic_pointer_cast<IPasswordProtected>(ChunkProcessors->GetProcessor("LZip_AES256"))
      ->SetPassword("changed");
  EXPECT_EQ(DecodeBytes(*registryAes, stored), EncodeBytes(lzip, zeros));

  TLZipAES256Processor wrong;
  wrong.SetPassword("Secret");
  // With a wrong key, the failure is expected to surface from the zlib stage as
  // EDecompressionError.
  EXPECT_THROW((void)DecodeBytes(wrong, stored), EDecompressionError);
}

TEST_F(AES256Test, SharedProcessorsServeManyThreadsAtOnce) {
  Gpu.Install();
  UseGpu(true);
  for (const auto& processor : ChunkProcessors->GetProcessors()) {
    if (auto p = std::dynamic_pointer_cast<IPasswordProtected>(processor)) p->SetPassword("pw");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (unsigned i = 0; i < 5; ++i) {
          const auto data = TextLikeBytes(100000 + t * 1000 + i, t * 10 + i);
          // Mismatches are counted rather than asserted inside the threads, and the count is
          // checked once every thread has joined.
          if (DecodeBytes(*processor, EncodeBytes(*processor, data)) != data) ++failures;
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0) << processor->GetName();
  }
}

}  // namespace

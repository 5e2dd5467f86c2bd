#include "chunks/uCUDA.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChunkTestSupport.h"
#include "chunks/uAES256Encryptor.h"
#include "core/uAppSettings.h"
#include "support/TestApp.h"

namespace {
using ::testing::HasSubstr;

TEST(CUDATest, StatusTexts) {
  struct {
    int Code;
    const char* Text;
  } cases[] = {{0, "SUCCESS"},
               {3, "MISALIGNED_DST_ROI_WARNING"},
               {-27, "NOT_SUFFICIENT_COMPUTE_CAPABILITY"},
               {-9999, "NOT_SUPPORTED_MODE_ERROR"},
               {7, "UNKNOWN CODE: 7"},
               {-10, "UNKNOWN CODE: -10"}};
  // Codes without a name come back as UNKNOWN CODE followed by the number, as 7 and -10 show.
  for (const auto& c : cases) EXPECT_EQ(TCUDA::StatusText(c.Code), c.Text);
}

TEST(CUDATest, MissingLibraryLeavesTheProgramOnTheCpu) {
  TTestApp app;
  // No library was written at this path, so the loader's error becomes LastError and every device
  // query returns nothing.
  TCUDA cuda({app.Path("libgAES32.so")});
  EXPECT_FALSE(cuda.CanBeUsed());
  EXPECT_THAT(cuda.LastError(), HasSubstr("cannot open shared object file"));
  EXPECT_EQ(cuda.DeviceCount(), 0);
  TMemoryStream in(RandomBytes(16)), out;
  EXPECT_FALSE(cuda.Encrypt256(in, out, PiFractionBytes.data()));
}

TEST(CUDATest, LoadsTheLibraryAndListsItsCard) {
  TGpuStandIn gpu;
  // Candidate paths are tried in order: the first cannot be opened, the second loads and reports
  // SUCCESS.
  TCUDA cuda({"/nonexistent/libgAES32.so", TGpuStandIn::Path()});
  EXPECT_TRUE(cuda.CanBeUsed());
  EXPECT_EQ(cuda.LastError(), "SUCCESS");
  ASSERT_EQ(cuda.DeviceCount(), 1);
  EXPECT_EQ(cuda.SelectedDeiviceID(), 0);
  EXPECT_EQ(cuda.GetDeviceName(0), "Stand-in AES device");
  EXPECT_EQ(cuda.GetCoresCount(0), 2);
  EXPECT_EQ(cuda.GetDeviceMemory(0), 1024);
  EXPECT_EQ(cuda.ChunkSize(), 1048576);
}

TEST(CUDATest, InitialisationStatusDecidesUsability) {
  TGpuStandIn gpu;
  struct {
    int Status;
    bool Usable;
    const char* Text;
  } cases[] = {{-100, false, "NO_COMPATIBLE_DEVICE"}, {3, true, "MISALIGNED_DST_ROI_WARNING"}};
  for (const auto& c : cases) {
    // The init status is set before TCUDA is constructed: a negative status such as -100 makes it
    // unusable, while the positive warning 3 still lets it be used, and either text becomes
    // LastError.
    TGpuStandIn::SetStatus("AES_Init", c.Status);
    TCUDA cuda({TGpuStandIn::Path()});
    EXPECT_EQ(cuda.CanBeUsed(), c.Usable);
    EXPECT_EQ(cuda.LastError(), c.Text);
  }
}

TEST(CUDATest, LibraryWithoutAnEntryPointIsNotUsed) {
  // The partial library lacks the chunkSize entry, so the whole library is refused and device
  // queries give 0 and an empty name.
  TCUDA cuda({GAES32_PARTIAL_PATH});
  EXPECT_FALSE(cuda.CanBeUsed());
  EXPECT_THAT(cuda.LastError(), HasSubstr("chunkSize"));
  EXPECT_EQ(cuda.DeviceCount(), 0);
  EXPECT_EQ(cuda.GetDeviceName(0), "");
}

TEST(CUDATest, BlockLayoutMatchesTheCpuPath) {
  TTestApp app;
  TGpuStandIn gpu;
  gpu.Install();
  const auto key = DerivePasswordKey("pw");
  const auto data = RandomBytes(17);
  TMemoryStream source(data), encrypted;
  // 17 bytes encrypt to two blocks, 32 bytes, just as on the CPU path.
  ASSERT_TRUE(CUDA->Encrypt256(source, encrypted, key.data()));
  ASSERT_EQ(encrypted.GetSize(), 32);

  // The CPU path decrypts it, and its second block holds byte 17, 14 zeros and 1.
  TAES256Encryptor cpu;
  cpu.SetPassword("pw");
  EXPECT_EQ(DecodeBytes(cpu, encrypted.Bytes()), data);

  TMemoryStream decrypted;
  ASSERT_TRUE(CUDA->Decrypt256(encrypted, decrypted, key.data()));
  EXPECT_EQ(decrypted.Bytes(), data);

  // Decrypt status -13 makes Decrypt256 return false, with MEMCPY_ERROR as LastError.
  TGpuStandIn::SetStatus("aes_decrypt_gpu", -13);
  TMemoryStream failed;
  EXPECT_FALSE(CUDA->Decrypt256(encrypted, failed, key.data()));
  EXPECT_EQ(CUDA->LastError(), "MEMCPY_ERROR");
  TMemoryStream shortChunk(RandomBytes(15)), none;
  TGpuStandIn::SetStatus("aes_decrypt_gpu", 0);
  // With the status reset, a 15-byte chunk, not a whole block, is refused and nothing is written.
  EXPECT_FALSE(CUDA->Decrypt256(shortChunk, none, key.data()));
  EXPECT_EQ(none.GetSize(), 0);
}

}  // namespace

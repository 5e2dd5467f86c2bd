#pragma once
// "AES256": every 16-byte block encrypted on its own with AES-256 (ECB), the last block
// holding the 0 to 15 remaining bytes, zeros, and their count in its last byte. Runs on
// the GPU library when the settings ask for it and it is usable, otherwise on the CPU.

#include <array>

#include "chunks/uChunkProcessor.h"
#include "chunks/uPasswordKey.h"
#include "core/uLogger.h"

class TAES256Encryptor : public IChunkProcerssor, public IPasswordProtected {
 public:
  TAES256Encryptor();
  [[nodiscard]] std::string GetName() override { return AES256ProcessorName; }
  void SetPassword(std::string_view password) override;
  // Size is not used: the whole of InStream is encrypted.
  void Encode(TStream& inStream, TStream& outStream, int64_t size) override;
  // Raises EConvertError "Invalid file format" for data that is not a whole number of
  // blocks, is shorter than one, or whose count byte is above 15.
  void Decode(TStream& inStream, TStream& outStream, int64_t size) override;

  // The CPU path alone, whatever the settings say, from the streams' positions; the
  // debug console compares it with the GPU library's.
  void EncodeCPU(TStream& inStream, TStream& outStream);
  void DecodeCPU(TStream& inStream, TStream& outStream);

 private:
  // Memory streams only, "UseCUDA" set, and a usable library.
  [[nodiscard]] bool UseGpu(TStream& inStream, TStream& outStream) const;
  // False when the library failed; the streams are then as they were before the call.
  bool CryptOnGpu(bool encrypt, TStream& inStream, TStream& outStream);

  std::shared_ptr<ILogger> Log;
  std::array<uint8_t, 256> Key{};  // the first 32 bytes hold the key
};

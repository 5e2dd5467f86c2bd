#pragma once
// "LZip_AES256": the zlib stream of the chunk, then AES-256 over it. Decoding runs the
// stages in reverse, so a wrong password shows up as a decompression error.

#include "chunks/uAES256Encryptor.h"
#include "chunks/uLZipCompressor.h"
#include "core/uExceptions.h"

class TLZipAES256Processor : public IChunkProcerssor, public IPasswordProtected {
 public:
  TLZipAES256Processor()
      : Compressor(std::make_unique<TLZipChunkProcessor>()),
        Encryptor(std::make_unique<TAES256Encryptor>()) {}
  [[nodiscard]] std::string GetName() override { return LZipAES256ProcessorName; }
  void SetPassword(std::string_view password) override { Encryptor->SetPassword(password); }
  void Encode(TStream& inStream, TStream& outStream, int64_t size) override {
    TMemoryStream compressed;
    Compressor->Encode(inStream, compressed, size);
    compressed.SetPosition(0);
    Encryptor->Encode(compressed, outStream, compressed.GetSize());
  }
  // Whatever does not decode, a wrong password included, raises EDecompressionError.
  void Decode(TStream& inStream, TStream& outStream, int64_t size) override {
    TMemoryStream compressed;
    try {
      Encryptor->Decode(inStream, compressed, size);
    } catch (const EConvertError& e) {
      // A wrong key mostly yields a last block that cannot be, before zlib ever sees it.
      throw EDecompressionError(e.Message());
    }
    compressed.SetPosition(0);
    Compressor->Decode(compressed, outStream, compressed.GetSize());
  }

 private:
  // Private stages, apart from the registry's instances of the same classes.
  std::unique_ptr<TLZipChunkProcessor> Compressor;
  std::unique_ptr<TAES256Encryptor> Encryptor;
};

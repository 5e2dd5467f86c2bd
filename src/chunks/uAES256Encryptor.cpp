/*
 * Implements the AES256 chunk processor by choosing, for each call, between the GPU library and
 * OpenSSL on the CPU. Encode and Decode time the call, try the GPU when UseGpu allows it, and go
 * to EncodeCPU or DecodeCPU when the GPU is not chosen or CryptOnGpu reports a failure. Both paths
 * use the layout of uAESBlocks, so each can read what the other wrote. Every call uses the key
 * that the last SetPassword left in Key.
 */
#include "chunks/uAES256Encryptor.h"

#include <openssl/evp.h>

#include <cstring>

#include "chunks/uAESBlocks.h"
#include "chunks/uCUDA.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"

namespace {
struct TCipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-256-ECB over whole blocks, with a cipher state of this call only.
void CryptBlocks(bool encrypt, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t n) {
  // The context is freed by the unique_ptr on every exit, including the throw. Padding is off and
  // only whole blocks are passed, so Update writes exactly N bytes and no final call is needed. N
  // of zero skips Update.
  std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> context(EVP_CIPHER_CTX_new());
  int written = 0;
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      (n > 0 && EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(n)) != 1))
    throw EConvertError("AES-256 cipher failure");
}

EConvertError InvalidFileFormat() {
  return EConvertError("Invalid file format");
}
}  // namespace

TAES256Encryptor::TAES256Encryptor() : Log(CreateLogger("TAES256Encryptor")) {}

void TAES256Encryptor::SetPassword(std::string_view password) {
  const TPasswordKey key = DerivePasswordKey(password);
  std::copy(key.begin(), key.end(), Key.begin());
}

// The GPU library works on a memory stream's buffer directly, so both streams must be
// TMemoryStream.
bool TAES256Encryptor::UseGpu(TStream& inStream, TStream& outStream) const {
  return AppSettings->GetBool("UseCUDA") && CUDA && CUDA->CanBeUsed() &&
         dynamic_cast<TMemoryStream*>(&inStream) && dynamic_cast<TMemoryStream*>(&outStream);
}

void TAES256Encryptor::Encode(TStream& inStream, TStream& outStream, int64_t) {
  TTimePart part;
  TimeCounter->Start(tgEncrypting, part);
  const int64_t inLength = inStream.GetSize();
  const bool onGpu = UseGpu(inStream, outStream) && CryptOnGpu(true, inStream, outStream);
  if (!onGpu) EncodeCPU(inStream, outStream);
  TimeCounter->Stop(part);
  // The extra is the change in size, e.g. 37 bytes in and 48 out logs 11.
  Log->Print("Encrypted chunk (extra %d) with AES256-%s", outStream.GetSize() - inLength,
             onGpu ? "GPU" : "CPU");
}

void TAES256Encryptor::Decode(TStream& inStream, TStream& outStream, int64_t) {
  TTimePart part;
  TimeCounter->Start(tgEncrypting, part);
  const int64_t inLength = inStream.GetSize();
  const bool onGpu = UseGpu(inStream, outStream) && CryptOnGpu(false, inStream, outStream);
  if (!onGpu) DecodeCPU(inStream, outStream);
  TimeCounter->Stop(part);
  Log->Print("Decrypted chunk (extra %d) with AES256-%s", outStream.GetSize() - inLength,
             onGpu ? "GPU" : "CPU");
}

// The casts hold because UseGpu has already checked both streams.
bool TAES256Encryptor::CryptOnGpu(bool encrypt, TStream& inStream, TStream& outStream) {
  auto& in = static_cast<TMemoryStream&>(inStream);
  auto& out = static_cast<TMemoryStream&>(outStream);
  const bool done =
      encrypt ? CUDA->Encrypt256(in, out, Key.data()) : CUDA->Decrypt256(in, out, Key.data());
  if (done) {
    // Moves the position to the end, as the CPU path leaves it after writing.
    out.SetPosition(out.GetSize());
    return true;
  }
  // A failed GPU call must not let its chunk pass: this chunk goes through the CPU.
  Log->Print("GPU %s failed (%s), using the CPU", encrypt ? "encryption" : "decryption",
             CUDA->LastError());
  out.Clear();
  // Rewinds the input so that the CPU path, which reads from the position, sees the whole chunk.
  in.SetPosition(0);
  return false;
}

void TAES256Encryptor::EncodeCPU(TStream& inStream, TStream& outStream) {
  const TChunkInput input(inStream, inStream.GetSize() - inStream.GetPosition());
  // Example: 37 bytes give 32 in whole blocks, encrypted as they stand; the remaining 5 go into
  // the last block with 5 in its last byte, and 48 bytes are committed.
  const size_t whole = input.Size() / AesBlockSize * AesBlockSize;
  TChunkOutput output(outStream, AesStoredSize(input.Size()));
  CryptBlocks(true, Key.data(), input.Data(), output.Data(), whole);
  uint8_t last[AesBlockSize];
  AesMakeLastBlock(input.Data() + whole, input.Size() - whole, last);
  CryptBlocks(true, Key.data(), last, output.Data() + whole, AesBlockSize);
  output.Commit(whole + AesBlockSize);
}

void TAES256Encryptor::DecodeCPU(TStream& inStream, TStream& outStream) {
  const int64_t length = inStream.GetSize() - inStream.GetPosition();
  // Wrong lengths are rejected before anything is decrypted.
  if (length < 0 || !AesWholeBlocks(static_cast<size_t>(length))) throw InvalidFileFormat();
  const TChunkInput input(inStream, length);
  if (static_cast<int64_t>(input.Size()) != length) throw InvalidFileFormat();
  TChunkOutput output(outStream, input.Size());
  CryptBlocks(false, Key.data(), input.Data(), output.Data(), input.Size());
  size_t plain = 0;
  // The count byte gives the plain length, e.g. 48 decrypted bytes ending in 5 give 48 - 16 + 5 =
  // 37. A count above 15 means a wrong key or damaged data.
  if (!AesPlainLength(output.Data(), input.Size(), plain)) throw InvalidFileFormat();
  output.Commit(plain);
}

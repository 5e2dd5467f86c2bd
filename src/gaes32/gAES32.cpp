// A stand-in for the GPU AES library: the same entry points, with AES-256-ECB done by
// OpenSSL on the CPU and one pretend card. Tests make any entry point report a chosen
// status through gAES32_SetStatus, so every status path of its users runs for real.

#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {
std::atomic<int> InitStatus{0};
std::atomic<int> EncryptStatus{0};
std::atomic<int> DecryptStatus{0};

int Crypt(bool encrypt, const uint8_t* in, uint8_t* out, int length, const uint8_t* key,
          int keyBits, int status) {
  if (in == nullptr || out == nullptr || key == nullptr) return -4;  // NULL_POINTER_ERROR
  if (keyBits != 256 || length < 0 || length % 16 != 0) return -9;   // INVALID_INPUT
  if (status < 0) {
    std::memset(out, 0, static_cast<size_t>(length));  // a failed card leaves garbage
    return status;
  }
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  const bool ok =
      context != nullptr &&
      EVP_CipherInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt) == 1 &&
      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
      (length == 0 || EVP_CipherUpdate(context, out, &written, in, length) == 1);
  EVP_CIPHER_CTX_free(context);
  return ok ? status : -3;  // CUDA_KERNEL_EXECUTION_ERROR
}
}  // namespace

extern "C" {

// Makes "AES_Init", "aes_encrypt_gpu" or "aes_decrypt_gpu" report Status from now on.
void gAES32_SetStatus(const char* entry, int status) {
  const std::string_view name = entry;
  if (name == "AES_Init") InitStatus = status;
  if (name == "aes_encrypt_gpu") EncryptStatus = status;
  if (name == "aes_decrypt_gpu") DecryptStatus = status;
}

int AES_Init() {
  return InitStatus;
}
int aes_encrypt_gpu(const uint8_t* in, uint8_t* out, int length, const uint8_t* key, int bits) {
  return Crypt(true, in, out, length, key, bits, EncryptStatus);
}
int aes_decrypt_gpu(const uint8_t* in, uint8_t* out, int length, const uint8_t* key, int bits) {
  return Crypt(false, in, out, length, key, bits, DecryptStatus);
}
int getSelectedDeviceID() {
  return 0;
}
int getDeviceCount() {
  return 1;
}
const char* getDeviceName(int device) {
  return device == 0 ? "Stand-in AES device" : "";
}
int getComputeCapability(int) {
  return 0;
}
int getCoresCount(int device) {
  return device == 0 ? 2 : 0;
}
int getDeviceMemory(int device) {
  return device == 0 ? 1024 : 0;
}
#ifndef GAES32_WITHOUT_CHUNKSIZE
int chunkSize() {
  return 1048576;
}
#endif
}

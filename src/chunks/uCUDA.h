#pragma once
// The GPU AES library, libgAES32.so, loaded when present: whole-chunk AES-256 in the
// same block layout as the CPU path, its status codes as text, and the card list.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/uStreams.h"

// Any thread: loaded once at start; the last error text is kept under a lock.
class TCUDA {
 public:
  // Loads and initialises the library from the program's folder, then the system's
  // search path. Never raises: a missing or unusable library leaves CanBeUsed false.
  TCUDA();
  // The same from the given candidates, tried in order.
  explicit TCUDA(const std::vector<std::string>& libraryCandidates);
  TCUDA(const TCUDA&) = delete;
  TCUDA& operator=(const TCUDA&) = delete;

  // Encrypts Source's content into Dest with the final length block; false when the
  // library reported failure (LastError tells why).
  bool Encrypt256(TMemoryStream& source, TMemoryStream& dest, const uint8_t* key);
  // Decrypts a whole ciphertext into Dest, cut to the plaintext length; false when the
  // library failed or the data is not a well-formed ciphertext.
  bool Decrypt256(TMemoryStream& source, TMemoryStream& dest, const uint8_t* key);

  [[nodiscard]] bool CanBeUsed() const { return FCanBeUsed; }
  [[nodiscard]] std::string LastError() const;
  [[nodiscard]] int DeviceCount() const;
  [[nodiscard]] int SelectedDeiviceID() const;
  [[nodiscard]] int ChunkSize() const;
  [[nodiscard]] std::string GetDeviceName(int device) const;
  [[nodiscard]] int GetCoresCount(int device) const;
  [[nodiscard]] int GetDeviceMemory(int device) const;

  // The text of a library status code.
  [[nodiscard]] static std::string StatusText(int status);

 private:
  using TIntProc = int (*)();
  using TDeviceIntProc = int (*)(int);
  using TDeviceNameProc = const char* (*)(int);
  using TCryptProc = int (*)(const uint8_t*, uint8_t*, int, const uint8_t*, int);

  void Load(const std::vector<std::string>& libraryCandidates);
  void SetLastError(std::string text);

  mutable std::mutex FLock;  // guards FLastError, which every call rewrites
  std::string FLastError;
  bool FCanBeUsed = false;

  TIntProc FAES_Init = nullptr;
  TCryptProc FEncrypt = nullptr;
  TCryptProc FDecrypt = nullptr;
  TIntProc FGetSelectedDeviceID = nullptr;
  TIntProc FGetDeviceCount = nullptr;
  TDeviceNameProc FGetDeviceName = nullptr;
  TDeviceIntProc FGetComputeCapability = nullptr;
  TDeviceIntProc FGetCoresCount = nullptr;
  TDeviceIntProc FGetDeviceMemory = nullptr;
  TIntProc FChunkSize = nullptr;
};

inline constexpr const char* GpuLibraryName = "libgAES32.so";

/*
 * Loads a GPU AES library at run time with dlopen, resolves its entry points and initialises it,
 * then encrypts and decrypts memory streams in the stored layout of uAESBlocks and answers card
 * queries. The constructor does all the loading. FCanBeUsed becomes true only when every entry
 * point resolved and the library's initialisation returned a non-negative status. Each library
 * call turns its status into text through StatusTable and keeps it as the last error, which is
 * read and written under FLock.
 */
#include "chunks/uCUDA.h"

#include <dlfcn.h>

#include <cstring>
#include <map>

#include "chunks/uAESBlocks.h"
#include "core/uPlatform.h"
#include "core/uUtils.h"

namespace {
// Maps the library's status codes to names. Non-negative codes count as success throughout this
// file.
const std::map<int, const char*>& StatusTable() {
  static const std::map<int, const char*> table = {
      {0, "SUCCESS"},
      {1, "WARNING"},
      {2, "WRONG_INTERSECTION_QUAD_WARNING"},
      {3, "MISALIGNED_DST_ROI_WARNING"},
      {4, "AFFINE_QUAD_INCORRECT_WARNING"},
      {5, "DOUBLE_SIZE_WARNING"},
      {6, "ODD_ROI_WARNING"},
      {-1, "ERROR"},
      {-2, "NOT_IMPLEMENTED_ERROR"},
      {-3, "CUDA_KERNEL_EXECUTION_ERROR"},
      {-4, "NULL_POINTER_ERROR"},
      {-5, "POINTER_ERROR"},
      {-6, "SIZE_ERROR"},
      {-7, "STEP_ERROR"},
      {-8, "ALIGNMENT_ERROR"},
      {-9, "INVALID_INPUT"},
      {-12, "MEM_ALLOC_ERR"},
      {-13, "MEMCPY_ERROR"},
      {-14, "MEMSET_ERR"},
      {-15, "MEMFREE_ERR"},
      {-25, "LUT_NUMBER_OF_LEVELS_ERROR"},
      {-26, "BAD_ARG_ERROR"},
      {-27, "NOT_SUFFICIENT_COMPUTE_CAPABILITY"},
      {-98, "DRIVER_NOT_COMPATIBLE"},
      {-99, "FAILED_DRIVER_RUNTIME"},
      {-100, "NO_COMPATIBLE_DEVICE"},
      {-120, "HOST_MEM_ALLOC_ERR"},
      {-9999, "NOT_SUPPORTED_MODE_ERROR"},
  };
  return table;
}

std::vector<std::string> DefaultCandidates() {
  // The copy in the executable's folder is tried first, then the bare name, which the dynamic
  // loader looks up on its own search path.
  return {ExtractFilePath(Platform().GetExecutablePath()) + GpuLibraryName, GpuLibraryName};
}

template <class T>
bool Resolve(void* library, const char* name, T& proc) {
  // A missing symbol leaves the pointer null and gives false.
  proc = reinterpret_cast<T>(::dlsym(library, name));
  return proc != nullptr;
}
}  // namespace

TCUDA::TCUDA() : TCUDA(DefaultCandidates()) {}

TCUDA::TCUDA(const std::vector<std::string>& libraryCandidates) {
  Load(libraryCandidates);
}

void TCUDA::Load(const std::vector<std::string>& libraryCandidates) {
  void* library = nullptr;
  std::string loadError = "no library to load";
  // The first candidate that opens is used; the rest are not tried.
  for (const std::string& candidate : libraryCandidates) {
    library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) break;
    // The first failure explains best why the program's own copy was not taken.
    if (loadError == "no library to load") loadError = ::dlerror();
  }
  if (library == nullptr) {
    SetLastError(loadError);
    return;
  }
  // The library stays loaded for the life of the process.
  const bool complete = Resolve(library, "AES_Init", FAES_Init) &
                        Resolve(library, "aes_encrypt_gpu", FEncrypt) &
                        Resolve(library, "aes_decrypt_gpu", FDecrypt) &
                        Resolve(library, "getSelectedDeviceID", FGetSelectedDeviceID) &
                        Resolve(library, "getDeviceCount", FGetDeviceCount) &
                        Resolve(library, "getDeviceName", FGetDeviceName) &
                        Resolve(library, "getComputeCapability", FGetComputeCapability) &
                        Resolve(library, "getCoresCount", FGetCoresCount) &
                        Resolve(library, "getDeviceMemory", FGetDeviceMemory) &
                        Resolve(library, "chunkSize", FChunkSize);
  if (!complete) {
    SetLastError(std::string("The GPU library lacks an entry point: ") + ::dlerror());
    // Unusable as a whole: nothing of it is ever called.
    FAES_Init = nullptr, FEncrypt = nullptr, FDecrypt = nullptr, FGetSelectedDeviceID = nullptr;
    FGetDeviceCount = nullptr, FGetDeviceName = nullptr, FGetComputeCapability = nullptr;
    FGetCoresCount = nullptr, FGetDeviceMemory = nullptr, FChunkSize = nullptr;
    return;
  }
  // A status that is non-negative but not zero still leaves the library usable, and its name is
  // kept as the last error.
  const int status = FAES_Init();
  SetLastError(StatusText(status));
  FCanBeUsed = status >= 0;
}

std::string TCUDA::StatusText(int status) {
  const auto found = StatusTable().find(status);
  // Example: a status of 42, which is not in the table, gives "UNKNOWN CODE: 42".
  return found != StatusTable().end() ? found->second : "UNKNOWN CODE: " + std::to_string(status);
}

void TCUDA::SetLastError(std::string text) {
  std::lock_guard lock(FLock);
  FLastError = std::move(text);
}

std::string TCUDA::LastError() const {
  std::lock_guard lock(FLock);
  return FLastError;
}

// The source is read from its start, whatever its position. Example: 20 bytes become 16 copied as
// they stand plus a last block holding 4 bytes, zeros and the count 4, so Dest gets 32 bytes.
bool TCUDA::Encrypt256(TMemoryStream& source, TMemoryStream& dest, const uint8_t* key) {
  if (!FCanBeUsed) return false;
  const auto length = static_cast<size_t>(source.GetSize());
  const size_t whole = length / AesBlockSize * AesBlockSize;
  TMemoryStream blocks;
  blocks.SetSize(static_cast<int64_t>(AesStoredSize(length)));
  if (whole > 0) std::memcpy(blocks.Memory(), source.Memory(), whole);
  AesMakeLastBlock(source.Memory() + whole, length - whole, blocks.Memory() + whole);
  dest.SetSize(blocks.GetSize());
  const int status =
      FEncrypt(blocks.Memory(), dest.Memory(), static_cast<int>(dest.GetSize()), key, 256);
  SetLastError(StatusText(status));
  return status >= 0;
}

bool TCUDA::Decrypt256(TMemoryStream& source, TMemoryStream& dest, const uint8_t* key) {
  if (!FCanBeUsed) return false;
  const int64_t size = source.GetSize();
  // A size that is not a whole number of blocks is refused before the library is called, with the
  // same message as the CPU path.
  if (size < static_cast<int64_t>(AesBlockSize) || size % AesBlockSize != 0) {
    SetLastError("Invalid file format");
    return false;
  }
  dest.SetSize(size);
  const int status = FDecrypt(source.Memory(), dest.Memory(), static_cast<int>(size), key, 256);
  SetLastError(StatusText(status));
  if (status < 0) return false;
  size_t length = 0;
  if (!AesPlainLength(dest.Memory(), static_cast<size_t>(size), length)) {
    SetLastError("Invalid file format");  // never keep bytes beyond the data
    return false;
  }
  // Trims Dest to the data, e.g. 32 decrypted bytes whose last byte is 4 leave 20.
  dest.SetSize(static_cast<int64_t>(length));
  return true;
}

// The card queries ask a loaded library even when its initialisation failed.
int TCUDA::DeviceCount() const {
  // Returns 0 when the entry point was never resolved; the other queries do the same.
  return FGetDeviceCount ? FGetDeviceCount() : 0;
}
int TCUDA::SelectedDeiviceID() const {
  return FGetSelectedDeviceID ? FGetSelectedDeviceID() : 0;
}
int TCUDA::ChunkSize() const {
  return FChunkSize ? FChunkSize() : 0;
}

std::string TCUDA::GetDeviceName(int device) const {
  const char* name = FGetDeviceName ? FGetDeviceName(device) : nullptr;
  // A null name from the library gives an empty string.
  return name != nullptr ? name : "";
}

int TCUDA::GetCoresCount(int device) const {
  return FGetCoresCount ? FGetCoresCount(device) : 0;
}
int TCUDA::GetDeviceMemory(int device) const {
  return FGetDeviceMemory ? FGetDeviceMemory(device) : 0;
}

#pragma once
// Chunk processors turn one chunk of a file into the bytes stored on the server and
// back. Their names are stored in info files, so a name is part of the stored format.
//
// Stream contract: InStream is at its start and holds exactly Size bytes; OutStream is
// empty and at its start, and is left positioned at the end of what was written. Every
// processor is safe for concurrent Encode and Decode calls on one instance.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/uStreams.h"

class IChunkProcerssor {
 public:
  virtual ~IChunkProcerssor() = default;
  [[nodiscard]] virtual std::string GetName() = 0;
  virtual void Encode(TStream& inStream, TStream& outStream, int64_t size) = 0;
  virtual void Decode(TStream& inStream, TStream& outStream, int64_t size) = 0;
};

// Processors that need a password; it is set before the workers start, never while they run.
class IPasswordProtected {
 public:
  virtual ~IPasswordProtected() = default;
  virtual void SetPassword(std::string_view password) = 0;
};

// The processors of the process in a fixed order; the one at the front is the default.
// Filled at start-up before any thread runs, then read from any thread.
class TChunkProcessors {
 public:
  // With IsDefault the processor goes to the front, otherwise to the end.
  void Reg(std::shared_ptr<IChunkProcerssor> chunkProcessor, bool isDefault);
  [[nodiscard]] std::shared_ptr<IChunkProcerssor> GetDefaultProcessor() const;
  // The first processor of exactly that name (letter case counts); the default for an
  // empty name; none when no name matches.
  [[nodiscard]] std::shared_ptr<IChunkProcerssor> GetProcessor(std::string_view name) const;
  [[nodiscard]] std::vector<std::shared_ptr<IChunkProcerssor>> GetProcessors() const;

 private:
  mutable std::mutex FLock;
  std::vector<std::shared_ptr<IChunkProcerssor>> FList;
};

// The processor names stored in info files.
inline constexpr const char* LZipProcessorName = "LZip (default)";
inline constexpr const char* AES256ProcessorName = "AES256";
inline constexpr const char* LZipAES256ProcessorName = "LZip_AES256";

// The bytes of a chunk: a view into a memory stream's buffer, or a copy read from any
// other stream. Advances the stream past what it holds.
class TChunkInput {
 public:
  TChunkInput(TStream& stream, int64_t size);
  [[nodiscard]] const uint8_t* Data() const { return FData; }
  [[nodiscard]] size_t Size() const { return FSize; }

 private:
  std::vector<uint8_t> FCopy;
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
};

// Room for a processor's output: straight inside a memory stream, or a buffer that is
// written to any other stream on Commit. Until Commit the stream keeps its length.
class TChunkOutput {
 public:
  TChunkOutput(TStream& stream, size_t capacity);
  [[nodiscard]] uint8_t* Data() { return FData; }
  // Keeps the first Used bytes and leaves the stream positioned after them.
  void Commit(size_t used);
  ~TChunkOutput();

 private:
  TStream& FStream;
  int64_t FStart;
  std::vector<uint8_t> FBuffer;
  uint8_t* FData = nullptr;
  bool FInPlace = false;
  bool FCommitted = false;
};

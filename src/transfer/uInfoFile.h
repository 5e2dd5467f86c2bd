#pragma once
// What a receiver needs to put a sent file together again: its name and size, the chunk
// size, the processor that encoded every chunk, and each chunk's name and offset.

#include <cstdint>
#include <deque>
#include <string>

// The largest chunk a sender can set ("ChunkSize"); no stored chunk covers more.
inline constexpr int32_t MaxChunkSize = 52428800;

class TZVChunk {
 public:
  [[nodiscard]] const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  [[nodiscard]] int64_t Offset() const { return FOffset; }
  void SetOffset(int64_t offset) { FOffset = offset; }

 private:
  std::string FName;    // the chunk's file on the FTP account: "CHUNK" and its number
  int64_t FOffset = 0;  // where its first byte lies in the sent file
};

class TZVInfoFile {
 public:
  // Appends an empty chunk entry for the caller to fill; it stays valid while the info
  // file lives.
  TZVChunk& AddChunk() { return FChunks.emplace_back(); }
  [[nodiscard]] const TZVChunk& GetChunk(int64_t index) const {
    return FChunks.at(static_cast<size_t>(index));
  }
  [[nodiscard]] int64_t ChunksCount() const { return static_cast<int64_t>(FChunks.size()); }

  [[nodiscard]] int64_t ChunkSize() const { return FChunkSize; }
  void SetChunkSize(int64_t value) { FChunkSize = value; }
  [[nodiscard]] const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value) { FFileName = std::move(value); }
  [[nodiscard]] int64_t FileSize() const { return FFileSize; }
  void SetFileSize(int64_t value) { FFileSize = value; }
  [[nodiscard]] const std::string& Processor() const { return FProcessor; }
  void SetProcessor(std::string value) { FProcessor = std::move(value); }

 private:
  std::deque<TZVChunk> FChunks;  // in the order they were cut, by rising offset
  int64_t FChunkSize = 0;
  std::string FFileName;
  int64_t FFileSize = 0;
  std::string FProcessor;
};

// The stored name of the info file on a file's FTP account.
inline constexpr const char* InfoFileName = "zv.info";

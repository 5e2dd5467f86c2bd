#pragma once
// Byte streams: the chunk, info-file and destination buffers of the engine.
// A memory stream holds its bytes in one block (the GPU path needs that); a file
// stream is an open file descriptor that it owns.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to Count bytes at the position; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes all Count bytes at the position or raises a write error.
  virtual void Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  [[nodiscard]] virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t size) = 0;

  [[nodiscard]] int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Reads exactly Count bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
  // Copies Count bytes from Source's position to this stream's position.
  void CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(const std::vector<uint8_t>& data);

  int64_t Read(void* buffer, int64_t count) override;
  void Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  [[nodiscard]] int64_t GetSize() override { return FSize; }
  // Grows without clearing the new bytes; raises EWriteError beyond the limit.
  void SetSize(int64_t size) override;

  [[nodiscard]] uint8_t* Memory() { return FData.get(); }
  [[nodiscard]] std::vector<uint8_t> Bytes() const { return {FData.get(), FData.get() + FSize}; }
  [[nodiscard]] std::string AsString() const { return {FData.get(), FData.get() + FSize}; }
  void Clear();
  // The largest size the stream may reach; a write or SetSize beyond it raises.
  void SetLimit(int64_t limit) { FLimit = limit; }
  [[nodiscard]] int64_t GetLimit() const { return FLimit; }

 private:
  std::unique_ptr<uint8_t[]> FData;
  int64_t FSize = 0;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
  int64_t FLimit = INT64_MAX;
};

class TFileStream : public TStream {
 public:
  // Takes ownership of an open descriptor.
  TFileStream(int fd, std::string fileName) : FHandle(fd), FFileName(std::move(fileName)) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  void Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  [[nodiscard]] int64_t GetSize() override;
  void SetSize(int64_t size) override;

  [[nodiscard]] const std::string& FileName() const { return FFileName; }

 private:
  int FHandle;
  std::string FFileName;
};

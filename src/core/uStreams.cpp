/*
 * Implements byte streams on two backings: a growable byte block and a POSIX file descriptor. The
 * base class builds exact reads and bounded copies on the virtual Read and Write. TMemoryStream
 * tracks size, capacity, position and an upper limit. TFileStream retries calls that a signal
 * interrupted and turns every other errno value into a stream exception carrying the system
 * message.
 */
#include "core/uStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/uExceptions.h"

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  // Read may return fewer bytes than asked, so the code loops. A zero return before Count is
  // reached means the source ended early, and it raises.
  while (count > 0) {
    const int64_t n = Read(out, count);
    if (n <= 0) throw EReadError("Stream read error");
    out += n;
    count -= n;
  }
}

void TStream::CopyFrom(TStream& source, int64_t count) {
  constexpr int64_t kBlock = 1 << 20;
  // The buffer is the smaller of Count and 1 MiB. Example: 2.5 MiB is copied as 1 MiB, 1 MiB and
  // then 0.5 MiB through the same buffer.
  std::vector<uint8_t> block(static_cast<size_t>(std::min(count, kBlock)));
  while (count > 0) {
    const int64_t n = std::min(count, kBlock);
    source.ReadBuffer(block.data(), n);
    Write(block.data(), n);
    count -= n;
  }
}

TMemoryStream::TMemoryStream(const std::vector<uint8_t>& data) {
  // SetSize checks the limit and allocates. The position stays 0, so reading starts at the first
  // byte.
  SetSize(static_cast<int64_t>(data.size()));
  if (!data.empty()) std::memcpy(FData.get(), data.data(), data.size());
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Example: size 10, position 7 and count 5 read 3 bytes. A position past the end or a negative
  // count reads 0 and leaves the position alone.
  const int64_t n = std::clamp<int64_t>(FSize - FPosition, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, FData.get() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return;
  // A write past the end first grows the stream. If the position was beyond the size, the bytes in
  // the gap are left uncleared.
  const int64_t end = FPosition + count;
  if (end > FSize) SetSize(end);
  std::memcpy(FData.get() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      FPosition = offset;
      break;
    case TSeekOrigin::soCurrent:
      FPosition += offset;
      break;
    case TSeekOrigin::soEnd:
      FPosition = FSize + offset;
      break;
  }
  // A negative result is clamped to 0. A position past the end is allowed, and a later Write
  // extends the size to cover it.
  FPosition = std::max<int64_t>(FPosition, 0);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  // The limit is checked before anything changes, so a rejected size leaves the data, size and
  // position as they were.
  if (size > FLimit) throw EWriteError("Stream write error: the data is larger than expected");
  if (size > FCapacity) {
    // Grows by half again at least, so that writing piece by piece stays linear.
    const int64_t capacity = std::min(FLimit, std::max(size, FCapacity + FCapacity / 2));
    auto data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
    // Only the first FSize bytes are carried over into the new block; the rest of it is undefined.
    if (FSize > 0) std::memcpy(data.get(), FData.get(), static_cast<size_t>(FSize));
    FData = std::move(data);
    FCapacity = capacity;
  }
  FSize = size;
  // Shrinking pulls the position back to the new end.
  FPosition = std::min(FPosition, size);
}

void TMemoryStream::Clear() {
  // The block and its capacity are kept for reuse, and the old bytes remain until they are
  // overwritten.
  FSize = 0;
  FPosition = 0;
}

TFileStream::~TFileStream() {
  ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  for (;;) {
    const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    // EINTR repeats the call; any other error raises with its system message.
    if (errno != EINTR) throw EReadError(SysErrorMessage(errno));
  }
}

void TFileStream::Write(const void* buffer, int64_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    // write may write only part of the buffer, so the loop goes on from where it stopped. EINTR
    // repeats the call.
    const ssize_t n = ::write(FHandle, in, static_cast<size_t>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(SysErrorMessage(errno));
    }
    in += n;
    count -= n;
  }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t result = ::lseek(FHandle, offset, whence);
  if (result < 0) throw EInOutError(SysErrorMessage(errno));
  return result;
}

int64_t TFileStream::GetSize() {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) throw EInOutError(SysErrorMessage(errno));
  return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
  // ftruncate either cuts the file or extends it with zero bytes, and it leaves the file offset
  // where it was.
  if (::ftruncate(FHandle, size) != 0) throw EWriteError(SysErrorMessage(errno));
}

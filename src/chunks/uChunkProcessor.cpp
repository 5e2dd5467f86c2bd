/*
 * Keeps the process-wide list of chunk processors and gives processors direct access to a chunk's
 * bytes. One mutex guards the list, and each lookup hands back a shared pointer taken under it.
 * TChunkInput presents a chunk either as a pointer into a memory stream's buffer or as a local
 * copy read from another stream. TChunkOutput offers a writable area either inside a memory stream
 * or in a buffer that Commit writes out. Its destructor undoes an uncommitted in-place resize.
 */
#include "chunks/uChunkProcessor.h"

#include <algorithm>

// GetDefaultProcessor returns the front, so a later default registration displaces an earlier one
// while the earlier stays reachable by name.
void TChunkProcessors::Reg(std::shared_ptr<IChunkProcerssor> chunkProcessor, bool isDefault) {
  std::lock_guard lock(FLock);
  if (isDefault)
    FList.insert(FList.begin(), std::move(chunkProcessor));
  else
    FList.push_back(std::move(chunkProcessor));
}

std::shared_ptr<IChunkProcerssor> TChunkProcessors::GetDefaultProcessor() const {
  std::lock_guard lock(FLock);
  return FList.empty() ? nullptr : FList.front();
}

std::shared_ptr<IChunkProcerssor> TChunkProcessors::GetProcessor(std::string_view name) const {
  // The empty-name case returns before locking because GetDefaultProcessor takes FLock itself and
  // std::mutex is not recursive.
  if (name.empty()) return GetDefaultProcessor();
  std::lock_guard lock(FLock);
  for (const auto& processor : FList)
    if (processor->GetName() == name) return processor;
  return nullptr;
}

std::vector<std::shared_ptr<IChunkProcerssor>> TChunkProcessors::GetProcessors() const {
  std::lock_guard lock(FLock);
  // The list is returned by value, so callers iterate without holding the lock.
  return FList;
}

TChunkInput::TChunkInput(TStream& stream, int64_t size) {
  // Only the low 32 bits of a chunk's size count.
  const int64_t wanted = static_cast<uint32_t>(size);
  // The view stays valid only while the memory stream's buffer is not resized or freed. Clamping
  // keeps it inside the data: size 10 at position 4 of an 8-byte stream gives 4 bytes, and a
  // position past the end gives 0.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    const int64_t position = memory->GetPosition();
    const int64_t available = std::clamp<int64_t>(memory->GetSize() - position, 0, wanted);
    FData = memory->Memory() + position;
    FSize = static_cast<size_t>(available);
    memory->SetPosition(position + available);
    return;
  }
  // Read may deliver less than asked, so it loops. A zero or negative result ends the loop and the
  // copy is cut to what arrived.
  FCopy.resize(static_cast<size_t>(wanted));
  size_t got = 0;
  while (got < FCopy.size()) {
    const int64_t n = stream.Read(FCopy.data() + got, static_cast<int64_t>(FCopy.size() - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  FCopy.resize(got);
  FData = FCopy.data();
  FSize = got;
}

TChunkOutput::TChunkOutput(TStream& stream, size_t capacity)
    : FStream(stream), FStart(stream.GetPosition()) {
  auto* memory = dynamic_cast<TMemoryStream*>(&stream);
  // Room beyond a stream's limit is taken apart and refused at Commit if it is used.
  if (memory && memory->GetLimit() - FStart >= static_cast<int64_t>(capacity)) {
    // Growing the stream now lets Data point into its memory. Commit or the destructor then cuts
    // it back to Start plus used, or to Start.
    memory->SetSize(FStart + static_cast<int64_t>(capacity));
    FData = memory->Memory() + FStart;
    FInPlace = true;
  } else {
    FBuffer.resize(capacity);
    FData = FBuffer.data();
  }
}

void TChunkOutput::Commit(size_t used) {
  if (FInPlace) {
    FStream.SetSize(FStart + static_cast<int64_t>(used));
    FStream.SetPosition(FStart + static_cast<int64_t>(used));
  } else {
    // The buffered path writes at the stream's current position.
    FStream.Write(FBuffer.data(), static_cast<int64_t>(used));
  }
  FCommitted = true;
}

TChunkOutput::~TChunkOutput() {
  // A failed call leaves the stream as it found it.
  if (FInPlace && !FCommitted) {
    FStream.SetSize(FStart);
    FStream.SetPosition(FStart);
  }
}

// The info file reader: any text is either refused or read into an info file; what is
// read saves to text that reads back into the same info file and saves to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "transfer/uJSONInfoFileStorage.h"

namespace {
void ExpectSame(const TZVInfoFile& a, const TZVInfoFile& b) {
  if (a.FileName() != b.FileName()) FuzzFailure("FileName changed by a save and a parse");
  if (a.FileSize() != b.FileSize()) FuzzFailure("FileSize changed by a save and a parse");
  if (a.ChunkSize() != b.ChunkSize()) FuzzFailure("ChunkSize changed by a save and a parse");
  if (a.Processor() != b.Processor()) FuzzFailure("Processor changed by a save and a parse");
  if (a.ChunksCount() != b.ChunksCount()) FuzzFailure("the chunk count changed");
  for (int64_t i = 0; i < a.ChunksCount(); ++i) {
    if (a.GetChunk(i).Name() != b.GetChunk(i).Name()) FuzzFailure("a chunk name changed");
    if (a.GetChunk(i).Offset() != b.GetChunk(i).Offset()) FuzzFailure("a chunk offset changed");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TJSONInfoFileStorage storage;
  TZVInfoFile info;
  if (!storage.TryParse(text, info)) return 0;
  if (info.Processor().empty() || info.Processor() == "LZip")
    FuzzFailure("an old processor name was not normalised");

  const std::string saved = storage.Save(info);
  for (const char c : saved)
    if (static_cast<unsigned char>(c) >= 128) FuzzFailure("the saved text is not plain ASCII");
  TZVInfoFile again;
  if (!storage.TryParse(saved, again)) FuzzFailure("the saved text is refused");
  ExpectSame(info, again);
  if (storage.Save(again) != saved) FuzzFailure("a second save differs from the first");
  return 0;
}

#pragma once
// "LZip (default)": each chunk on its own as one zlib stream (level 9, 32 KiB window,
// default memory level and strategy), byte-identical to zlib's own output.

#include "chunks/uChunkProcessor.h"
#include "core/uLogger.h"

class TLZipChunkProcessor : public IChunkProcerssor {
 public:
  TLZipChunkProcessor();
  [[nodiscard]] std::string GetName() override { return LZipProcessorName; }
  void Encode(TStream& inStream, TStream& outStream, int64_t size) override;
  // Inflates until the end of the zlib stream; a damaged stream raises
  // EDecompressionError with zlib's text and leaves OutStream as it was.
  void Decode(TStream& inStream, TStream& outStream, int64_t size) override;

 private:
  std::shared_ptr<ILogger> Log;
};

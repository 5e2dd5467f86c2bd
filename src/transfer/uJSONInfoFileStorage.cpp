#include "transfer/uJSONInfoFileStorage.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <vector>

#include "chunks/uChunkProcessor.h"
#include "core/uUnicode.h"

namespace {
// A JSON string: the short escapes, "\/" for the slash, and \u with lower-case digits
// for controls and every UTF-16 code unit from 128 up, so the text is plain ASCII.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char16_t c : Utf8ToUtf16(text)) {
    switch (c) {
      case u'\b':
        out += "\\b";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\f':
        out += "\\f";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'"':
        out += "\\\"";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case u'/':
        out += "\\/";
        break;
      default:
        if (c < 32 || c >= 128) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Indent(int level) {
  return "\r\n" + std::string(static_cast<size_t>(level), ' ');
}

using json = nlohmann::json;

// Reads an info file as a stream of JSON events, keeping only what the record needs, so
// that memory follows the number of chunks and never a document tree. Where a member
// repeats, the last one counts, as for a JSON object read whole.
class TInfoFileReader : public nlohmann::json_sax<json> {
 public:
  // What the text said, once it has been read to its end.
  [[nodiscard]] bool Valid() const {
    return FFormatOk && FChunksOk && FFileName && FFileSize && FChunkSize && FProcessor;
  }
  void MoveInto(TZVInfoFile& infoFile) {
    infoFile.SetFileName(std::move(*FFileName));
    infoFile.SetFileSize(*FFileSize);
    infoFile.SetChunkSize(*FChunkSize);
    infoFile.SetProcessor(std::move(*FProcessor));
    for (TZVChunk& chunk : FChunks) infoFile.AddChunk() = std::move(chunk);
  }

  bool null() override { return Scalar(TValue{}); }
  bool boolean(bool) override { return Scalar(TValue{}); }
  bool number_integer(number_integer_t value) override { return Scalar(TValue{value}); }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<uint64_t>(INT64_MAX)) return Scalar(TValue{});
    return Scalar(TValue{static_cast<int64_t>(value)});
  }
  bool number_float(number_float_t, const string_t&) override { return Scalar(TValue{}); }
  bool string(string_t& value) override { return Scalar(TValue{std::move(value)}); }
  bool binary(binary_t&) override { return Scalar(TValue{}); }
  bool key(string_t& value) override {
    if (FSkip == 0) (FDepth == 1 ? FKey : FChunkKey) = std::move(value);
    return true;
  }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A scalar value: nothing, a whole number within 64 bits, or a text.
  struct TValue {
    std::optional<int64_t> Integer;
    std::optional<std::string> Text;
    TValue() = default;
    explicit TValue(int64_t value) : Integer(value) {}
    explicit TValue(std::string value) : Text(std::move(value)) {}
  };

  bool Scalar(TValue value) {
    if (FSkip > 0) return true;
    if (FDepth == 0) return false;  // the text is not an object
    if (FDepth == 1) {
      if (FKey == "Format") FFormatOk = value.Text == "JSON 1";
      if (FKey == "FileName") FFileName = value.Text;
      if (FKey == "Processor") FProcessor = value.Text;
      if (FKey == "FileSize") FFileSize = value.Integer;
      if (FKey == "ChunkSize") FChunkSize = value.Integer;
      if (FKey == "Chunks") SetChunksInvalid();
    } else if (FDepth == 2) {
      SetChunksInvalid();  // a chunk that is not an object
    } else if (FChunkKey == "Name") {
      if (value.Text)
        FChunks.back().SetName(std::move(*value.Text));
      else
        SetChunksInvalid();
    } else if (FChunkKey == "Offset") {
      if (value.Integer)
        FChunks.back().SetOffset(*value.Integer);
      else
        SetChunksInvalid();
    }
    return true;
  }

  bool Open(bool object) {
    if (FSkip > 0) {
      ++FSkip;
      return true;
    }
    if (FDepth == 0) {
      if (!object) return false;
    } else if (FDepth == 1 && FKey == "Chunks" && !object) {
      FChunks.clear();  // a repeated "Chunks" replaces the earlier one
      FChunksOk = true;
      FInChunks = true;
    } else if (FDepth == 1) {
      if (FKey == "Chunks") SetChunksInvalid();
      if (FKey == "Format") FFormatOk = false;
      if (FKey == "FileName") FFileName = std::nullopt;
      if (FKey == "Processor") FProcessor = std::nullopt;
      if (FKey == "FileSize") FFileSize = std::nullopt;
      if (FKey == "ChunkSize") FChunkSize = std::nullopt;
      FSkip = 1;
      return true;
    } else if (FDepth == 2 && object) {
      FChunks.emplace_back();
      FChunkKey.clear();
    } else {
      if (FDepth == 2 || FChunkKey == "Name" || FChunkKey == "Offset") SetChunksInvalid();
      FSkip = 1;
      return true;
    }
    ++FDepth;
    return true;
  }

  bool Close() {
    if (FSkip > 0) {
      --FSkip;
      return true;
    }
    // The chunks are listed by rising offset; a list that is not is refused at once, so a
    // hostile text of countless empty chunks never fills the memory.
    if (FDepth == 3 && FChunks.size() >= 2 &&
        FChunks.back().Offset() <= FChunks[FChunks.size() - 2].Offset())
      return false;
    --FDepth;
    if (FDepth == 1) FInChunks = false;
    return true;
  }

  void SetChunksInvalid() {
    if (FDepth <= 1 || FInChunks) FChunksOk = false;
  }

  int FDepth = 0;  // containers open outside the skipped ones: 1 the root, 2 "Chunks", 3 a chunk
  int FSkip = 0;   // containers open inside a value that nothing reads
  std::string FKey;
  std::string FChunkKey;
  bool FInChunks = false;
  bool FFormatOk = false;
  bool FChunksOk = false;  // "Chunks" is there, an array of chunk objects
  std::optional<std::string> FFileName{std::string()};
  std::optional<int64_t> FFileSize{0};
  std::optional<int64_t> FChunkSize{0};
  std::optional<std::string> FProcessor{std::string()};
  std::vector<TZVChunk> FChunks;
};
}  // namespace

std::string TJSONInfoFileStorage::Save(const TZVInfoFile& infoFile) {
  std::string chunks;
  if (infoFile.ChunksCount() == 0) {
    chunks = "[]";
  } else {
    chunks = "[" + Indent(2);
    for (int64_t i = 0; i < infoFile.ChunksCount(); ++i) {
      const TZVChunk& chunk = infoFile.GetChunk(i);
      if (i > 0) chunks += ",";
      chunks += "{" + Indent(3) + Quote("Offset") + ": " + std::to_string(chunk.Offset()) + "," +
                Indent(3) + Quote("Name") + ": " + Quote(chunk.Name()) + Indent(2) + "}";
    }
    chunks += "]";
  }
  return "{" + Indent(1) + Quote("Chunks") + ": " + chunks + "," + Indent(1) + Quote("ChunkSize") +
         ": " + std::to_string(infoFile.ChunkSize()) + "," + Indent(1) + Quote("Format") + ": " +
         Quote("JSON 1") + "," + Indent(1) + Quote("FileSize") + ": " +
         std::to_string(infoFile.FileSize()) + "," + Indent(1) + Quote("FileName") + ": " +
         Quote(infoFile.FileName()) + "," + Indent(1) + Quote("Processor") + ": " +
         Quote(infoFile.Processor()) + Indent(0) + "}";
}

bool TJSONInfoFileStorage::TryParse(std::string_view content, TZVInfoFile& infoFile) {
  TInfoFileReader reader;
  if (!json::sax_parse(content, &reader) || !reader.Valid()) return false;
  reader.MoveInto(infoFile);
  // Older senders wrote no name, or "LZip", for the compression processor.
  if (infoFile.Processor().empty() || infoFile.Processor() == "LZip")
    infoFile.SetProcessor(LZipProcessorName);
  return true;
}

#include "transfer/uJSONInfoFileStorage.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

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

// A member that must be a string when present; empty when missing.
std::optional<std::string> StringMember(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::string();
  if (!found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A member that must be a whole number within 64 bits when present; 0 when missing.
std::optional<int64_t> IntegerMember(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return 0;
  if (found->is_number_unsigned()) {
    const auto value = found->get<uint64_t>();
    if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  if (!found->is_number_integer()) return std::nullopt;
  return found->get<int64_t>();
}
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
  const json root = json::parse(content, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  const auto format = root.find("Format");
  if (format == root.end() || !format->is_string() || format->get<std::string>() != "JSON 1")
    return false;

  const auto fileName = StringMember(root, "FileName");
  const auto fileSize = IntegerMember(root, "FileSize");
  const auto chunkSize = IntegerMember(root, "ChunkSize");
  const auto processor = StringMember(root, "Processor");
  const auto chunks = root.find("Chunks");
  if (!fileName || !fileSize || !chunkSize || !processor || chunks == root.end() ||
      !chunks->is_array())
    return false;
  infoFile.SetFileName(*fileName);
  infoFile.SetFileSize(*fileSize);
  infoFile.SetChunkSize(*chunkSize);
  infoFile.SetProcessor(*processor);

  for (const json& element : *chunks) {
    if (!element.is_object()) return false;
    const auto name = StringMember(element, "Name");
    const auto offset = IntegerMember(element, "Offset");
    if (!name || !offset) return false;
    TZVChunk& chunk = infoFile.AddChunk();
    chunk.SetName(*name);
    chunk.SetOffset(*offset);
  }

  // Older senders wrote no name, or "LZip", for the compression processor.
  if (infoFile.Processor().empty() || infoFile.Processor() == "LZip")
    infoFile.SetProcessor(LZipProcessorName);
  return true;
}

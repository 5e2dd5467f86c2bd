#pragma once
// The info file as JSON text, written in one fixed layout byte for byte and read by
// a JSON reader.

#include <string>
#include <string_view>

#include "transfer/uInfoFile.h"

class IInfoFileStorage {
 public:
  virtual ~IInfoFileStorage() = default;
  // Reads Content into InfoFile (chunks are appended); false when the text is refused,
  // and the info file is then to be discarded.
  [[nodiscard]] virtual bool TryParse(std::string_view content, TZVInfoFile& infoFile) = 0;
  [[nodiscard]] virtual std::string Save(const TZVInfoFile& infoFile) = 0;
};

// Refuses text that is not a JSON object of the format "JSON 1", whose "Chunks" is not
// an array of objects listed by rising offset, or whose members have the wrong type.
// Reads the text as a stream: memory grows with the chunks, never with a document tree.
// Any thread: it keeps no state.
class TJSONInfoFileStorage : public IInfoFileStorage {
 public:
  [[nodiscard]] bool TryParse(std::string_view content, TZVInfoFile& infoFile) override;
  [[nodiscard]] std::string Save(const TZVInfoFile& infoFile) override;
};

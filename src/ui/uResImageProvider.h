#pragma once
// Images compiled into the program, found by name without regard to case, decoded once
// and shared for the whole run.

#include <QImage>
#include <QUrl>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/uExceptions.h"
#include "core/uLogger.h"

ZV_DECLARE_EXCEPTION(EResNotFound, Exception);
ZV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

class IImageProvider {
 public:
  virtual ~IImageProvider() = default;
  // The decoded image; shared, never to be changed by the caller, alive as long as the
  // provider. Raises EResNotFound for an unknown name and EInvalidGraphic for a corrupt one.
  [[nodiscard]] virtual const QImage& GetImage(const std::string& name) = 0;
};

// Used on the window thread only: the cache has no lock.
class TResImageProvider : public IImageProvider {
 public:
  TResImageProvider();
  [[nodiscard]] const QImage& GetImage(const std::string& name) override;

 private:
  // By upper-case name; a node-based map, so an image never moves once it is cached.
  std::unordered_map<std::string, QImage> FCache;
  std::shared_ptr<ILogger> Log;
};

// The resource path of a compiled-in file: names are stored in lower case.
[[nodiscard]] QString ResourcePath(const std::string& name, const char* extension);
// The program's picture: the black hole inside the window's silhouette, for the window
// and tray icons and the dialogs' headers. Window thread; needs the ImageProvider slot.
[[nodiscard]] QImage ProgramPicture();
// The address of the built-in WAVE sound of that name, found without regard to case;
// empty when the program has none. Any thread.
[[nodiscard]] QUrl SoundResourceUrl(const std::string& name);

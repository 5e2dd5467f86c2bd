#pragma once
// Images compiled into the program, found by name without regard to case, decoded once
// and shared for the whole run.

#include <QHash>
#include <QImage>
#include <QUrl>
#include <memory>
#include <string>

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
  QHash<QString, QImage> FCache;  // by upper-case name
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

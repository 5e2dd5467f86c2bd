#pragma once
// Pictures with known pixels for the drawing tests, and an image provider that serves
// them by name in place of the compiled-in artwork.

#include <QColor>
#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "core/uFormat.h"
#include "core/uReg.h"
#include "ui/uResImageProvider.h"

// Serves the pictures it was given, by lower-case name; stored nodes never move, so the
// references it returns stay valid as the provider's must.
class TImageMapProvider : public IImageProvider {
 public:
  explicit TImageMapProvider(std::map<std::string, QImage> images) : FImages(std::move(images)) {}
  const QImage& GetImage(const std::string& name) override {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = FImages.find(key);
    if (found == FImages.end()) throw EResNotFound(Format("Resource %s not found", name));
    return found->second;
  }

 private:
  std::map<std::string, QImage> FImages;
};

// Puts a provider of the given pictures into the image provider slot while it lives.
class TProvidedImages {
 public:
  explicit TProvidedImages(std::map<std::string, QImage> images) : FPrevious(ImageProvider) {
    ImageProvider = std::make_shared<TImageMapProvider>(std::move(images));
  }
  ~TProvidedImages() { ImageProvider = FPrevious; }
  TProvidedImages(const TProvidedImages&) = delete;
  TProvidedImages& operator=(const TProvidedImages&) = delete;

 private:
  std::shared_ptr<IImageProvider> FPrevious;
};

inline QImage SolidImage(int width, int height, QColor color,
                         QImage::Format format = QImage::Format_ARGB32) {
  QImage image(width, height, format);
  image.fill(color);
  return image;
}

// Every pixel a different pseudo-random colour (and alpha, for formats with alpha),
// the same for the same seed.
inline QImage NoiseImage(int width, int height, uint32_t seed,
                         QImage::Format format = QImage::Format_RGB32) {
  std::mt19937 random(seed);
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t value = random();
      image.setPixel(x, y, format == QImage::Format_RGB32 ? value | 0xFF000000u : value);
    }
  return image.convertToFormat(format);
}

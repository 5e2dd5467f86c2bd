#include "ui/uResImageProvider.h"

#include <QFile>

#include "core/uFormat.h"

TResImageProvider::TResImageProvider() : Log(CreateLogger("TResImageProvider")) {}

const QImage& TResImageProvider::GetImage(const std::string& name) {
  const std::string key = QString::fromStdString(name).toUpper().toStdString();
  if (const auto found = FCache.find(key); found != FCache.end()) return found->second;
  QFile file(ResourcePath(name, ".png"));
  if (!file.open(QIODevice::ReadOnly)) throw EResNotFound(Format("Resource %s not found", name));
  QImage image;
  if (!image.loadFromData(file.readAll(), "PNG"))
    throw EInvalidGraphic(Format("Resource %s is not a valid PNG image", name));
  const auto stored = FCache.emplace(key, image).first;
  Log->Print("Cached new PNG image \"%s\"", name);
  return stored->second;
}

QString ResourcePath(const std::string& name, const char* extension) {
  return ":/" + QString::fromStdString(name).toLower() + extension;
}

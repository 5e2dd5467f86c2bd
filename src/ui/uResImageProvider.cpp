/*
 * Loads PNG images and WAVE sounds that are compiled into the program's resources, by name.
 * GetImage caches each image under its upper-cased name, while ResourcePath lower-cases the name
 * to build the path. So any spelling of a name reaches one file and one cached image.
 * ProgramPicture combines two cached images.
 */
#include "ui/uResImageProvider.h"

#include <QFile>
#include <QPainter>

#include "core/uFormat.h"
#include "core/uReg.h"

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

QUrl SoundResourceUrl(const std::string& name) {
  const QString path = ResourcePath(name, ".wav");
  // An empty name or a missing file gives an empty URL, so a caller can tell that there is no such
  // sound.
  if (name.empty() || !QFile::exists(path)) return {};
  return QUrl("qrc" + path);
}

QImage ProgramPicture() {
  const QImage& shape = ImageProvider->GetImage("shape");
  // The shape is given an alpha format so that SourceIn can read its coverage.
  QImage picture = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&picture);
  // SourceIn keeps the black hole's pixels only where the shape is opaque, which cuts the image to
  // the silhouette.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.drawImage(0, 0, ImageProvider->GetImage("black_hole"));
  return picture;
}

/*
 * The constructor turns a widget into a shaped, translucent window. The shape's alpha becomes both
 * the input mask, through OpaqueRegion, and the per-pixel alpha of every frame. Elements paint
 * colours into the opaque back buffer through Draw or GetCanvas. Repaint merges those colours with
 * the shape's alpha into the premultiplied background and repaints the window at once; the paint
 * filter answers that paint by copying the background. The back buffer is then reset to the
 * shape's colours, so each frame is composed between two Repaint calls.
 */
#include "ui/uOverlayForm.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <cstring>

#include "core/uUtils.h"
#include "ui/uWindowUtils.h"

// Replaces the window's own painting with the pushed frame, copied as it is (no
// blending with what was there), so the window's pixels are exactly the frame.
class TOverlayForm::TPaintFilter : public QObject {
 public:
  // The filter holds a reference to the overlay's FBackground, so each paint sees the latest
  // pushed frame without a copy.
  explicit TPaintFilter(const QImage& frame) : FFrame(frame) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    QPainter painter(static_cast<QWidget*>(watched));
    // Source mode replaces the window's pixels, alpha included, instead of blending over what the
    // previous frame left behind.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Before the first Repaint the background is null, so the window is cleared to fully
    // transparent.
    if (FFrame.isNull())
      painter.fillRect(static_cast<QWidget*>(watched)->rect(), Qt::transparent);
    else
      painter.drawImage(0, 0, FFrame);
    // Returning true keeps the widget's own paintEvent from running.
    return true;
  }

 private:
  const QImage& FFrame;
};

// Each row is scanned for runs of non-zero alpha, and every run is added as a rectangle one pixel
// high. For example, a row with alphas 0, 255, 128, 0 adds QRect(1, y, 2, 1).
QRegion OpaqueRegion(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  QRegion region;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width();) {
      if (qAlpha(line[x]) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < argb.width() && qAlpha(line[x]) != 0) ++x;
      region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

TOverlayForm::TOverlayForm(QWidget* ParentForm, const QImage& Shape)
    : FParentForm(ParentForm),
      FShape(Shape.convertToFormat(QImage::Format_ARGB32)),
      FBackBuffer(FShape.size(), QImage::Format_RGB32),
      FPaintFilter(std::make_unique<TPaintFilter>(FBackground)) {
  // The shape's colours, alpha dropped, start every frame.
  for (int y = 0; y < FShape.height(); ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(FShape.constScanLine(y));
    auto* to = reinterpret_cast<uint32_t*>(FBackBuffer.scanLine(y));
    // The alpha byte is forced to 0xFF and the RGB bytes are kept as the ARGB32 shape stores them,
    // which is not premultiplied.
    for (int x = 0; x < FShape.width(); ++x) to[x] = from[x] | 0xFF000000u;
  }
  FShapeColors = FBackBuffer;
  // detach gives FShapeColors pixel data of its own, so the per-frame copy into FBackBuffer reads
  // start colours that drawing never touched.
  FShapeColors.detach();
  FParentForm->setWindowFlags(FParentForm->windowFlags() | Qt::Tool | Qt::FramelessWindowHint |
                              Qt::NoDropShadowWindowHint);
  FParentForm->setAttribute(Qt::WA_TranslucentBackground);
  FParentForm->setAttribute(Qt::WA_NoSystemBackground);
  FParentForm->installEventFilter(FPaintFilter.get());
  KeepOutOfTaskbar(*FParentForm);
  // The mask lets the pointer pass through the shape's fully transparent pixels to the window
  // below.
  FParentForm->setMask(OpaqueRegion(FShape));
}

TOverlayForm::~TOverlayForm() {
  // The parent outlives the overlay, so the filter is removed before the filter object is freed
  // with the overlay.
  FParentForm->removeEventFilter(FPaintFilter.get());
}

void TOverlayForm::Draw(QPoint Position, const QImage& Image) {
  QPainter painter(&FBackBuffer);
  // drawImage uses the default SourceOver mode, so Image blends through its own alpha.
  painter.drawImage(Position, Image);
}

void TOverlayForm::Repaint() {
  // The background is allocated on the first Repaint and reused for as long as the shape's size
  // holds.
  if (FBackground.size() != FShape.size())
    FBackground = QImage(FShape.size(), QImage::Format_ARGB32_Premultiplied);
  const int width = FShape.width();
  for (int y = 0; y < FShape.height(); ++y) {
    const auto* alpha = reinterpret_cast<const uint32_t*>(FShape.constScanLine(y));
    const auto* color = reinterpret_cast<const uint32_t*>(FBackBuffer.constScanLine(y));
    auto* out = reinterpret_cast<uint32_t*>(FBackground.scanLine(y));
    // Alpha comes from the shape and colour from the back buffer. For example, shape alpha 0x80
    // with colour 0xFF0000 gives 0x80FF0000; PremultiplyAlpha then converts the row for the
    // premultiplied format.
    for (int x = 0; x < width; ++x) out[x] = (alpha[x] & 0xFF000000u) | (color[x] & 0x00FFFFFFu);
    PremultiplyAlpha(out, static_cast<size_t>(width));
  }
  if (FParentForm->size() != FBackground.size()) FParentForm->setFixedSize(FBackground.size());
  // repaint paints immediately, so the filter copies this frame before the back buffer is reset
  // below.
  FParentForm->repaint();
  // A plain byte copy works here because both images are RGB32 and have the shape's size.
  std::memcpy(FBackBuffer.bits(), FShapeColors.constBits(),
              static_cast<size_t>(FBackBuffer.sizeInBytes()));
}

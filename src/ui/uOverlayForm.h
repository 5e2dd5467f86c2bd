#pragma once
// The painter of a window with per-pixel transparency: layers are drawn onto a back
// buffer whose alpha is always the window's silhouette, and each finished frame is
// premultiplied and shown exactly as it is.

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <memory>

class QWidget;

// The pixels of Image that are not fully transparent.
[[nodiscard]] QRegion OpaqueRegion(const QImage& image);

// Used on the window thread only.
class TOverlayForm {
 public:
  // Makes ParentForm a frameless, translucent top-level tool window without a taskbar
  // entry (call before it is first shown) and paints it with the frames pushed by
  // Repaint from then on; the window's own painting is replaced. Shape's alpha is the
  // silhouette of every frame, its colours the start of every frame. ParentForm must
  // outlive the overlay. The pointer passes through the shape's fully transparent pixels
  // to the window below.
  TOverlayForm(QWidget* ParentForm, const QImage& Shape);
  ~TOverlayForm();
  TOverlayForm(const TOverlayForm&) = delete;
  TOverlayForm& operator=(const TOverlayForm&) = delete;

  // The colour of the frame under construction, an opaque image of the shape's size:
  // every element draws here with a QPainter of its own, ended before Repaint.
  [[nodiscard]] QImage& GetCanvas() { return FBackBuffer; }
  // Blends Image, through its own alpha, over the colours of the frame at Position.
  void Draw(QPoint Position, const QImage& Image);
  // Shows the frame: joins the colours with the shape's alpha, premultiplies them,
  // resizes the window to the frame when it differs and repaints it at once (the window
  // stays where it is). Then starts the next frame from the shape's colours.
  void Repaint();
  // The frame last pushed, premultiplied: exactly the window's pixels.
  [[nodiscard]] const QImage& Background() const { return FBackground; }

 private:
  class TPaintFilter;

  QWidget* FParentForm;
  QImage FShape;        // the silhouette, 32-bit with alpha, not premultiplied
  QImage FShapeColors;  // the shape's colours, opaque: the start of every frame
  QImage FBackBuffer;   // colours of the frame under construction, opaque
  QImage FBackground;   // the pushed frame, premultiplied
  std::unique_ptr<TPaintFilter> FPaintFilter;
};

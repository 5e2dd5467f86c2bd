/*
 * Tests for TOverlayForm, which takes a host widget and a shape image and reshapes the host into a
 * top-level overlay. Layers go onto a canvas through Draw, or test code paints on the canvas that
 * GetCanvas returns. Repaint then builds a premultiplied Background frame whose alpha comes from
 * the shape and whose colours come from the canvas, pushes that frame to the window, and leaves
 * the canvas holding the shape's colours again. OpaqueRegion turns the shape into the window's
 * mask.
 */
#include "ui/uOverlayForm.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "ImageFixtures.h"

namespace {
// The alpha of a pixel of a 32-bit frame, read as stored.
uint8_t Alpha(const QImage& image, int x, int y) {
  // In the ARGB32 formats each pixel is a native uint32 laid out as 0xAARRGGBB, so the top byte is
  // alpha on any byte order.
  return static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x] >> 24);
}
}  // namespace

TEST(OverlayForm, MakesTheWindowAFramelessTranslucentToolWindow) {
  QWidget window;
  window.setWindowFlags(Qt::WindowStaysOnTopHint);
  // The constructor changes the flags of the window it is given, so the hint set just before must
  // survive that change.
  TOverlayForm overlay(&window, SolidImage(170, 170, QColor(0, 0, 0, 128)));
  EXPECT_TRUE(window.isWindow());
  EXPECT_EQ(window.windowType(), Qt::Tool);  // no entry in the taskbar
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // kept
  EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
}

// Truncation is what this test pins down: at x=128, y=200 the green channel is 55 * 128 / 255 =
// 27.6, which must give 27, where rounding would give 28.
TEST(OverlayForm, PremultipliesEveryPixelByItsAlphaWithTruncation) {
  // Column x has alpha x; row y has the colour (y, 255 - y, x xor y).
  QImage shape(256, 256, QImage::Format_ARGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) shape.setPixel(x, y, qRgba(1, 2, 3, x));
  QWidget window;
  TOverlayForm overlay(&window, shape);
  // GetCanvas hands out a reference, so the writes below are what the next Repaint premultiplies.
  QImage& canvas = overlay.GetCanvas();
  ASSERT_EQ(canvas.size(), QSize(256, 256));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) canvas.setPixel(x, y, qRgb(y, 255 - y, x ^ y));
  overlay.Repaint();
  const QImage& frame = overlay.Background();
  ASSERT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(frame.constScanLine(y))[x];
      const int a = x;
      ASSERT_EQ(p >> 24, uint32_t(a));
      // c * a / 255, the fraction dropped.
      ASSERT_EQ((p >> 16) & 0xFF, uint32_t(y * a / 255)) << x << "," << y;
      ASSERT_EQ((p >> 8) & 0xFF, uint32_t((255 - y) * a / 255)) << x << "," << y;
      ASSERT_EQ(p & 0xFF, uint32_t((x ^ y) * a / 255)) << x << "," << y;
    }
}

TEST(OverlayForm, TheAlphaOfEveryFrameIsTheShapes) {
  const QImage shape = NoiseImage(170, 170, 5, QImage::Format_ARGB32);
  QWidget window;
  TOverlayForm overlay(&window, shape);
  for (int frameNo = 0; frameNo < 3; ++frameNo) {
    // Layers with alpha of their own, opaque ones, and painting straight on the canvas.
    overlay.Draw(QPoint(0, 0), NoiseImage(173, 170, 100 + frameNo, QImage::Format_ARGB32));
    overlay.Draw(QPoint(-20, 30), SolidImage(191, 191, QColor(255, 0, 0, 90)));
    overlay.Draw(QPoint(60, 100), SolidImage(49, 17, Qt::green));
    {
      QPainter painter(&overlay.GetCanvas());
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setBrush(QColor(0, 0, 255, 200));
      // The radius grows by one each frame, so every pass paints different colours under the same
      // shape.
      painter.drawEllipse(QPointF(85, 85), 40.5 + frameNo, 40.5);
    }
    overlay.Repaint();
    // Whatever was drawn, every pixel's alpha has to equal the shape's alpha at that pixel.
    for (int y = 0; y < 170; ++y)
      for (int x = 0; x < 170; ++x)
        ASSERT_EQ(Alpha(overlay.Background(), x, y), qAlpha(shape.pixel(x, y)))
            << frameNo << ": " << x << "," << y;
  }
}

TEST(OverlayForm, LayersBlendOverTheColoursThroughTheirOwnAlpha) {
  QWidget window;
  // The shape's white colour reaches the canvas as opaque white, and its alpha of 100 is used only
  // when the frame is built.
  TOverlayForm overlay(&window, SolidImage(20, 20, QColor(255, 255, 255, 100)));
  overlay.Draw(QPoint(5, 5), SolidImage(4, 4, QColor(255, 0, 0, 128)));
  const QColor blended = overlay.GetCanvas().pixelColor(6, 6);
  EXPECT_EQ(blended.red(), 255);
  // The red layer at alpha 128 leaves 255 * (255 - 128) / 255 = 127 of the white in the green and
  // blue channels.
  EXPECT_NEAR(blended.green(), 127, 1);
  EXPECT_NEAR(blended.blue(), 127, 1);
  EXPECT_EQ(overlay.GetCanvas().pixelColor(4, 4), QColor(Qt::white));  // outside the layer
  overlay.Repaint();
  // Premultiplying by 100 and undoing it loses precision: 127 * 100 / 255 truncates to 49, and 49
  // * 255 / 100 gives about 125, hence the tolerance of 3.
  const QColor shown = overlay.Background().pixelColor(6, 6);  // unpremultiplied by Qt
  EXPECT_EQ(shown.alpha(), 100);
  EXPECT_NEAR(shown.green(), 127, 3);
}

TEST(OverlayForm, EachFrameStartsFromTheShapesColours) {
  const QImage shape = NoiseImage(170, 170, 9, QImage::Format_ARGB32);
  QWidget window;
  TOverlayForm overlay(&window, shape);
  // The canvas is copied because the reference changes as soon as something is drawn on it.
  const QImage start = overlay.GetCanvas().copy();
  for (int y = 0; y < 170; y += 7)
    for (int x = 0; x < 170; x += 7)
      ASSERT_EQ(start.pixel(x, y), shape.pixel(x, y) | 0xFF000000u) << x << "," << y;
  // After a full black layer, Repaint has to bring the canvas back to the starting colours.
  overlay.Draw(QPoint(0, 0), SolidImage(170, 170, Qt::black));
  overlay.Repaint();
  EXPECT_EQ(overlay.GetCanvas(), start);
}

TEST(OverlayForm, TheWindowShowsExactlyThePushedFrame) {
  const QImage shape = NoiseImage(170, 170, 21, QImage::Format_ARGB32);
  QWidget window;
  // Starting at 173 wide lets the test see that the push resizes the window.
  window.resize(173, 170);
  TOverlayForm overlay(&window, shape);
  window.show();
  for (int frameNo = 0; frameNo < 2; ++frameNo) {
    overlay.Draw(QPoint(0, 0), NoiseImage(173, 170, 40 + frameNo));
    overlay.Repaint();
    // The window takes the frame's size, as it does on every push.
    EXPECT_EQ(window.size(), QSize(170, 170));
    const QImage shown =
        window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), QSize(170, 170));
    EXPECT_EQ(shown, overlay.Background()) << frameNo;
  }
}

TEST(OverlayForm, PushingToAHiddenWindowLeavesItHidden) {
  QWidget window;
  TOverlayForm overlay(&window, SolidImage(170, 170, QColor(0, 0, 0, 255)));
  overlay.Repaint();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(overlay.Background().size(), QSize(170, 170));
}

TEST(OverlayForm, ThePointerPassesThroughTheShapesFullyTransparentPixels) {
  // A 6 x 3 shape: row 0 transparent but for one faint pixel, row 1 two runs, row 2 clear.
  QImage shape(6, 3, QImage::Format_ARGB32);
  shape.fill(Qt::transparent);
  // Alpha 1 already counts as opaque; only alpha 0 lets the pointer through.
  shape.setPixel(5, 0, qRgba(0, 0, 0, 1));
  for (int x : {0, 1, 3, 4}) shape.setPixel(x, 1, qRgba(9, 9, 9, 255));
  // Row 1 has gaps at x = 2 and x = 5, which split it into two runs, and row 2 adds nothing.
  const QRegion expected = QRegion(5, 0, 1, 1) + QRegion(0, 1, 2, 1) + QRegion(3, 1, 2, 1);
  EXPECT_EQ(OpaqueRegion(shape), expected);
  QWidget window;
  TOverlayForm overlay(&window, shape);
  // The constructor puts the same region on the window as its mask.
  EXPECT_EQ(window.mask(), expected);
  EXPECT_TRUE(OpaqueRegion(SolidImage(4, 4, QColor(0, 0, 0, 0))).isEmpty());
  EXPECT_EQ(OpaqueRegion(SolidImage(4, 4, QColor(0, 0, 0, 255))), QRegion(0, 0, 4, 4));
}

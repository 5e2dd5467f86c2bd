/*
 * Draws the black hole's moving parts onto a QImage that the owner supplies. LineIntersection
 * serves the iris geometry. TBlades steps an angle and paints twelve blades over a copy of a
 * background. THorizontalProgressBar builds a frame and a fill from six provider pictures, and
 * TInfoText centres one line of text. Each Draw opens its own QPainter on Parent and closes it on
 * return. The owner can therefore call them one after another on the same canvas, and each later
 * draw covers the earlier ones.
 */
#include "ui/uGuiElements.h"

#include <QPainter>
#include <QPolygonF>
#include <array>
#include <cmath>
#include <numbers>

#include "core/uReg.h"
#include "ui/uResImageProvider.h"

namespace {
// Nearest whole number, halves to even (the current rounding mode is to nearest).
int32_t RoundEven(double value) {
  // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(value));
}
}  // namespace

void LineIntersection(TPoint A, TPoint B, TPoint C, TPoint D, TPoint& Out) {
  const double d1x = B.X - A.X, d1y = B.Y - A.Y;
  const double d2x = D.X - C.X, d2y = D.Y - C.Y;
  // den is the cross product of the two directions; near zero, the lines are parallel, or one of
  // them is a single point, and Out keeps its old value.
  const double den = d1x * d2y - d1y * d2x;
  if (std::abs(den) <= 1e-8) return;
  // t places the crossing along A→B. Example: A(0,0), B(2,0), C(1,-1), D(1,1) give den = 2·2 − 0·0
  // = 4 and t = (0·1 − (−1)·2)/4 = 0.5, so Out = (1, 0).
  const double t = (d2x * (A.Y - C.Y) - (A.X - C.X) * d2y) / den;
  Out = {RoundEven(A.X + t * d1x), RoundEven(A.Y + t * d1y)};
}

TBlades::TBlades(QImage& Parent, int X, int Y, int Width, int Height, double Step)
    : Parent(Parent), Box{X, Y, X + Width, Y + Height}, Step(Step) {}

void TBlades::MakeStep() {
  if (State == bsClosing) {
    // The test is a threshold rather than exactly zero. Angle may first drop up to one Step below
    // zero; the next call then sets it to exactly 0 and sets bsClosed.
    if (Angle <= 0.001) {
      State = bsClosed;
      Angle = 0;
    } else {
      Angle -= Step;
    }
  }
  // Opening overshoots in the same way: Angle can pass pi/2 by less than one Step, and the
  // following call sets it to pi/2 and sets bsOpened.
  if (State == bsOpening) {
    if (Angle < std::numbers::pi / 2) {
      Angle += Step;
    } else {
      State = bsOpened;
      Angle = std::numbers::pi / 2;
    }
  }
}

void TBlades::Draw(const QImage& Background) {
  constexpr int blades = 12;
  // The conversion makes a private 32-bit RGB copy to paint on, so Background itself is never
  // changed.
  QImage copy = Background.convertToFormat(QImage::Format_RGB32);
  {
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = Box.Right - Box.Left;
    // width / 1.9 is slightly more than half the width: for a 170-pixel box the radius is about
    // 89.5, against a half-width of 85.
    const double radius = width / 1.9;
    const double cx = Box.Left + width / 2;
    const double cy = Box.Top + (Box.Bottom - Box.Top) / 2.0;
    const double cosA = std::cos(Angle), sinA = std::sin(Angle);
    std::array<TPoint, blades> edge, tip;
    for (int k = 0; k < blades; ++k) {
      // phi steps by 30 degrees (pi/6), from 30 up to 360 degrees, giving one edge point per blade
      // around the circle.
      const double phi = (k + 1) * std::numbers::pi / 6;
      const TPoint e{RoundEven(std::sin(phi) * radius), RoundEven(std::cos(phi) * radius)};
      edge[k] = e;
      // tip = e − 2·rot(e, Angle). At Angle 0 it is −e, so the blade's line passes through the
      // centre and the iris is shut. At pi/2 the line runs along the tangent at e, which leaves
      // the inner circle clear.
      tip[k] = {RoundEven(-2.0 * e.X * cosA + 2.0 * e.Y * sinA + e.X),
                RoundEven(-2.0 * e.X * sinA - 2.0 * e.Y * cosA + e.Y)};
    }
    for (int k = 0; k < blades; ++k) {
      const int n = (k + 1) % blades;  // the last blade meets the first one's new tip
      // Each tip is replaced by the crossing of its blade's line with the next blade's line, so
      // neighbouring blades meet at a shared corner; for parallel lines the tip stays as computed.
      LineIntersection(edge[k], tip[k], edge[n], tip[n], tip[k]);
    }
    const QPen outline(QColor(100, 100, 100, 100), 1);
    for (int k = 0; k < blades; ++k) {
      const int n = (k + 1) % blades;
      const TPoint e = edge[k], en = edge[n], t = tip[k];
      // Each blade is a quadrilateral made of its tip, its edge point, the far corner e + en well
      // outside the circle, and the next edge point. All offsets are taken from the centre (cx,
      // cy).
      const QPolygonF blade({QPointF(t.X + cx, t.Y + cy), QPointF(e.X + cx, e.Y + cy),
                             QPointF(e.X + en.X + cx, e.Y + en.Y + cy),
                             QPointF(en.X + cx, en.Y + cy)});
      // Each blade is filled without a pen and then outlined without a brush, so the faint,
      // half-transparent line shows where blades overlap.
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::black);
      painter.drawPolygon(blade);
      painter.setPen(outline);
      painter.setBrush(Qt::NoBrush);
      painter.drawPolygon(blade);
    }
  }
  // The block's painter has ended, so copy is finished before it is used as a source; the
  // temporary painter on Parent lives only for this statement.
  QPainter(&Parent).drawImage(QPoint(Box.Left, Box.Top), copy);
}

namespace {
QImage ProviderImage(const char* name) {
  return ImageProvider->GetImage(name);
}
}  // namespace

THorizontalProgressBar::THorizontalProgressBar(QImage& Parent, int X, int Y, int Width)
    : BorderLeft(ProviderImage("border_left")),
      BorderMiddle(ProviderImage("border_middle")),
      BorderRight(ProviderImage("border_right")),
      ProgrLeft(ProviderImage("progr_left")),
      ProgrMiddle(ProviderImage("progr_middle")),
      ProgrRight(ProviderImage("progr_right")),
      Parent(Parent),
      X(X),
      Y(Y),
      Width(Width) {}

int THorizontalProgressBar::FilledLength(uint8_t Percent) const {
  // inset centres the fill vertically inside the frame: a 20-pixel frame and a 10-pixel fill give
  // 5, and the same value is used as the left indent.
  const int inset = (BorderMiddle.height() - ProgrMiddle.height()) / 2;
  // Example: Width 140, inset 5 and 6-pixel caps give room = 118, so 50% fills RoundEven(59.0) =
  // 59 pixels.
  const int room = Width - 2 * inset - ProgrLeft.width() - ProgrRight.width();
  // Never beyond the frame, even for a percentage above 100.
  return RoundEven(room / 100.0 * std::min<int>(Percent, 100));
}

void THorizontalProgressBar::Draw(uint8_t Percent) {
  QPainter painter(&Parent);
  painter.drawImage(X, Y, BorderLeft);
  // The frame's middle picture is stretched between the two caps, so the frame fits any Width.
  const int middleLeft = X + BorderLeft.width(), middleRight = X + Width - BorderRight.width();
  painter.drawImage(QRect(middleLeft, Y, middleRight - middleLeft, BorderMiddle.height()),
                    BorderMiddle);
  painter.drawImage(middleRight, Y, BorderRight);

  const int inset = (BorderMiddle.height() - ProgrMiddle.height()) / 2;
  const int filled = FilledLength(Percent);
  const int fillLeft = X + inset + ProgrLeft.width();
  painter.drawImage(X + inset, Y + inset, ProgrLeft);
  // When the fill is zero or negative, no middle is drawn and the right cap sits right against the
  // left one.
  if (filled > 0)
    painter.drawImage(QRect(fillLeft, Y + inset, filled, ProgrMiddle.height()), ProgrMiddle);
  painter.drawImage(fillLeft + filled, Y + inset, ProgrRight);
}

TInfoText::TInfoText(QImage& Parent, int X, int Y, int Width)
    : Parent(Parent), X(X), Y(Y), Width(Width) {}

void TInfoText::Draw(const QString& Text) {
  QPainter painter(&Parent);
  painter.setFont(Font);
  painter.setPen(FontColor);
  const QFontMetrics metrics = painter.fontMetrics();
  const int textWidth = metrics.horizontalAdvance(Text);
  const int x = X + (Width - textWidth) / 2;  // toward zero: wide text starts left of X
  // drawText takes the baseline, so adding the ascent puts the top of the text at Y.
  painter.drawText(x, Y + metrics.ascent(), Text);
}

#pragma once
// The pieces drawn onto the black hole's frame: the twelve-blade iris, the progress bar
// and the text lines of the progress display. Each draws onto the frame's canvas (the
// overlay's back buffer) with a painter of its own. Used on the window thread only.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>

#include "core/uUtils.h"

// Intersection of the line through A and B with the line through C and D, rounded to
// whole pixels (halves to even); Out stays unchanged when the lines are parallel.
void LineIntersection(TPoint A, TPoint B, TPoint C, TPoint D, TPoint& Out);

enum TBladesState : uint8_t { bsClosed, bsClosing, bsOpened, bsOpening };

// The iris: twelve black blades that cover the disc at Angle 0 and leave the circle of
// radius (box width / 1.9) open at Angle pi/2.
class TBlades {
 public:
  // The iris of the box (X, Y, X + Width, Y + Height), closed. Parent must outlive it.
  TBlades(QImage& Parent, int X, int Y, int Width, int Height, double Step);

  // Moves Angle one Step in the direction that State asks for; at an end, sets the
  // end's state and exact angle instead. Closed and opened states stay as they are.
  void MakeStep();
  // Paints the iris over a copy of Background and draws the copy onto Parent at the
  // box's top left corner. Background is left as it is.
  void Draw(const QImage& Background);

  QImage& Parent;
  TRect Box;
  double Angle = 0;  // radians: 0 closed, pi/2 open
  double Step;       // radians per MakeStep
  TBladesState State = bsClosed;
};

// The progress bar: a frame of three pictures and, inside it, a fill of three pictures
// whose end cap moves right as the percentage grows.
class THorizontalProgressBar {
 public:
  // Fetches its six pictures from the image provider (raising its error for a missing
  // one). Parent must outlive the bar.
  THorizontalProgressBar(QImage& Parent, int X, int Y, int Width);
  // Draws the bar filled to Percent (0...100).
  void Draw(uint8_t Percent);
  // Pixels filled at Percent: the room between the caps times Percent / 100, rounded.
  [[nodiscard]] int FilledLength(uint8_t Percent) const;

  // Shared copies of the provider's pictures.
  QImage BorderLeft, BorderMiddle, BorderRight;
  QImage ProgrLeft, ProgrMiddle, ProgrRight;
  QImage& Parent;
  int X, Y, Width;
};

// One line of text centred over Width pixels from X, its top at Y, drawn without a
// background.
class TInfoText {
 public:
  // Parent must outlive the text.
  TInfoText(QImage& Parent, int X, int Y, int Width);
  void Draw(const QString& Text);

  QImage& Parent;
  int X, Y, Width;
  QFont Font;  // face, size and style, set by the owner
  QColor FontColor = Qt::black;
};

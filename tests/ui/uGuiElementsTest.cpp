#include "ui/uGuiElements.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <numbers>

#include "ImageFixtures.h"

namespace {
constexpr double Pi = std::numbers::pi;
constexpr double FiveDegrees = 0.08726646259971647;

// The main window's iris: the box of the 173 x 170 black hole on a 170 x 170 frame.
struct TIris {
  QImage Parent = SolidImage(170, 170, Qt::blue, QImage::Format_RGB32);
  TBlades Blades{Parent, 0, 0, 173, 170, FiveDegrees};
  static constexpr double CentreX = 86.5, CentreY = 85, Radius = 173 / 1.9;

  // The frame after drawing the iris at Angle over a red black hole.
  const QImage& DrawAt(double angle) {
    Blades.Angle = angle;
    Blades.Draw(SolidImage(173, 170, Qt::red, QImage::Format_RGB32));
    return Parent;
  }
  // Distance of the pixel's middle from the iris's centre.
  static double Distance(int x, int y) { return std::hypot(x + 0.5 - CentreX, y + 0.5 - CentreY); }
};

// Pixels inside the iris's circle where the black hole shows untouched.
int UncoveredPixels(const QImage& frame) {
  int count = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      count += TIris::Distance(x, y) < TIris::Radius && frame.pixel(x, y) == 0xFFFF0000u;
  return count;
}
}  // namespace

struct TIntersectionCase {
  TPoint A, B, C, D;
  TPoint Expected;
};

TEST(LineIntersection, MeetsAtTheRoundedCrossing) {
  const TIntersectionCase cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 5}},      // diagonals of a square
      {{0, 0}, {4, 0}, {7, 5}, {7, 9}, {7, 0}},          // crossing beyond both segments
      {{0, 0}, {2, 1}, {5, -10}, {5, 10}, {5, 2}},       // (5, 2.5): halves to even
      {{0, 0}, {2, 1}, {7, -10}, {7, 10}, {7, 4}},       // (7, 3.5): halves to even
      {{0, 0}, {3, 1}, {1, 0}, {1, 5}, {1, 0}},          // (1, 0.33)
      {{-5, -5}, {-1, -1}, {-4, 0}, {0, -4}, {-2, -2}},  // negative coordinates
  };
  for (const auto& c : cases) {
    TPoint out{99, 99};
    LineIntersection(c.A, c.B, c.C, c.D, out);
    EXPECT_EQ(out.X, c.Expected.X) << c.Expected.X << "," << c.Expected.Y;
    EXPECT_EQ(out.Y, c.Expected.Y) << c.Expected.X << "," << c.Expected.Y;
  }
}

TEST(LineIntersection, ParallelLinesLeaveTheOutputAlone) {
  const TIntersectionCase cases[] = {
      {{0, 0}, {4, 2}, {0, 1}, {8, 5}, {}},   // parallel
      {{0, 0}, {4, 2}, {8, 4}, {12, 6}, {}},  // the same line
      {{3, 3}, {3, 3}, {0, 0}, {1, 5}, {}},   // no direction at all
  };
  for (const auto& c : cases) {
    TPoint out{-7, 13};
    LineIntersection(c.A, c.B, c.C, c.D, out);
    EXPECT_EQ(out.X, -7);
    EXPECT_EQ(out.Y, 13);
  }
}

struct TStepCase {
  TBladesState State;
  double Angle;
  TBladesState ExpectedState;
  double ExpectedAngle;
};

TEST(Blades, MakeStepFromEachState) {
  const TStepCase cases[] = {
      {bsClosed, 0, bsClosed, 0},
      {bsClosed, 0.5, bsClosed, 0.5},  // a resting iris does not move
      {bsOpened, Pi / 2, bsOpened, Pi / 2},
      {bsOpened, 0.5, bsOpened, 0.5},
      {bsOpening, 0, bsOpening, FiveDegrees},
      {bsOpening, 1.0, bsOpening, 1.0 + FiveDegrees},
      {bsOpening, Pi / 2 - 0.01, bsOpening, Pi / 2 - 0.01 + FiveDegrees},  // may pass the end
      {bsOpening, Pi / 2, bsOpened, Pi / 2},
      {bsOpening, Pi / 2 + 0.05, bsOpened, Pi / 2},  // set back to the end exactly
      {bsClosing, Pi / 2, bsClosing, Pi / 2 - FiveDegrees},
      {bsClosing, 0.01, bsClosing, 0.01 - FiveDegrees},  // may pass the end
      {bsClosing, 0.001, bsClosed, 0},
      {bsClosing, -0.05, bsClosed, 0},
  };
  for (const auto& c : cases) {
    QImage parent(1, 1, QImage::Format_RGB32);
    TBlades blades(parent, 0, 0, 173, 170, FiveDegrees);
    blades.State = c.State;
    blades.Angle = c.Angle;
    blades.MakeStep();
    EXPECT_EQ(blades.State, c.ExpectedState) << int(c.State) << " " << c.Angle;
    EXPECT_DOUBLE_EQ(blades.Angle, c.ExpectedAngle) << int(c.State) << " " << c.Angle;
  }
}

TEST(Blades, OpensAndClosesInEighteenTicksOrSo) {
  QImage parent(1, 1, QImage::Format_RGB32);
  TBlades blades(parent, 0, 0, 173, 170, FiveDegrees);
  EXPECT_EQ(blades.State, bsClosed);
  EXPECT_EQ(blades.Angle, 0);
  int ticks = 0;
  // The main window asks for the direction on every tick.
  while (blades.State != bsOpened && ticks < 100) {
    blades.State = bsOpening;
    blades.MakeStep();
    ++ticks;
  }
  EXPECT_EQ(blades.Angle, Pi / 2);
  EXPECT_GE(ticks, 18);
  EXPECT_LE(ticks, 20);
  ticks = 0;
  while (blades.State != bsClosed && ticks < 100) {
    blades.State = bsClosing;
    blades.MakeStep();
    ++ticks;
  }
  EXPECT_EQ(blades.Angle, 0);
  EXPECT_GE(ticks, 18);
  EXPECT_LE(ticks, 20);
}

TEST(Blades, AClosedIrisIsBlackOverTheWholeDisc) {
  TIris iris;
  const QImage& frame = iris.DrawAt(0);
  int inside = 0, black = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      if (TIris::Distance(x, y) >= TIris::Radius) continue;
      const QColor c = frame.pixelColor(x, y);
      ++inside;
      black += c.red() == 0 && c.green() == 0 && c.blue() == 0;
      // Where two blades meet, their grey outlines lighten the black a little, and the
      // smoothed edges let at most an eighth of the red beneath through.
      ASSERT_LE(c.green(), 90) << x << "," << y;
      ASSERT_LE(c.red() - c.green(), 32) << x << "," << y;
    }
  EXPECT_GT(black, inside * 90 / 100);
}

TEST(Blades, AnOpenIrisLeavesTheCircleOfItsRadiusUncovered) {
  TIris iris;
  const QImage& frame = iris.DrawAt(Pi / 2);
  // The edge points are whole pixels and the blades' edges are smoothed, so a blade may
  // reach a pixel and a half into the circle.
  int covered = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const double distance = TIris::Distance(x, y);
      if (distance < TIris::Radius - 1.5)
        ASSERT_EQ(frame.pixel(x, y), 0xFFFF0000u) << x << "," << y;
      else
        covered += frame.pixel(x, y) == 0xFF000000u;
    }
  EXPECT_GT(covered, 2000);  // the blades lie around the circle
}

TEST(Blades, TheOpeningGrowsWithTheAngle) {
  TIris iris;
  int previous = UncoveredPixels(iris.DrawAt(0));
  EXPECT_EQ(previous, 0);
  for (double angle = FiveDegrees; angle < Pi / 2; angle += 2 * FiveDegrees) {
    const int uncovered = UncoveredPixels(iris.DrawAt(angle));
    EXPECT_GT(uncovered, previous) << angle;
    previous = uncovered;
  }
  const double area = Pi * TIris::Radius * TIris::Radius;
  EXPECT_GT(UncoveredPixels(iris.DrawAt(Pi / 2)), area * 0.95);
}

TEST(Blades, DrawLeavesTheBackgroundAloneAndPutsTheCopyAtTheBoxCorner) {
  QImage parent = SolidImage(170, 170, Qt::blue, QImage::Format_RGB32);
  TBlades blades(parent, 0, 0, 173, 170, FiveDegrees);
  blades.Angle = Pi / 2;
  const QImage background = NoiseImage(173, 170, 3);
  const QImage before = background.copy();
  blades.Draw(background);
  EXPECT_EQ(background, before);
  // Inside the open iris the frame is the background, clipped to the frame's width.
  for (const auto& [x, y] : {std::pair{85, 85}, std::pair{60, 40}, std::pair{120, 130}})
    EXPECT_EQ(parent.pixel(x, y), background.pixel(x, y)) << x << "," << y;
}

namespace {
// Each piece of the bar in its own colour, at the sizes of the artwork.
std::map<std::string, QImage> ProgressImages() {
  return {{"border_left", SolidImage(8, 14, QColor(10, 10, 10))},
          {"border_middle", SolidImage(2, 14, QColor(20, 20, 20), QImage::Format_RGB32)},
          {"border_right", SolidImage(7, 14, QColor(30, 30, 30))},
          {"progr_left", SolidImage(5, 9, Qt::red)},
          {"progr_middle", SolidImage(1, 9, Qt::green)},
          {"progr_right", SolidImage(5, 9, Qt::blue)}};
}

// The colours along one row of the frame from X, as a string of letters.
std::string Row(const QImage& frame, int y, int from, int to) {
  std::string row;
  for (int x = from; x < to; ++x) {
    const QRgb p = frame.pixel(x, y) & 0xFFFFFF;
    row += p == 0xFF0000   ? 'L'
           : p == 0x00FF00 ? 'M'
           : p == 0x0000FF ? 'R'
           : p == 0x0A0A0A ? 'a'
           : p == 0x141414 ? 'b'
           : p == 0x1E1E1E ? 'c'
                           : '.';
  }
  return row;
}
}  // namespace

struct TProgressCase {
  int Percent;
  int Filled;
};

TEST(HorizontalProgressBar, FillsItsRoomByThePercentage) {
  TProvidedImages images(ProgressImages());
  // The main window's bar: room = 140 - 2 * 2 - 5 - 5 = 126 pixels.
  const TProgressCase cases[] = {{0, 0},   {1, 1},    {25, 32},   {50, 63},
                                 {75, 94}, {99, 125}, {100, 126}, {200, 126}};
  for (const auto& c : cases) {
    QImage frame = SolidImage(170, 170, Qt::white, QImage::Format_RGB32);
    THorizontalProgressBar bar(frame, 15, 80, 140);
    EXPECT_EQ(bar.FilledLength(static_cast<uint8_t>(c.Percent)), c.Filled) << c.Percent;
    bar.Draw(static_cast<uint8_t>(c.Percent));
    // The fill's row from two pixels left of the bar: nothing, the frame's inset of 2,
    // the left cap, the middle, the right cap, the frame's rest (its middle ends at 147,
    // its right end at 154), nothing.
    std::string expected = ".." + std::string(2, 'a') + std::string(5, 'L') +
                           std::string(c.Filled, 'M') + std::string(5, 'R');
    for (int x = 27 + c.Filled; x <= 154; ++x) expected += x <= 147 ? 'b' : 'c';
    EXPECT_EQ(Row(frame, 80 + 2 + 4, 13, 157), expected + "..") << c.Percent;
  }
}

TEST(HorizontalProgressBar, DrawsItsFrameAroundTheFill) {
  TProvidedImages images(ProgressImages());
  QImage frame = SolidImage(170, 170, Qt::white, QImage::Format_RGB32);
  THorizontalProgressBar bar(frame, 15, 80, 140);
  bar.Draw(0);
  // The top row is all frame: left end 8, stretched middle 125, right end 7.
  EXPECT_EQ(Row(frame, 80, 14, 156),
            "." + std::string(8, 'a') + std::string(125, 'b') + std::string(7, 'c') + ".");
  EXPECT_EQ(Row(frame, 93, 15, 155),
            std::string(8, 'a') + std::string(125, 'b') + std::string(7, 'c'));
  EXPECT_EQ(Row(frame, 79, 15, 155), std::string(140, '.'));
  EXPECT_EQ(Row(frame, 94, 15, 155), std::string(140, '.'));
  // At 0 % the caps touch: no middle between them.
  EXPECT_EQ(Row(frame, 82, 15, 33),
            "aa" + std::string(5, 'L') + std::string(5, 'R') + std::string(6, 'b'));
  EXPECT_EQ(Row(frame, 81, 15, 155),
            std::string(8, 'a') + std::string(125, 'b') + std::string(7, 'c'));
}

TEST(HorizontalProgressBar, AMissingPictureRaisesTheProvidersError) {
  auto images = ProgressImages();
  images.erase("progr_right");
  TProvidedImages provided(images);
  QImage frame(170, 170, QImage::Format_RGB32);
  EXPECT_THROW(THorizontalProgressBar(frame, 15, 80, 140), EResNotFound);
}

namespace {
// The leftmost and rightmost columns in which the frame differs from black.
std::pair<int, int> InkColumns(const QImage& frame) {
  int left = frame.width(), right = -1;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if ((frame.pixel(x, y) & 0xFFFFFF) != 0) left = std::min(left, x), right = std::max(right, x);
  return {left, right};
}

QFont TextFont() {
  QFont font;
  font.setPixelSize(10);
  font.setBold(true);
  return font;
}
}  // namespace

TEST(InfoText, CentresTheLineOverItsWidth) {
  for (const QString text : {"UP @ 1.5 MB/s", "Down @ 12 KB/s", "00:01:05", "W"}) {
    QImage frame = SolidImage(170, 170, Qt::black, QImage::Format_RGB32);
    TInfoText info(frame, 15, 52, 140);
    info.Font = TextFont();
    info.FontColor = Qt::white;
    info.Draw(text);
    const auto [left, right] = InkColumns(frame);
    ASSERT_LE(left, right) << text.toStdString();
    // Side bearings keep the ink a pixel or two inside the advance width.
    EXPECT_NEAR((left + right + 1) / 2.0, 15 + 140 / 2.0, 2.5) << text.toStdString();
  }
}

TEST(InfoText, DrawsFromTheTopWithoutABackground) {
  QImage frame = NoiseImage(170, 170, 11);
  const QImage before = frame.copy();
  TInfoText info(frame, 15, 52, 140);
  info.Font = TextFont();
  info.FontColor = QColor(0xC0, 0xC0, 0xC0);
  info.Draw("Down @ 12 KB/s");
  int changed = 0;
  for (int y = 0; y < 170; ++y)
    for (int x = 0; x < 170; ++x)
      if (frame.pixel(x, y) != before.pixel(x, y)) {
        ++changed;
        // Only the text's own cell changes: its top is Y, its height the font's.
        ASSERT_GE(y, 52);
        ASSERT_LT(y, 52 + QFontMetrics(info.Font, &frame).height());
      }
  EXPECT_GT(changed, 20);
}

TEST(InfoText, AWiderLineStartsLeftOfItsBox) {
  QImage frame = SolidImage(400, 40, Qt::black, QImage::Format_RGB32);
  TInfoText info(frame, 150, 10, 20);
  info.Font = TextFont();
  info.FontColor = Qt::white;
  const QString text = "A line far wider than its twenty pixels";
  const int advance = QFontMetrics(info.Font, &frame).horizontalAdvance(text);
  ASSERT_GT(advance, 21);
  info.Draw(text);
  const auto [left, right] = InkColumns(frame);
  // Division toward zero: the overhang is split with the odd pixel on the right.
  const int start = 150 + (20 - advance) / 2;
  EXPECT_NEAR(left, start, 2);
  EXPECT_NEAR(right, start + advance, 3);
  EXPECT_LT(left, 150);
}

#include "ui/uBlackHole.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <tuple>

#include "ImageFixtures.h"

namespace {
constexpr int SourceWidth = 173, SourceHeight = 170;

// Frame k computed in double precision, read off the rule for turning the picture:
// for each target pixel the source point turned by -10k degrees about the centre,
// sampled from its four neighbours with the weights and folding of the rule.
struct TReference {
  double sx = 0, sy = 0;       // where the pixel was sampled
  double sums[3] = {0, 0, 0};  // red, green, blue before rounding
};

int Fold(int base, int size) {
  if (base < 0) return (size - 1) - (-base) % size;
  if (base > size - 1) return base % size;
  return base;
}

TReference ReferencePixel(const QImage& source, int k, int x, int y) {
  const int w = source.width(), h = source.height();
  const double angle = -10.0 * k / 180.0 * M_PI;
  const double centreX = w / 2.0, centreY = h / 2.0;
  TReference result;
  result.sx = centreX + (x - centreX) * std::cos(angle) - (y - centreY) * std::sin(angle);
  result.sy = centreY + (x - centreX) * std::sin(angle) + (y - centreY) * std::cos(angle);
  const int baseX = static_cast<int>(std::trunc(result.sx));
  const int baseY = static_cast<int>(std::trunc(result.sy));
  // Weight of the base sample and of the one after it.
  const auto weights = [](double s, int base) {
    return s >= 0 ? std::pair{1 - (s - base), s - base} : std::pair{base - s, 1 - (base - s)};
  };
  const auto [wx0, wx1] = weights(result.sx, baseX);
  const auto [wy0, wy1] = weights(result.sy, baseY);
  const int x0 = Fold(baseX, w), y0 = Fold(baseY, h);
  const int x1 = (x0 + 1) % w, y1 = (y0 + 1) % h;
  double* sum = result.sums;
  const auto add = [&](int px, int py, double weight) {
    const QColor c = source.pixelColor(px, py);
    sum[0] += c.red() * weight;
    sum[1] += c.green() * weight;
    sum[2] += c.blue() * weight;
  };
  add(x0, y0, wx0 * wy0);
  add(x1, y0, wx1 * wy0);
  add(x0, y1, wx0 * wy1);
  add(x1, y1, wx1 * wy1);
  return result;
}

// The byte of a channel sum, halves to even; a sum within a hair of a half may round
// either way in single precision.
bool ChannelMatches(int actual, double sum) {
  if (std::abs(sum - std::floor(sum) - 0.5) < 0.01)
    return actual == static_cast<int>(std::floor(sum)) ||
           actual == static_cast<int>(std::ceil(sum));
  return actual == static_cast<int>(std::nearbyint(sum));
}

// Left of zero the weights and the fold jump at every whole coordinate, so single and
// double precision may land on different sides there.
bool NearJump(double s) {
  return s < 0.001 && std::abs(s - std::round(s)) < 0.001;
}

QImage Source() {
  return NoiseImage(SourceWidth, SourceHeight, 7);
}
}  // namespace

class RotateFrameTest : public testing::TestWithParam<int> {};

TEST_P(RotateFrameTest, MatchesTheRuleComputedInDoublePrecision) {
  const int k = GetParam();
  const QImage source = Source();
  const QImage frame = RotateFrame(source, k);
  ASSERT_EQ(frame.size(), source.size());
  int compared = 0;
  for (int y = 0; y < SourceHeight; ++y)
    for (int x = 0; x < SourceWidth; ++x) {
      const TReference expected = ReferencePixel(source, k, x, y);
      if (NearJump(expected.sx) || NearJump(expected.sy)) continue;
      const QColor actual = frame.pixelColor(x, y);
      ASSERT_EQ(actual.alpha(), 255);
      const int channels[3] = {actual.red(), actual.green(), actual.blue()};
      for (int c = 0; c < 3; ++c)
        ASSERT_TRUE(ChannelMatches(channels[c], expected.sums[c]))
            << "frame " << k << " at " << x << "," << y << ": " << channels[c] << " for "
            << expected.sums[c];
      ++compared;
    }
  EXPECT_GT(compared, SourceWidth * SourceHeight * 95 / 100);
}

INSTANTIATE_TEST_SUITE_P(Frames, RotateFrameTest, testing::Values(1, 2, 5, 9, 13, 18, 27, 35, 36));

TEST(RotateFrame, TurnsClockwiseOnScreen) {
  // A bright spot 39.5 pixels right of the centre (86.5, 85) is as far below it after a
  // quarter turn (frame 9), and a little further round after frame 1.
  QImage source = SolidImage(SourceWidth, SourceHeight, Qt::black, QImage::Format_RGB32);
  source.setPixelColor(126, 85, Qt::white);
  const auto centroid = [](const QImage& frame) {
    double x = 0, y = 0, total = 0;
    for (int py = 0; py < frame.height(); ++py)
      for (int px = 0; px < frame.width(); ++px) {
        const int v = frame.pixelColor(px, py).red();
        x += px * v, y += py * v, total += v;
      }
    return std::tuple{x / total, y / total, total};
  };
  const auto [x9, y9, total9] = centroid(RotateFrame(source, 9));
  EXPECT_NEAR(x9, 86.5, 0.1);
  EXPECT_NEAR(y9, 85 + 39.5, 0.1);
  EXPECT_NEAR(total9, 255, 4);
  const auto [x1, y1, total1] = centroid(RotateFrame(source, 1));
  EXPECT_NEAR(x1, 86.5 + 39.5 * std::cos(10 * M_PI / 180), 0.5);
  EXPECT_NEAR(y1, 85 + 39.5 * std::sin(10 * M_PI / 180), 0.5);
}

TEST(RotateFrame, WrapsSamplesBeyondTheEdges) {
  // Frame 18 turns by half a circle: (x, y) shows the source at (173 - x, 170 - y), and
  // column 173 and row 170, one past the last, are column 0 and row 0.
  const QImage source = Source();
  const QImage frame = RotateFrame(source, 18);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, 50}, std::pair{40, 0}, std::pair{1, 1},
                             std::pair{100, 60}, std::pair{172, 169}}) {
    const QColor expected = source.pixelColor((173 - x) % 173, (170 - y) % 170);
    EXPECT_EQ(frame.pixelColor(x, y), expected) << x << "," << y;
  }
}

TEST(BlackHole, NextBitmapReturnsTheSourceUntilAFrameExists) {
  const QImage source = Source();
  TBlackHole blackHole(source, TBlackHole::TStart::Suspended);
  for (int i = 0; i < 3; ++i) {
    const QImage& bitmap = blackHole.NextBitmap();
    EXPECT_EQ(&bitmap, &blackHole.Rotator().Source());
    EXPECT_EQ(bitmap, source);
    EXPECT_EQ(blackHole.CurrentSlide(), 0);
  }
}

TEST(BlackHole, NextBitmapWithOneFrameReturnsItEveryTime) {
  TBlackHole blackHole(Source(), TBlackHole::TStart::Suspended);
  ASSERT_TRUE(blackHole.Rotator().ComputeNextFrame());
  for (int i = 0; i < 3; ++i) {
    const QImage& bitmap = blackHole.NextBitmap();
    EXPECT_EQ(&bitmap, &blackHole.Rotator().Frame(0));
    EXPECT_EQ(bitmap, RotateFrame(Source(), 1));
  }
}

TEST(BlackHole, NextBitmapCyclesOverTheFramesPresent) {
  TBlackHole blackHole(Source(), TBlackHole::TStart::Suspended);
  TBlackHoleRotator& rotator = blackHole.Rotator();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rotator.ComputeNextFrame());
  // The first call moves on from frame 0 to frame 1.
  for (const int expected : {1, 2, 0, 1, 2, 0}) {
    EXPECT_EQ(&blackHole.NextBitmap(), &rotator.Frame(expected));
    EXPECT_EQ(blackHole.CurrentSlide(), expected);
  }
  // A frame added while cycling joins the cycle.
  ASSERT_TRUE(rotator.ComputeNextFrame());
  for (const int expected : {1, 2, 3, 0})
    EXPECT_EQ(&blackHole.NextBitmap(), &rotator.Frame(expected));
}

TEST(BlackHole, TheRotatorStopsAfterThirtySixFrames) {
  const QImage source = Source();
  TBlackHole blackHole(source);
  blackHole.Rotator().WaitFor();
  ASSERT_EQ(blackHole.Rotator().Count(), TBlackHoleRotator::FrameCount);
  EXPECT_FALSE(blackHole.Rotator().ComputeNextFrame());
  for (const int k : {1, 17, 36})
    EXPECT_EQ(blackHole.Rotator().Frame(k - 1), RotateFrame(source, k));
  std::set<const QImage*> seen;
  for (int i = 0; i < TBlackHoleRotator::FrameCount; ++i) seen.insert(&blackHole.NextBitmap());
  EXPECT_EQ(seen.size(), 36u);
}

TEST(BlackHole, TheWindowThreadReadsWhileTheRotatorAppends) {
  const QImage source = Source();
  TBlackHole blackHole(source);
  // Every frame handed out is complete, whatever the rotator is doing at that moment.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (blackHole.Rotator().Count() < TBlackHoleRotator::FrameCount &&
         std::chrono::steady_clock::now() < deadline) {
    const QImage& bitmap = blackHole.NextBitmap();
    ASSERT_EQ(bitmap.size(), source.size());
    ASSERT_EQ(bitmap.format(), QImage::Format_RGB32);
  }
  EXPECT_EQ(blackHole.Rotator().Count(), TBlackHoleRotator::FrameCount);
}

TEST(BlackHole, DestroyedWhileTheRotatorComputes) {
  // The rotator stops at its next frame and is waited for; run with --gtest_repeat to
  // meet it at different moments.
  const QImage source = Source();
  for (const int waitMs : {0, 0, 1, 2, 5}) {
    TBlackHole blackHole(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    const QImage& shown = blackHole.NextBitmap();
    EXPECT_EQ(shown.size(), source.size());
  }
}

TEST(BlackHole, ATerminatedRotatorStopsAtTheNextFrame) {
  TBlackHole blackHole(Source(), TBlackHole::TStart::Suspended);
  blackHole.Rotator().Terminate();
  blackHole.Rotator().Start();
  blackHole.Rotator().WaitFor();
  EXPECT_EQ(blackHole.Rotator().Count(), 0);
}

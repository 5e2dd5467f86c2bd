#include "ui/uBlackHole.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

namespace {
// The byte nearest to Sum, halves to even (the current rounding mode is to nearest).
uint32_t ChannelByte(float sum) {
  const long value = std::lrintf(sum);
  return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The base sample and the weights of it and of the next one along one axis. For
// coordinates left of zero the weights are taken from the far side of the base, and the
// base folds back into the picture from its other end.
struct TAxis {
  int Base;
  float W0, W1;
};
TAxis Sample(float s, int size) {
  int i = static_cast<int>(s);  // toward zero
  TAxis axis;
  if (s >= 0) {
    axis.W1 = s - static_cast<float>(i);
    axis.W0 = 1 - axis.W1;
  } else {
    axis.W0 = static_cast<float>(i) - s;
    axis.W1 = 1 - axis.W0;
  }
  if (i < 0)
    i = (size - 1) - ((-i) % size);
  else if (i > size - 1)
    i = i % size;
  axis.Base = i;
  return axis;
}
}  // namespace

QImage RotateFrame(const QImage& Source, int k) {
  const QImage source = Source.convertToFormat(QImage::Format_RGB32);
  const int width = source.width(), height = source.height();
  QImage dest(source.size(), QImage::Format_RGB32);
  const auto theta = static_cast<float>(-10.0 * k * std::numbers::pi / 180.0);
  const auto sinT = static_cast<float>(std::sin(static_cast<double>(theta)));
  const auto cosT = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float cx = static_cast<float>(width) / 2, cy = static_cast<float>(height) / 2;
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(dest.scanLine(y));
    const float dy = static_cast<float>(y) - cy;
    for (int x = 0; x < width; ++x) {
      const float dx = static_cast<float>(x) - cx;
      const float sx = cx + dx * cosT - dy * sinT;
      const float sy = cy + dx * sinT + dy * cosT;
      const TAxis ax = Sample(sx, width), ay = Sample(sy, height);
      const int columns[2] = {ax.Base, ax.Base + 1 == width ? 0 : ax.Base + 1};
      const int rows[2] = {ay.Base, ay.Base + 1 == height ? 0 : ay.Base + 1};
      const float wx[2] = {ax.W0, ax.W1}, wy[2] = {ay.W0, ay.W1};
      float red = 0, green = 0, blue = 0;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          const uint32_t p =
              reinterpret_cast<const uint32_t*>(source.constScanLine(rows[j]))[columns[i]];
          red += static_cast<float>((p >> 16) & 0xFF) * wx[i] * wy[j];
          green += static_cast<float>((p >> 8) & 0xFF) * wx[i] * wy[j];
          blue += static_cast<float>(p & 0xFF) * wx[i] * wy[j];
        }
      out[x] = 0xFF000000u | ChannelByte(red) << 16 | ChannelByte(green) << 8 | ChannelByte(blue);
    }
  }
  return dest;
}

TBlackHoleRotator::TBlackHoleRotator(const QImage& Source)
    : FSource(Source.convertToFormat(QImage::Format_RGB32)) {}

TBlackHoleRotator::~TBlackHoleRotator() {
  Terminate();
  WaitFor();
}

void TBlackHoleRotator::Start() {
  FThread.Start([this] {
    // One step below the others, so that the animation never competes with transfers or
    // the window. A refusal leaves the thread at normal priority, which is only slower
    // for the others.
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, nice + 1);
    Execute();
  });
}

void TBlackHoleRotator::WaitFor() {
  FThread.Join();
}

bool TBlackHoleRotator::ComputeNextFrame() {
  const int count = FCount.load(std::memory_order_relaxed);
  if (count >= FrameCount) return false;
  FFrames[count] = RotateFrame(FSource, count + 1);
  FCount.store(count + 1, std::memory_order_release);  // the frame is complete before it shows
  return true;
}

void TBlackHoleRotator::Execute() {
  while (!FTerminated && Count() < FrameCount) {
    std::this_thread::yield();
    (void)ComputeNextFrame();
  }
}

TBlackHole::TBlackHole(const QImage& FirstSlide, TStart Start) : FRotator(FirstSlide) {
  if (Start == TStart::Started) FRotator.Start();
}

const QImage& TBlackHole::NextBitmap() {
  const int count = FRotator.Count();
  if (count == 0) return FRotator.Source();
  FCurrentSlide = (FCurrentSlide + 1) % count;
  return FRotator.Frame(FCurrentSlide);
}

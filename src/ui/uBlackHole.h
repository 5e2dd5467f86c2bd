#pragma once
// The turning black hole: 36 frames of the source picture, each turned clockwise by a
// further 10 degrees, computed once on a thread of their own while the window already
// shows the frames that exist.

#include <QImage>
#include <array>
#include <atomic>
#include <thread>

#include "core/uThread.h"

// Frame k (1...36) of Source: Source turned clockwise on screen by 10k degrees, sampled
// bilinearly in single precision, with coordinates outside the picture folded back in.
// The result is opaque, of Source's size.
[[nodiscard]] QImage RotateFrame(const QImage& Source, int k);

// Computes the frames on its own thread, at lower priority, one after the other.
// The frame list is written by one thread (the rotator, or a caller that never started
// it) and read by another: a frame is complete before Count shows it, and frames never
// move once they exist.
class TBlackHoleRotator {
 public:
  static constexpr int FrameCount = 36;

  // Keeps an opaque copy of Source; nothing runs until Start.
  explicit TBlackHoleRotator(const QImage& Source);
  // Asks the thread to stop and waits for it: it stops at the start of its next frame.
  ~TBlackHoleRotator();
  TBlackHoleRotator(const TBlackHoleRotator&) = delete;
  TBlackHoleRotator& operator=(const TBlackHoleRotator&) = delete;

  // Starts the thread, which appends frames until all 36 exist or it is told to stop.
  // Called at most once.
  void Start();
  // Tells the thread to stop at the start of its next frame.
  void Terminate() { FTerminated = true; }
  // Waits until the thread has ended (at once when it never started).
  void WaitFor();

  // Appends the next frame; false when all exist. Called by the thread, or by the owner
  // of a rotator that was never started, never by both.
  bool ComputeNextFrame();

  // Any thread: the number of complete frames.
  [[nodiscard]] int Count() const { return FCount.load(std::memory_order_acquire); }
  // Frame Index (0-based) of the Count that the caller has read.
  [[nodiscard]] const QImage& Frame(int Index) const { return FFrames[Index]; }
  // The unturned picture, fixed before the thread starts.
  [[nodiscard]] const QImage& Source() const { return FSource; }

 private:
  void Execute();

  const QImage FSource;
  std::array<QImage, FrameCount> FFrames;
  std::atomic<int> FCount{0};
  std::atomic<bool> FTerminated{false};
  TThread FThread;  // last: it uses everything above, and is joined before they go
};

// Hands the window thread one frame per tick, cycling over the frames that exist.
// Used on the window thread only.
class TBlackHole {
 public:
  enum class TStart { Started, Suspended };

  // Takes a copy of FirstSlide (the "black_hole" picture) and starts turning it, unless
  // asked for a suspended rotator that its owner drives with ComputeNextFrame.
  explicit TBlackHole(const QImage& FirstSlide, TStart Start = TStart::Started);

  // The unturned picture while no frame exists, else the frame after the one returned
  // last (wrapping over the frames present). Valid until the black hole is destroyed;
  // never to be changed.
  [[nodiscard]] const QImage& NextBitmap();
  // Index of the frame returned last, 0 at first.
  [[nodiscard]] int CurrentSlide() const { return FCurrentSlide; }
  [[nodiscard]] TBlackHoleRotator& Rotator() { return FRotator; }

 private:
  int FCurrentSlide = 0;
  TBlackHoleRotator FRotator;
};

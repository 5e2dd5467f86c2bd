// The black hole's drawing: one redraw tick (compose the frame, premultiply, push it to
// the window) idle and during a transfer, and the 36 turned frames. Pinned to one core.
// Uses the compiled-in artwork when the program has it, else pictures of the same sizes.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "core/uReg.h"
#include "ui/ImageFixtures.h"
#include "ui/uBlackHole.h"
#include "ui/uGuiElements.h"
#include "ui/uOverlayForm.h"
#include "ui/uResImageProvider.h"

namespace {
// The compiled-in pictures, read straight from the resources (the provider's cache and
// log are not what is measured here), or stand-ins of the same sizes.
std::shared_ptr<IImageProvider> MakeProvider() {
  const char* names[] = {"black_hole", "shape",        "main",          "progress_back",
                         "stop",       "border_left",  "border_middle", "border_right",
                         "progr_left", "progr_middle", "progr_right"};
  std::map<std::string, QImage> images;
  for (const char* name : names) images[name] = QImage(ResourcePath(name, ".png"));
  if (images["black_hole"].isNull()) {
    const auto alpha = [](int w, int h) { return NoiseImage(w, h, 1, QImage::Format_ARGB32); };
    images = {{"black_hole", NoiseImage(173, 170, 2)},
              {"shape", alpha(170, 170)},
              {"main", alpha(170, 170)},
              {"progress_back", alpha(191, 191)},
              {"stop", alpha(49, 17)},
              {"border_left", alpha(8, 14)},
              {"border_middle", NoiseImage(2, 14, 3)},
              {"border_right", alpha(7, 14)},
              {"progr_left", alpha(5, 9)},
              {"progr_middle", alpha(1, 9)},
              {"progr_right", alpha(5, 9)}};
  }
  return std::make_shared<TImageMapProvider>(std::move(images));
}

// The main window's drawing parts, placed as the main window places them.
struct TScene {
  QWidget Window;
  TOverlayForm Overlay{&Window, ImageProvider->GetImage("shape")};
  TBlades Blades{Overlay.GetCanvas(), 0, 0, 173, 170, 0.08726646259971647};
  TBlackHole BlackHole{ImageProvider->GetImage("black_hole")};
  THorizontalProgressBar Progress{Overlay.GetCanvas(), 15, 80, 140};
  TInfoText InfoText{Overlay.GetCanvas(), 15, 52, 140};
  TInfoText InfoText2{Overlay.GetCanvas(), 15, 65, 140};

  TScene() {
    QFont font;
    font.setPointSize(7);
    font.setBold(true);
    InfoText.Font = InfoText2.Font = font;
    InfoText.FontColor = QColor(0xFF, 0xFF, 0xFF);
    InfoText2.FontColor = QColor(0xC0, 0xC0, 0xC0);
    Window.show();
    BlackHole.Rotator().WaitFor();
  }

  void Tick(bool busy, int tick) {
    // The pointer comes and goes, so the iris keeps moving.
    Blades.State = busy || (tick / 20) % 2 ? bsClosing : bsOpening;
    Blades.MakeStep();
    Blades.Draw(BlackHole.NextBitmap());
    if (busy) {
      Overlay.Draw(QPoint(0, 0), ImageProvider->GetImage("progress_back"));
      Progress.Draw(static_cast<uint8_t>(tick % 101));
      InfoText.Draw("UP @ 1.25 MB/s");
      InfoText2.Draw("00:03:17");
      Overlay.Draw(QPoint(62, 100), ImageProvider->GetImage("stop"));
    }
    Overlay.Draw(QPoint(0, 0), ImageProvider->GetImage("main"));
    Overlay.Repaint();
  }
};

void RedrawTick(benchmark::State& state, bool busy) {
  TScene scene;
  int tick = 0;
  for (auto _ : state) scene.Tick(busy, tick++);
}

void BM_RedrawTickIdle(benchmark::State& state) {
  RedrawTick(state, false);
}
void BM_RedrawTickBusy(benchmark::State& state) {
  RedrawTick(state, true);
}
BENCHMARK(BM_RedrawTickIdle)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_RedrawTickBusy)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// The parts of a tick: the iris over a frame, and the push (premultiply and paint).
void BM_IrisDraw(benchmark::State& state) {
  TScene scene;
  scene.Blades.Angle = 0.7;
  for (auto _ : state) scene.Blades.Draw(scene.BlackHole.NextBitmap());
}
BENCHMARK(BM_IrisDraw)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_Push(benchmark::State& state) {
  TScene scene;
  for (auto _ : state) scene.Overlay.Repaint();
}
BENCHMARK(BM_Push)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ThirtySixRotatedFrames(benchmark::State& state) {
  const QImage source = ImageProvider->GetImage("black_hole");
  for (auto _ : state)
    for (int k = 1; k <= TBlackHoleRotator::FrameCount; ++k)
      benchmark::DoNotOptimize(RotateFrame(source, k));
}
BENCHMARK(BM_ThirtySixRotatedFrames)->Unit(benchmark::kMillisecond)->Repetitions(5);
}  // namespace

int main(int argc, char* argv[]) {
  // One core: the one the program starts on.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  (void)sched_setaffinity(0, sizeof one, &one);  // unpinned figures are still figures
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ImageProvider = MakeProvider();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ImageProvider.reset();
  return 0;
}

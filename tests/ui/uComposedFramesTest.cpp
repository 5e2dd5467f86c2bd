// The main window's frames composed from the program's own artwork, layer by layer as
// the window does it. With ZV_FRAMES_DIR set, the frames are also written there as PNG
// files (idle, iris half open, iris open, a transfer at 50 %) for a person to look at.
#include <gtest/gtest.h>

#include <QWidget>
#include <numbers>

#include "core/uReg.h"
#include "support/TestApp.h"
#include "ui/uBlackHole.h"
#include "ui/uGuiElements.h"
#include "ui/uOverlayForm.h"
#include "ui/uResImageProvider.h"

namespace {
struct TFrameCase {
  const char* Name;
  double Angle;
  bool Busy;
};
}  // namespace

TEST(ComposedFrames, KeepTheShapesAlphaWithTheProgramsArtwork) {
  TTestApp app;
  ImageProvider = std::make_shared<TResImageProvider>();
  IImageProvider& images = *ImageProvider;
  const QImage shape = images.GetImage("shape").convertToFormat(QImage::Format_ARGB32);
  {
    QWidget window;
    TOverlayForm overlay(&window, shape);
    TBlades blades(overlay.GetCanvas(), 0, 0, 173, 170, 0.08726646259971647);
    TBlackHole blackHole(images.GetImage("black_hole"));
    blackHole.Rotator().WaitFor();
    THorizontalProgressBar progress(overlay.GetCanvas(), 15, 80, 140);
    TInfoText info(overlay.GetCanvas(), 15, 52, 140), info2(overlay.GetCanvas(), 15, 65, 140);
    QFont font;
    font.setPointSize(7);
    font.setBold(true);
    info.Font = info2.Font = font;
    info.FontColor = QColor(0xFF, 0xFF, 0xFF);
    info2.FontColor = QColor(0xC0, 0xC0, 0xC0);

    const QString folder = qEnvironmentVariable("ZV_FRAMES_DIR");
    QImage idle;
    for (const TFrameCase& c :
         {TFrameCase{"idle", 0, false}, TFrameCase{"iris_half_open", std::numbers::pi / 4, false},
          TFrameCase{"iris_open", std::numbers::pi / 2, false},
          TFrameCase{"transfer_50", 0, true}}) {
      blades.Angle = c.Angle;
      blades.Draw(blackHole.NextBitmap());
      if (c.Busy) {
        overlay.Draw(QPoint(0, 0), images.GetImage("progress_back"));
        progress.Draw(50);
        info.Draw("UP @ 1.25 MB/s");
        info2.Draw("00:03:17");
        overlay.Draw(QPoint(62, 100), images.GetImage("stop"));
      }
      overlay.Draw(QPoint(0, 0), images.GetImage("main"));
      overlay.Repaint();
      const QImage& frame = overlay.Background();
      ASSERT_EQ(frame.size(), shape.size());
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
          ASSERT_EQ(qAlpha(frame.pixel(x, y)), qAlpha(shape.pixel(x, y))) << c.Name;
      if (idle.isNull())
        idle = frame.copy();
      else
        EXPECT_NE(frame, idle) << c.Name;  // the iris or the progress display shows
      if (!folder.isEmpty()) frame.save(folder + "/" + c.Name + ".png");
    }
  }
  ImageProvider.reset();
}

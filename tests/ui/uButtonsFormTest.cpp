/*
 * Tests for the small always-on-top strip holding a menu button and a close button that sits
 * beside an owner window. The tests cover its window flags, size and layout, the hover pictures
 * its buttons swap on enter and leave events, the two request signals a press emits, and the free
 * function StripPosition that places it against the main window. Each widget test creates a
 * TDesktopTestApp before building any widget.
 */
#include "ui/uButtonsForm.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "UiTestSupport.h"
#include "core/uReg.h"
#include "ui/uResImageProvider.h"

namespace {

TEST(ButtonsForm, StripHoldsTheMenuAndCloseButtons) {
  TDesktopTestApp app;
  QWidget owner;
  TfrmButtons strip(&owner);
  EXPECT_TRUE(strip.isWindow());
  EXPECT_EQ(strip.window(), &strip);
  EXPECT_TRUE(strip.windowFlags() & Qt::Tool);
  EXPECT_TRUE(strip.windowFlags() & Qt::FramelessWindowHint);
  // 200 of 255 is about 0.784; EXPECT_DOUBLE_EQ needs the same quotient, so the strip must be
  // given exactly 200 / 255.0 and not a rounded value.
  EXPECT_DOUBLE_EQ(strip.windowOpacity(), 200 / 255.0);
  EXPECT_EQ(strip.palette().color(QPalette::Window), QColor(Qt::black));
  // The strip is two 17-pixel squares side by side: the menu button at x 0 and the close button at
  // x 17, giving 34 by 17.
  EXPECT_EQ(strip.size(), QSize(34, 17));
  EXPECT_EQ(strip.imgMore->geometry(), QRect(0, 0, 17, 17));
  EXPECT_EQ(strip.imgClose->geometry(), QRect(17, 0, 17, 17));
  EXPECT_EQ(strip.imgClose->Tag, 1);
  EXPECT_EQ(strip.imgMore->Tag, 2);
  EXPECT_EQ(strip.imgClose->toolTip(), "Close Zorvane");
  EXPECT_EQ(strip.imgMore->toolTip(), "More...");
  EXPECT_EQ(strip.imgClose->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(strip.imgMore->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ButtonsForm, ButtonsShowTheirHoverPictureUnderThePointer) {
  TDesktopTestApp app;
  QWidget owner;
  TfrmButtons strip(&owner);
  // Each case holds the button, then the names under which ImageProvider gives its normal picture
  // and its hover picture.
  const std::vector<std::tuple<TImage*, const char*, const char*>> cases = {
      {strip.imgClose, "close_normal", "close_hover"},
      {strip.imgMore, "more_normal", "more_hover"},
  };
  for (const auto& [button, normal, hover] : cases) {
    SCOPED_TRACE(normal);
    // The init-capture copies the pointer, because a structured binding can't be captured directly
    // in C++17.
    const auto shown = [button = button] { return button->pixmap().toImage(); };
    const auto picture = [](const char* name) {
      // Both sides are converted to one format, so the comparison is by pixels and not by whatever
      // format the pixmap comes back in.
      return ImageProvider->GetImage(name).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    EXPECT_EQ(shown().convertToFormat(QImage::Format_ARGB32_Premultiplied), picture(normal));
    // The enter event at (5, 5) stands for the pointer arriving over the button; the plain Leave
    // event below must bring the normal picture back.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_EQ(shown().convertToFormat(QImage::Format_ARGB32_Premultiplied), picture(hover));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(shown().convertToFormat(QImage::Format_ARGB32_Premultiplied), picture(normal));
  }
}

TEST(ButtonsForm, AnyMouseButtonOnAButtonAsksForItsCommand) {
  TDesktopTestApp app;
  QWidget owner;
  TfrmButtons strip(&owner);
  strip.move(300, 200);
  strip.show();
  QSignalSpy close(&strip, &TfrmButtons::CloseRequested);
  QSignalSpy menu(&strip, &TfrmButtons::MenuRequested);
  // One press and release on each button for each of the three mouse buttons should give three
  // requests of each kind.
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(strip.imgClose, button, {}, QPoint(8, 8));
    QTest::mouseRelease(strip.imgClose, button, {}, QPoint(8, 8));
    QTest::mousePress(strip.imgMore, button, {}, QPoint(8, 8));
    QTest::mouseRelease(strip.imgMore, button, {}, QPoint(8, 8));
  }
  EXPECT_EQ(close.count(), 3);
  // ASSERT and not EXPECT, because menu.first() below needs at least one recorded signal.
  ASSERT_EQ(menu.count(), 3);
  // The menu opens at the menu button's top right corner.
  EXPECT_EQ(menu.first().first().toPoint(), strip.mapToGlobal(QPoint(17, 0)));
}

TEST(ButtonsForm, StripSitsAtTheMainWindowsTopRightCornerThreePixelsBeyond) {
  // x is the main window's left plus its width minus the strip's width plus 3, and y is its top:
  // 100 + 170 - 34 + 3 = 239, and -50 + 170 - 40 + 3 = 83.
  const std::vector<std::tuple<QRect, QSize, QPoint>> cases = {
      {QRect(100, 200, 170, 170), QSize(34, 17), QPoint(239, 200)},
      {QRect(0, 0, 173, 170), QSize(34, 17), QPoint(142, 0)},
      {QRect(-50, 30, 170, 170), QSize(40, 20), QPoint(83, 30)},
  };
  for (const auto& [main, strip, expected] : cases) EXPECT_EQ(StripPosition(main, strip), expected);
}

}  // namespace

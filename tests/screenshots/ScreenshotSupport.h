#pragma once
// Saves what the screen shows of a window, its frame included, as a PNG file in the
// folder named by ZV_SCREENSHOT_DIR (the working folder when it is not set).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <string>

inline std::string ScreenshotFolder() {
  const QByteArray folder = qgetenv("ZV_SCREENSHOT_DIR");
  return folder.isEmpty() ? std::string(".") : folder.toStdString();
}

// Waits until the window manager has framed and the compositor has drawn Window, then
// writes Name.png and checks that the picture is neither empty nor of one colour.
inline void SaveScreenshot(QWidget& window, const std::string& name) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(700);
  const QRect frame = window.frameGeometry();
  const QPixmap shot =
      window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  const QImage image = shot.toImage();
  ASSERT_FALSE(image.isNull()) << name;
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 3)
    for (int x = 0; x < image.width() && !varied; x += 3)
      varied = image.pixel(x, y) != image.pixel(0, 0);
  EXPECT_TRUE(varied) << name << ": the picture is of one colour";
  const std::string path = ScreenshotFolder() + "/" + name + ".png";
  EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

// Runs the tests of what a person sees on a real X display, as scripts/with-display.sh
// provides: a window manager with a system tray, a compositor and a session bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "No display: run these tests under scripts/with-display.sh\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Runs the window and drawing tests inside one application object, on Qt's offscreen
// platform unless a display is asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {
// The notice windows that a test's program left open are closed when the test ends, so
// that the next test sees only its own.
class TCloseNotices : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "frmNotice" && window->isVisible()) window->close();
  }
};
}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The windows under test never reach the desktop's session bus: no notice of theirs
  // shows on the screen of the person running them.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("XDG_RUNTIME_DIR");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new TCloseNotices);
  return RUN_ALL_TESTS();
}

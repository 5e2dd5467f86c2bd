// Runs the keyring tests inside one application object, on Qt's offscreen platform, with
// the keyring that scripts/with-keyring.sh provides; the keyring thread ends before the
// application object.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/uQtKeychainStore.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  TQtKeychainStore::Shutdown();
  return status;
}

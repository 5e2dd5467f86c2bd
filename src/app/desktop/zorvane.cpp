// zorvane: the desktop program, the floating black hole.
#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  return 0;
}

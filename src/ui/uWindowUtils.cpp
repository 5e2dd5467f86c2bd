#include "ui/uWindowUtils.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
template <class T>
using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const TXcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Adds "skip taskbar" to the state of Window before it is mapped. The taskbar reads the
// state; Qt keeps what it finds there when it sets its own, and the window manager drops
// the state whenever the window is hidden.
void AddSkipTaskbarState(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
  const TXcbReply<xcb_get_property_reply_t> current(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
                             nullptr),
      &std::free);
  if (current && current->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
    const auto* end = atoms + xcb_get_property_value_length(current.get()) / 4;
    if (std::find(atoms, end, skip) != end) return;
  }
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 1, &skip);
  xcb_flush(connection);
}

// Sets the state on each show that the program asks for: the window exists then and is
// about to be mapped.
class TTaskbarSkipper : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || event->spontaneous()) return false;
    // Only on an X display: other platforms (offscreen too) may answer without a connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr || x11->connection() == nullptr)
      return false;
    AddSkipTaskbarState(x11->connection(),
                        static_cast<xcb_window_t>(static_cast<QWidget*>(watched)->winId()));
    return false;
  }
};
}  // namespace

void KeepOutOfTaskbar(QWidget& window) {
  window.installEventFilter(new TTaskbarSkipper(&window));
}

void ToggleWindowVisible(QWidget& window) {
  if (window.isVisible()) {
    window.hide();
    return;
  }
  window.show();
  window.raise();
  window.activateWindow();
}

void BringToFrontWhenShown(QWidget& window) {
  QTimer::singleShot(0, &window, [&window] {
    window.raise();
    window.activateWindow();
  });
}

bool RaiseActiveModal() {
  QWidget* dialog = QApplication::activeModalWidget();
  if (dialog == nullptr) return false;
  dialog->raise();
  dialog->activateWindow();
  return true;
}

TRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

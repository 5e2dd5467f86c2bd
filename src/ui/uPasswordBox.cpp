/*
 * Turns a plain line edit into a masked password box with a grey hint and a checkable eye action
 * at its trailing end. The eye's toggle switches the echo mode, icon and tooltip together, so the
 * three always agree.
 */
#include "ui/uPasswordBox.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
// An eye in the box's text colour; crossed out for "hide", the action once the text shows.
QIcon EyeIcon(const QColor& colour, bool crossed) {
  // The lid, pupil and stroke coordinates below are laid out for this 32-pixel square, so changing
  // Size alone would misplace them.
  constexpr int Size = 32;  // drawn large, shown at the box's icon size
  QPixmap pixmap(Size, Size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 2.5));
  QPainterPath lids;
  lids.moveTo(3, 16);
  lids.quadTo(16, 2, 29, 16);
  lids.quadTo(16, 30, 3, 16);
  painter.drawPath(lids);
  painter.setBrush(colour);
  painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
  if (crossed) painter.drawLine(QPointF(6, 27), QPointF(26, 5));
  return QIcon(pixmap);
}
}  // namespace

QAction* MakePasswordBox(QLineEdit& edit, const QString& placeholder) {
  edit.clear();
  edit.setPlaceholderText(placeholder);
  edit.setEchoMode(QLineEdit::Password);
  const QColor colour = edit.palette().color(QPalette::PlaceholderText);
  QAction* eye = edit.addAction(EyeIcon(colour, false), QLineEdit::TrailingPosition);
  eye->setObjectName("actShowPassword");
  eye->setCheckable(true);
  eye->setToolTip("Show password");
  // Edit is captured by reference, but the connection uses edit as its context, so it is dropped
  // together with the box. Colour is captured by value, so every redrawn icon keeps the hint
  // colour read at setup.
  QObject::connect(eye, &QAction::toggled, &edit, [&edit, eye, colour](bool shown) {
    edit.setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    eye->setIcon(EyeIcon(colour, shown));
    eye->setToolTip(shown ? "Hide password" : "Show password");
  });
  return eye;
}

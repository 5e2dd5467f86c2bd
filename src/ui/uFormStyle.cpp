/*
 * Gives the fixed-size dialogs their shared look with plain Qt widgets. The free functions set a
 * font, palette or cursor on a widget the caller owns. TLinkLabel makes a label into a link that
 * the mouse or the keyboard can click. TRedFrame draws a one-pixel red border when asked to.
 * MakePasswordBox adds a show/hide eye action to a line edit, and OpenLink hands an address to
 * ShellOpen.
 */
#include "ui/uFormStyle.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "core/uUtils.h"

QFont DialogFont() {
  QFont font;
  // Families are tried in order, so plain DejaVu Sans is used where the condensed face is missing;
  // a pixel size, unlike a point size, does not follow the screen's logical DPI.
  font.setFamilies({"DejaVu Sans Condensed", "DejaVu Sans"});
  font.setPixelSize(11);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, bool bold, int pixelSize, bool wrap) {
  auto* label = new QLabel(text, parent);
  // The font is changed only when something differs from the default, so MakeLabel(parent, text)
  // keeps the inherited font; a pixelSize of 0 or less keeps the inherited size.
  if (bold || pixelSize > 0) {
    QFont font = label->font();
    font.setBold(bold);
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    label->setFont(font);
  }
  label->setWordWrap(wrap);
  return label;
}

void PaintBlack(QWidget& widget) {
  // Without autoFillBackground the Window colour is never painted, and the black would not show.
  widget.setAutoFillBackground(true);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::white);
  widget.setPalette(palette);
}

void StyleAsLink(QLabel& label, const QColor& colour) {
  QFont underlined = label.font();
  underlined.setUnderline(true);
  label.setFont(underlined);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
  label.setCursor(Qt::PointingHandCursor);
}

TLinkLabel::TLinkLabel(QWidget* parent, const QString& caption, std::function<void()> onClick)
    : QLabel(caption, parent), FOnClick(std::move(onClick)) {
  StyleAsLink(*this);
  // Tab focus only: a mouse click runs the link without taking the keyboard focus from another
  // widget.
  setFocusPolicy(Qt::TabFocus);
  // Maximum keeps the label no wider than its text, so a click beside the words does not hit it.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

void TLinkLabel::Click() {
  if (FOnClick) FOnClick();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the label and released outside does not count; the release point
  // must lie inside rect().
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter clicks only while FEnterClicks is set; Space always clicks.
  if ((enter && FEnterClicks) || event->key() == Qt::Key_Space)
    Click();
  else
    QLabel::keyPressEvent(event);  // unhandled keys, Enter among them, go to the window
}

void TLinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  // The focus frame is drawn after the label's own painting, over the text, and only while the
  // label has the keyboard focus.
  if (!hasFocus()) return;
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.backgroundColor = palette().color(QPalette::Window);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

TRedFrame::TRedFrame(QWidget* parent) : QWidget(parent) {}

void TRedFrame::SetFrameVisible(bool value) {
  FFrameVisible = value;
  // update() schedules a repaint, so the frame appears or disappears at once.
  update();
}

void TRedFrame::paintEvent(QPaintEvent*) {
  if (!FFrameVisible) return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::red, 1));
  // Shrinking by one pixel on the right and bottom keeps the 1-pixel outline inside the widget. A
  // 10x10 rect would otherwise be stroked out to pixel 10 and lose those two edges.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {
// An eye, open or struck through, drawn rather than taken from an icon theme: bare
// desktops have none.
QIcon EyeIcon(bool struck) {
  QIcon icon;
  // One 16-unit design is drawn at 16 and at 32 pixels. scale(2, 2) at size 32 doubles every
  // coordinate, so the icon stays sharp on dense screens.
  for (const int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    const QColor ink(80, 80, 80);
    painter.setPen(QPen(ink, 1.3));
    // Two quadratic curves from (1.5, 8) to (14.5, 8), one bowing up and one down, form the almond
    // outline of the lids.
    QPainterPath lids;
    lids.moveTo(1.5, 8);
    lids.quadTo(8, 0.5, 14.5, 8);
    lids.quadTo(8, 15.5, 1.5, 8);
    painter.drawPath(lids);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(8, 8), 2.3, 2.3);
    if (struck) {
      painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }
    // The painter is ended before the pixmap is added to the icon, so that no painter is still
    // working on the pixmap.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
}  // namespace

QAction* MakePasswordBox(QLineEdit& edit, const QString& placeholder) {
  // Clearing first removes any existing text, so that only the placeholder shows.
  edit.clear();
  edit.setEchoMode(QLineEdit::Password);
  edit.setPlaceholderText(placeholder);
  QAction* eye = edit.addAction(EyeIcon(false), QLineEdit::TrailingPosition);
  eye->setObjectName("actShowPassword");
  eye->setCheckable(true);
  eye->setToolTip("Show password");
  // &edit is the connection's context object, so the connection is removed when the edit is
  // destroyed; the captured reference is used only while it lives.
  QObject::connect(eye, &QAction::toggled, &edit, [&edit, eye](bool show) {
    edit.setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    eye->setIcon(EyeIcon(show));
    eye->setToolTip(show ? "Hide password" : "Show password");
  });
  return eye;
}

void OpenLink(const std::string& address) {
  ShellOpen(address, "");
}

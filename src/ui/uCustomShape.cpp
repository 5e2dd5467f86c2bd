/*
 * Paints a tab as a framed rectangle with an optional centred icon and caption. Checking a tab
 * unchecks its direct TShape siblings. A press only emits Clicked; SetChecked is left to the
 * owner.
 */
#include "ui/uCustomShape.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TShape::TShape(QWidget* parent, const QBrush& brush, const QPen& pen)
    : QWidget(parent), Pen(pen), Brush(brush), FNormalColor(brush.color()) {}

void TShape::SetChecked(bool Value) {
  FChecked = Value;
  update();
  if (!Value || parentWidget() == nullptr) return;
  // The siblings are unchecked with false, so the recursion stops after one level.
  for (TShape* other : parentWidget()->findChildren<TShape*>(Qt::FindDirectChildrenOnly))
    if (other != this) other->SetChecked(false);
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The colour is set again on every paint from the checked state, so a colour the owner puts on
  // Brush does not show.
  Brush.setColor(FChecked ? FHoverColor : FNormalColor);
  painter.setPen(Pen);
  painter.setBrush(Brush);
  // The rectangle lies inside the control with the whole pen width.
  const int penWidth = std::max(Pen.width(), 1);
  const int half = penWidth / 2;
  painter.drawRect(QRect(half, half, width() - penWidth, height() - penWidth));
  if (FImage == nullptr) return;
  // The caption is written in the parent's font, colour included.
  const QWidget& fontSource = parentWidget() ? *parentWidget() : *this;
  painter.setFont(fontSource.font());
  painter.setPen(fontSource.palette().color(QPalette::WindowText));
  const QFontMetrics metrics = painter.fontMetrics();
  const int x = (width() - FImage->width()) / 2;
  int y = (height() - FImage->height()) / 2;
  if (!FCaption.isEmpty()) {
    const int textWidth = metrics.horizontalAdvance(FCaption);
    // With a caption, the icon moves up half a line, so the icon, a 2-pixel gap and the text are
    // centred as one block.
    y -= metrics.height() / 2;
    painter.drawText((width() - textWidth) / 2, y + FImage->height() + 2 + metrics.ascent(),
                     FCaption);
  }
  painter.drawImage(x, y, *FImage);
}

void TShape::mousePressEvent(QMouseEvent*) {
  emit Clicked();
}

void TShape::enterEvent(QEnterEvent*) {
  FMouseIn = true;
}

void TShape::leaveEvent(QEvent*) {
  FMouseIn = false;
}

/*
 * Builds a strip of two picture buttons. Each TImage swaps between its normal and hover pixmaps as
 * the pointer enters and leaves, and turns mouse presses into signals. The strip passes a press on
 * close as CloseRequested, and a press on more as MenuRequested with a screen point. StripPosition
 * tells the owner where the strip goes.
 */
#include "ui/uButtonsForm.h"

#include <QMouseEvent>

#include "core/uReg.h"
#include "ui/uFormStyle.h"
#include "ui/uResImageProvider.h"
#include "ui/uWindowUtils.h"

TImage::TImage(QWidget* parent) : QLabel(parent) {}

void TImage::SetPictures(const QImage& normal, const QImage& hover) {
  FNormal = QPixmap::fromImage(normal);
  // With no hover image, falling back to FNormal keeps the control from ever showing an empty
  // picture under the pointer.
  FHover = hover.isNull() ? FNormal : QPixmap::fromImage(hover);
  setFixedSize(normal.size());
  // Matches where the pointer already is, so pictures set during a hover show their hover state at
  // once.
  setPixmap(underMouse() ? FHover : FNormal);
}

void TImage::enterEvent(QEnterEvent* event) {
  if (!FHover.isNull()) setPixmap(FHover);
  QLabel::enterEvent(event);
}

void TImage::leaveEvent(QEvent* event) {
  if (!FNormal.isNull()) setPixmap(FNormal);
  QLabel::leaveEvent(event);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  // Taken here: a press on a button never starts moving the window beneath.
  event->accept();
  emit MouseDown(event->button());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Click fires only when the release lands inside the control, so dragging off a pressed button
  // emits no Click; MouseDown has fired on the press either way.
  if (rect().contains(event->position().toPoint())) emit Click();
}

TfrmButtons::TfrmButtons(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
  setObjectName("frmButtons");
  PaintBlack(*this);
  KeepOutOfTaskbar(*this);
  setWindowOpacity(200 / 255.0);

  imgMore = new TImage(this);
  imgMore->Tag = 2;
  imgMore->SetPictures(ImageProvider->GetImage("more_normal"),
                       ImageProvider->GetImage("more_hover"));
  imgMore->setToolTip("More...");
  imgClose = new TImage(this);
  imgClose->Tag = 1;
  imgClose->SetPictures(ImageProvider->GetImage("close_normal"),
                        ImageProvider->GetImage("close_hover"));
  imgClose->setToolTip("Close Zorvane");
  for (TImage* button : {imgMore, imgClose}) button->setCursor(Qt::PointingHandCursor);
  imgMore->move(0, 0);
  imgClose->move(imgMore->width(), 0);
  setFixedSize(imgMore->width() + imgClose->width(),
               std::max(imgMore->height(), imgClose->height()));

  connect(imgClose, &TImage::MouseDown, this, [this] { emit CloseRequested(); });
  connect(imgMore, &TImage::MouseDown, this, [this] { emit MenuRequested(MenuPoint()); });
}

QPoint TfrmButtons::MenuPoint() const {
  return mapToGlobal(QPoint(imgMore->width(), imgMore->y()));
}

QPoint StripPosition(const QRect& mainWindow, const QSize& strip) {
  // Example: a main window at left 100 and width 400, with a 60-wide strip, gives x 443. The strip
  // then ends at 503.
  return {mainWindow.left() + mainWindow.width() - strip.width() + 3, mainWindow.top()};
}

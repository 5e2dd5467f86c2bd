#pragma once
// The small strip beside the black hole with its close and menu buttons, and the image
// control that those buttons and the black hole's stop button are made of.

#include <QImage>
#include <QLabel>
#include <QWidget>

// A picture that reports presses of any mouse button and shows its hover picture while
// the pointer is over it. Without pictures it draws nothing: a clickable area over a
// picture that someone else draws.
class TImage : public QLabel {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent);
  // Shows Normal, and Hover while the pointer is over the control; sizes the control to
  // Normal. A null Hover keeps Normal under the pointer.
  void SetPictures(const QImage& normal, const QImage& hover = {});

  int Tag = 0;

 signals:
  void MouseDown(Qt::MouseButton button);
  void Click();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap FNormal;
  QPixmap FHover;
};

// Owned by the main window; shown and hidden with it, placed at its top right corner.
class TfrmButtons : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmButtons(QWidget* owner);

  // Where the menu of imgMore opens: its top right corner, on the screen.
  [[nodiscard]] QPoint MenuPoint() const;

  TImage* imgClose;  // tag 1
  TImage* imgMore;   // tag 2

 signals:
  // A press of any mouse button on imgClose.
  void CloseRequested();
  // A press of any mouse button on imgMore.
  void MenuRequested(QPoint screenPoint);
};

// The strip's top left corner for a main window of that geometry: level with its top,
// reaching 3 pixels beyond its right edge.
[[nodiscard]] QPoint StripPosition(const QRect& mainWindow, const QSize& strip);

#pragma once
// A page tab: a rectangle with an icon and a caption under it. The tabs of one parent
// act as a radio group, and the checked one is dark grey.

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QString>
#include <QWidget>

// Used on the window thread only.
class TShape : public QWidget {
  Q_OBJECT

 public:
  // A tab painted with Pen and Brush; Brush's colour is the colour of the tab while it
  // is not checked.
  explicit TShape(QWidget* parent = nullptr, const QBrush& brush = QBrush(Qt::white),
                  const QPen& pen = QPen(Qt::black));

  [[nodiscard]] bool Checked() const { return FChecked; }
  // Checks or unchecks the tab and repaints it; checking one unchecks every other tab
  // of the same parent.
  void SetChecked(bool Value);
  [[nodiscard]] bool MouseIn() const { return FMouseIn; }
  [[nodiscard]] QColor NormalColor() const { return FNormalColor; }
  [[nodiscard]] QColor HoverColor() const { return FHoverColor; }

  // Owner-assigned; repaint (update()) after changing them once the tab is shown.
  const QImage* FImage = nullptr;  // the icon in the middle, not owned; none at first
  QString FCaption;                // text under the icon; empty at first
  QPen Pen;
  QBrush Brush;

 signals:
  // A mouse button was pressed on the tab.
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor FNormalColor;
  QColor FHoverColor{0x45, 0x45, 0x45};
  bool FChecked = false;
  bool FMouseIn = false;
};

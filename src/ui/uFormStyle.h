#pragma once
// The look shared by the fixed-size dialogs: their font, links, bold and headline labels,
// and the red frame that marks fields to fill in.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QLineEdit;

// The font of the fixed-size dialogs, whatever the desktop's own: their sizes are fixed,
// so their text must keep its width. DejaVu Sans Condensed at 11 pixels has about the
// widths of the classic 8-point dialog font.
[[nodiscard]] QFont DialogFont();

// A label in the dialog font, optionally bold, at a pixel size, word-wrapped.
QLabel* MakeLabel(QWidget* parent, const QString& text, bool bold = false, int pixelSize = 0,
                  bool wrap = false);

// Gives Widget the black ground of the windows' header bands and of the button strip,
// with white text on it.
void PaintBlack(QWidget& widget);

// Makes Label look like a link: underlined, in Colour, under a hand cursor.
void StyleAsLink(QLabel& label, const QColor& colour = Qt::blue);

// A link: blue, underlined, under a hand cursor; a click, or Enter or Space on it when it
// has the keyboard focus, runs OnClick.
class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  TLinkLabel(QWidget* parent, const QString& caption, std::function<void()> onClick);
  // As a click: runs the link's action.
  void Click();
  // Off: Enter goes on to the window's default button, and only Space runs the link. For
  // windows whose Enter means OK wherever the keyboard is.
  void SetEnterClicks(bool value) { FEnterClicks = value; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // With the keyboard on it, the link shows the focus frame as buttons do.
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> FOnClick;
  bool FEnterClicks = true;
};

// A box that draws a red rectangle around its contents while FrameVisible is set.
class TRedFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TRedFrame(QWidget* parent = nullptr);
  [[nodiscard]] bool FrameVisible() const { return FFrameVisible; }
  void SetFrameVisible(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool FFrameVisible = false;
};

// Makes Edit a password box: what is typed is masked, Placeholder shows in grey while it
// is empty (the box holds no caption of its own that typing would add to), and a small eye
// at its end shows the text and hides it again. The eye is the action named
// "actShowPassword", checked while the text shows.
QAction* MakePasswordBox(QLineEdit& edit, const QString& placeholder);

// Opens a web address or a mailto: link with the desktop's handler, as every link of the
// dialogs does.
void OpenLink(const std::string& address);

/*
 * Builds a notice window from a TNotice: an icon chosen by Failure, a bold title, the lines joined
 * by newlines, and then a right-aligned row with one button per action plus Close. An action
 * button closes the window first and then passes its key on. WA_DeleteOnClose means close frees
 * the window, so the caller creates it with new and never deletes it. ShowInCorner sizes the
 * window to its content and places it in the work area's bottom right corner.
 */
#include "ui/uNoticeWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/uFormStyle.h"
#include "ui/uWindowUtils.h"

TfrmNotice::TfrmNotice(const TNotice& notice, std::function<void(const std::string& key)> onAction)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("frmNotice");
  setAttribute(Qt::WA_DeleteOnClose);
  // News must not take the keyboard from what the person is typing.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QString::fromStdString(notice.Title));
  setFont(DialogFont());

  auto* layout = new QVBoxLayout(this);
  auto* heading = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()
                      ->standardIcon(notice.Failure ? QStyle::SP_MessageBoxCritical
                                                    : QStyle::SP_MessageBoxInformation)
                      .pixmap(32, 32));
  heading->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  QLabel* title = MakeLabel(this, QString::fromStdString(notice.Title), true, 13);
  title->setObjectName("lblTitle");
  texts->addWidget(title);
  QStringList lines;
  for (const std::string& line : notice.Lines) lines << QString::fromStdString(line);
  QLabel* text = MakeLabel(this, lines.join('\n'), false, 0, true);
  text->setObjectName("lblText");
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setMinimumWidth(300);
  texts->addWidget(text);
  heading->addLayout(texts, 1);
  layout->addLayout(heading);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (const TNoticeAction& action : notice.Actions) {
    auto* button = new QPushButton(QString::fromStdString(action.Caption), this);
    // Each button's object name is its action key, so a button can be looked up by key.
    button->setObjectName(QString::fromStdString(action.Key));
    // The key is captured by value because action is a reference into the loop. onAction is copied
    // into each button's lambda.
    connect(button, &QPushButton::clicked, this, [this, onAction, key = action.Key] {
      close();
      // An empty onAction only closes the window.
      if (onAction) onAction(key);
    });
    buttons->addWidget(button);
  }
  auto* closeButton = new QPushButton("Close", this);
  closeButton->setObjectName("btnClose");
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  buttons->addWidget(closeButton);
  layout->addLayout(buttons);
}

void TfrmNotice::ShowInCorner() {
  // adjustSize runs first, so that frameGeometry reflects the content before the corner is worked
  // out.
  adjustSize();
  const TRect area = WorkArea();
  constexpr int Margin = 12;
  // For example, a work area whose right edge is 1920 and a window 340 wide give x = 1920 - 340 -
  // 12 = 1568.
  move(area.Right - frameGeometry().width() - Margin,
       area.Bottom - frameGeometry().height() - Margin);
  show();
  raise();
}

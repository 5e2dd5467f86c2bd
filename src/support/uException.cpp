/*
 * Shows an unexpected error in a modal dialog painted as a space scene, and decides how each error
 * ends. HandleAppException sorts errors by type: the silent abort is dropped before any logging, a
 * user error gets a plain box, and anything else goes through TfrmException::Execute. Execute
 * builds the dialog, calls SetError to fill the label and size the window, and maps the pressed
 * button to a TExceptionAction. Only a send request leads on to the feedback dialog, whose
 * failures are logged rather than thrown. The search link reads FErrorText, so it relies on
 * SetError having run first.
 */
#include "support/uException.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/uCurl.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uUtils.h"
#include "support/uFeedback.h"

#ifndef ZORVANE_SEARCH_URL
#define ZORVANE_SEARCH_URL "https://www.google.com/search?q="
#endif

namespace {
// The client area that the dialog's picture is drawn for.
constexpr int ClientWidth = 422;
constexpr int ClientHeight = 190;
// Used both as the layout's side margins and to derive the error text's wrap width in
// FitToContent, so the two stay in step.
constexpr int Margin = 16;

// Plain-text format keeps a message that contains angle brackets from being read as markup; white
// text is needed because paintEvent fills the background dark.
QLabel* NewWhiteLabel(const QString& text, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}
}  // namespace

TfrmException::TfrmException(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Oooops.... Don't panic!");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Margin, 14, Margin, 12);
  layout->setSpacing(6);

  QLabel* headline = NewWhiteLabel("Captain, we have unexpected situation here!", this, true);
  QFont big = headline->font();
  big.setPointSizeF(big.pointSizeF() * 1.2);
  headline->setFont(big);
  layout->addWidget(headline);
  layout->addWidget(NewWhiteLabel(
      "It looks like some unexpected error occurred!\nPlease, provide us error details", this));

  lblError = new QTextEdit(this);
  lblError->setReadOnly(true);
  lblError->setFrameShape(QFrame::NoFrame);
  lblError->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lblError->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  lblError->viewport()->setAutoFillBackground(false);
  lblError->setStyleSheet("QTextEdit { background: transparent; color: white; }");
  lblError->document()->setDocumentMargin(0);
  QFont bold = lblError->font();
  bold.setBold(true);
  lblError->setFont(bold);
  // Placeholder text, shown only until SetError replaces it.
  lblError->setPlainText("EUnknownError\nThis error is unknown");
  layout->addWidget(lblError);

  // The href is never used as an address; activating the link runs the lambda below whatever the
  // href says.
  lblGoogle = new QLabel("<a href=\"search\" style=\"color:#4aa3ff;\">Google this error</a>", this);
  lblGoogle->setTextFormat(Qt::RichText);
  lblGoogle->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lblGoogle->setCursor(Qt::PointingHandCursor);
  lblGoogle->setToolTip(
      "Search Google for this error.\nThis dialog will not be closed, so you can create bug "
      "report if you didn't find the solution.");
  // The dialog stays open, so that the report can still be sent; the shell's failure to
  // open the address is not the user's concern.
  connect(lblGoogle, &QLabel::linkActivated, this,
          [this] { Platform().ShellOpen(SearchAddress(), ""); });
  layout->addWidget(lblGoogle);
  layout->addStretch(1);

  btnSkip = new QPushButton("Skip this message", this);
  btnSend = new QPushButton("Send bug report", this);
  btnSkip->setAutoDefault(false);
  // Enter triggers Send, and Skip cannot become the default just by taking focus.
  btnSend->setDefault(true);
  connect(btnSkip, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSend, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(btnSkip);
  buttons->addWidget(btnSend);
  layout->addLayout(buttons);
  btnSend->setFocus();
}

void TfrmException::SetError(const std::exception& e) {
  // For a class name EFoo with message "bad", FErrorText becomes "EFoo \r\nbad"; the label shows
  // it with a bare line break, and then the window is resized to fit.
  FErrorText = ExceptionClassName(e) + " \r\n" + e.what();
  QString shown = QString::fromStdString(FErrorText);
  lblError->setPlainText(shown.replace("\r\n", "\n"));
  FitToContent();
}

std::string TfrmException::SearchAddress() const {
  // The query is the label's text; encoded, so that blanks, line breaks, "&" and "#" of a
  // message stay part of it.
  return std::string(ZORVANE_SEARCH_URL) + PercentEncode(FErrorText);
}

void TfrmException::FitToContent() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, the height limits below are computed from 768 pixels and the dialog
  // is not moved.
  const int screenHeight = screen ? screen->availableGeometry().height() : 768;
  // The text laid out as the error label will lay it out, at the width it will have.
  QTextDocument text;
  text.setDefaultFont(lblError->font());
  text.setDocumentMargin(0);
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text.setDefaultTextOption(wrapping);
  text.setPlainText(lblError->toPlainText());
  // The wrap width is 422 - 2 * 16 = 390 pixels, matching the label's width inside the layout
  // margins.
  text.setTextWidth(ClientWidth - 2 * Margin);
  const int textHeight = static_cast<int>(std::ceil(text.size().height())) + 2;
  // For example, a laid-out height of 41.3 becomes 42 plus 2, so 44; on a 768-pixel screen the
  // label is capped at 384 and scrolls beyond that.
  lblError->setFixedHeight(std::min(textHeight, screenHeight / 2));
  int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(ClientWidth)
                                             : layout()->totalSizeHint().height();
  // The total height is held between 190 and three quarters of the screen, which is 576 on a
  // 768-pixel screen; the fixed size also keeps the user from resizing the dialog.
  height = std::max(ClientHeight, std::min(height, screenHeight * 3 / 4));
  setFixedSize(ClientWidth, height);
  if (screen) move(screen->availableGeometry().center() - rect().center());
}

void TfrmException::paintEvent(QPaintEvent*) {
  // The dialog's picture: deep space, a faint glow of matter falling into a black hole at
  // the right, and a sprinkle of stars.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0, QColor(10, 14, 40));
  sky.setColorAt(1, QColor(38, 12, 56));
  painter.fillRect(rect(), sky);
  // The glow is centred 70 pixels from the right edge; its inner 28 percent of the 90-pixel
  // radius, about 25 pixels, stays solid black.
  const QPointF hole(width() - 70, 62);
  QRadialGradient glow(hole, 90);
  glow.setColorAt(0, QColor(0, 0, 0, 255));
  glow.setColorAt(0.28, QColor(0, 0, 0, 255));
  glow.setColorAt(0.34, QColor(255, 170, 80, 150));
  glow.setColorAt(0.55, QColor(200, 70, 120, 60));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(hole, 90, 90);
  // No star where the text stands: the left part above the buttons.
  const QRect text(0, 0, width() * 3 / 5, height() - 40);
  // A fixed seed puts the stars in the same places on every repaint, so the sky does not jump when
  // the dialog is redrawn.
  uint32_t seed = 12345;
  for (int i = 0; i < 90; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>((seed >> 8) % static_cast<uint32_t>(width()));
    seed = seed * 1103515245u + 12345u;
    const int y = static_cast<int>((seed >> 8) % static_cast<uint32_t>(height()));
    seed = seed * 1103515245u + 12345u;
    // Brightness falls between 60 and 219.
    const int alpha = 60 + static_cast<int>((seed >> 8) % 160);
    // All three draws happen before this skip, so a skipped star does not shift the positions of
    // later ones.
    if (text.contains(x, y)) continue;
    painter.setBrush(QColor(255, 255, 255, alpha));
    painter.drawEllipse(QPointF(x, y), 0.9, 0.9);
  }
}

TExceptionAction TfrmException::Execute(const std::exception& e) {
  TfrmException dialog;
  dialog.SetError(e);
  // Closing the dialog by Escape or by the title bar counts as rejection and yields eaSkip.
  return dialog.exec() == QDialog::Accepted ? eaSendReport : eaSkip;
}

void HandleAppException(ILogger& log, const std::exception& e) {
  // Checked before logging, so an abort leaves no trace at all.
  if (dynamic_cast<const EAbort*>(&e) != nullptr) return;
  log.Print("%s: %s", ExceptionClassName(e), std::string(e.what()));
  // The error has already been logged; it is then shown as a message box without the offer of a
  // report.
  if (dynamic_cast<const EUserError*>(&e) != nullptr) {
    ShowMessageBox(e.what(), MB_OK | MB_ICONERROR);
    return;
  }
  if (TfrmException::Execute(e) != eaSendReport) return;
  try {
    TfrmFeedback::Execute(&e);
  } catch (const std::exception& failure) {
    // The handler must not raise: the report that could not be made is in the log instead.
    log.Print("%s: %s", ExceptionClassName(failure), std::string(failure.what()));
  }
}

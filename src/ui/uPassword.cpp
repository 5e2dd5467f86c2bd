/*
 * A fixed-size dialog asks for a download's password. It has a black header with the program
 * picture and an explanation, a password row, an optional red problem line under the box, a
 * warning with an optional note, and Continue and Abort buttons. Execute builds a fresh dialog for
 * each question, sets its texts through SetQuestion, runs it modally and writes the password only
 * when the dialog is accepted. SetQuestion grows the fixed height by what the problem and the note
 * need at FTextWidth, the width of their column.
 */
#include "ui/uPassword.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/uFormStyle.h"
#include "ui/uPasswordBox.h"
#include "ui/uResImageProvider.h"
#include "ui/uWindowUtils.h"

namespace {
QLabel* WhiteLabel(const QString& text, bool bold, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // The text is white so it shows on the panel that PaintBlack paints.
  label->setStyleSheet(bold ? "color: white; font-weight: bold;" : "color: white;");
  return label;
}
}  // namespace

TfrmPassword::TfrmPassword(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Password is required!");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QFont small = font();
  small.setPointSize(8);
  // The 8-point font is inherited by every child created below.
  setFont(small);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(80);
  PaintBlack(*Panel1);
  Image1 = new QLabel(Panel1);
  Image1->setFixedSize(64, 64);
  Image1->setPixmap(QPixmap::fromImage(
      ProgramPicture().scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  Label1 = WhiteLabel("This file is protected with password", true, Panel1);
  Label2 = WhiteLabel(
      "The file you are about to receive is encrypted with password. To continue download you "
      "must enter the password in the box below.",
      false, Panel1);
  Label2->setWordWrap(true);
  auto* headerText = new QVBoxLayout;
  headerText->addWidget(Label1);
  headerText->addWidget(Label2);
  auto* header = new QHBoxLayout(Panel1);
  header->setContentsMargins(8, 8, 8, 8);
  header->addWidget(Image1);
  header->addLayout(headerText, 1);

  auto* passwordLabel = new QLabel("Password:", this);
  edPassword = new QLineEdit(this);
  edPassword->setObjectName("edPassword");
  QFont bold = edPassword->font();
  bold.setBold(true);
  edPassword->setFont(bold);
  actShowPassword = MakePasswordBox(*edPassword);
  passwordLabel->setBuddy(edPassword);
  auto* passwordRow = new QHBoxLayout;
  passwordRow->setSpacing(6);
  passwordRow->addWidget(passwordLabel);
  passwordRow->addWidget(edPassword, 1);
  // Under the box, in its column: why it is asked again.
  lblProblem = new QLabel(this);
  lblProblem->setObjectName("lblProblem");
  lblProblem->setFont(bold);
  lblProblem->setStyleSheet("color: #c00000;");
  lblProblem->setWordWrap(true);
  // The problem label stays hidden until SetQuestion gives it a text; hidden widgets take no room
  // in the layout.
  lblProblem->hide();
  auto* problemRow = new QHBoxLayout;
  problemRow->setSpacing(6);

  Label4 = new QLabel("Warning!", this);
  Label4->setFont(bold);
  Label4->setAlignment(Qt::AlignTop);
  Label3 = new QLabel(
      "Due to security reasons, we don't store this password anywhere. So we don't know whether "
      "it is correct or not. Be careful!",
      this);
  Label3->setWordWrap(true);
  // The two labels share one column: the box and the warning's text start at one edge.
  const int labelWidth = std::max(passwordLabel->sizeHint().width(), Label4->sizeHint().width());
  passwordLabel->setFixedWidth(labelWidth);
  Label4->setFixedWidth(labelWidth);
  problemRow->addSpacing(labelWidth + 6);  // no spacing is laid beside a spacer
  // The column's width is the dialog's 391 pixels, less the body's two 12-pixel margins, the label
  // column and the 6-pixel spacing. For example, a label width of 50 gives 391 - 24 - 50 - 6 =
  // 311.
  FTextWidth = 391 - 12 - 12 - labelWidth - 6;
  problemRow->addWidget(lblProblem, 1);
  lblNote = new QLabel(this);
  lblNote->setObjectName("lblNote");
  lblNote->setWordWrap(true);
  lblNote->hide();
  auto* warningText = new QVBoxLayout;
  warningText->setSpacing(4);
  warningText->addWidget(Label3);
  warningText->addWidget(lblNote);
  auto* warningRow = new QHBoxLayout;
  warningRow->setSpacing(6);
  warningRow->addWidget(Label4);
  warningRow->addLayout(warningText, 1);

  Button1 = new QPushButton("Continue download", this);
  // Continue is the default button, so Enter accepts the dialog.
  Button1->setDefault(true);
  Button2 = new QPushButton("Abort", this);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 10, 12, 10);
  body->addLayout(passwordRow);
  body->addLayout(problemRow);
  body->addLayout(warningRow);
  body->addStretch(1);
  body->addLayout(buttons);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->setSpacing(0);
  all->addWidget(Panel1);
  all->addLayout(body, 1);
  // The height is 235 while the problem and the note are hidden; SetQuestion changes only the
  // height.
  setFixedSize(391, 235);
}

void TfrmPassword::SetQuestion(const TPasswordQuestion& question) {
  lblProblem->setText(QString::fromStdString(question.Problem));
  lblProblem->setVisible(!question.Problem.empty());
  lblNote->setText(QString::fromStdString(question.Note));
  lblNote->setVisible(!question.Note.empty());
  // The usual size, taller by what the texts take, so that the room above the buttons stays.
  const int spacing = style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
  int extra = 0;
  // heightForWidth gives the wrapped height at the column's width. The problem row adds the
  // style's vertical spacing, and the note adds warningText's spacing of 4. For example, a problem
  // 26 pixels tall with a spacing of 6 adds 32, making the dialog 267 tall.
  if (!question.Problem.empty()) extra += lblProblem->heightForWidth(FTextWidth) + spacing;
  if (!question.Note.empty()) extra += lblNote->heightForWidth(FTextWidth) + 4;
  setFixedSize(391, 235 + extra);
}

bool TfrmPassword::Execute(std::string& password, const TPasswordQuestion& question) {
  // A new dialog is built on each call, so nothing typed for an earlier question remains.
  TfrmPassword dialog;
  dialog.SetQuestion(question);
  dialog.edPassword->clear();
  // Focus is set before exec, so typing goes straight into the box.
  dialog.edPassword->setFocus();
  BringToFrontWhenShown(dialog);
  // Abort, Escape or closing the window returns false and leaves password untouched.
  if (dialog.exec() != QDialog::Accepted) return false;
  password = dialog.edPassword->text().toStdString();
  return true;
}

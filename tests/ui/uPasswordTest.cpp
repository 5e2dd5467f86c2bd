#include "ui/uPassword.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "UiTestSupport.h"

namespace {

TEST(Password, DialogShowsItsTexts) {
  TDesktopTestApp app;
  TfrmPassword dialog;
  EXPECT_EQ(dialog.windowTitle(), "Password is required!");
  EXPECT_EQ(dialog.size(), QSize(391, 235));
  EXPECT_EQ(dialog.Panel1->height(), 80);
  EXPECT_EQ(dialog.Image1->pixmap().size(), QSize(64, 64));
  EXPECT_EQ(dialog.Label1->text(), "This file is protected with password");
  EXPECT_TRUE(dialog.Label1->font().bold() || dialog.Label1->styleSheet().contains("bold"));
  EXPECT_EQ(dialog.Label2->text(),
            "The file you are about to receive is encrypted with password. To continue download "
            "you must enter the password in the box below.");
  EXPECT_EQ(dialog.Label4->text(), "Warning!");
  EXPECT_EQ(dialog.Label3->text(),
            "Due to security reasons, we don't store this password anywhere. So we don't know "
            "whether it is correct or not. Be careful!");
  EXPECT_TRUE(dialog.edPassword->font().bold());
  EXPECT_FALSE(dialog.lblProblem->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.lblNote->isVisibleTo(&dialog));
  EXPECT_NE(FindByText<QLabel>(&dialog, "Password:"), nullptr);
  EXPECT_EQ(dialog.Button1->text(), "Continue download");
  EXPECT_TRUE(dialog.Button1->isDefault());
  EXPECT_EQ(dialog.Button2->text(), "Abort");
}

// How the user closes the dialog, what is typed first, and what Execute gives back.
struct TCloseCase {
  const char* Name;
  QString Typed;
  std::function<void(TfrmPassword*)> Close;
  bool Result;
  std::string Password;
};

TEST(Password, ExecuteReturnsWhatTheUserConfirmed) {
  TDesktopTestApp app;
  const std::vector<TCloseCase> cases = {
      {"Enter in the empty box", "", [](TfrmPassword* d) { QTest::keyClick(d, Qt::Key_Return); },
       true, ""},
      {"Enter after typing", "pa ss", [](TfrmPassword* d) { QTest::keyClick(d, Qt::Key_Return); },
       true, "pa ss"},
      {"Continue download", "x", [](TfrmPassword* d) { d->Button1->click(); }, true, "x"},
      {"Escape", "typed", [](TfrmPassword* d) { QTest::keyClick(d, Qt::Key_Escape); }, false,
       "before"},
      {"Abort", "typed", [](TfrmPassword* d) { d->Button2->click(); }, false, "before"},
      {"close box", "typed", [](TfrmPassword* d) { d->close(); }, false, "before"},
  };
  for (const TCloseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    OnNextModal([&](QWidget* dialog) {
      auto* password = qobject_cast<TfrmPassword*>(dialog);
      ASSERT_NE(password, nullptr);
      // The design-time text never shows.
      EXPECT_EQ(password->edPassword->text(), "");
      QTest::keyClicks(password->edPassword, c.Typed);
      c.Close(password);
    });
    std::string password = "before";
    EXPECT_EQ(TfrmPassword::Execute(password), c.Result);
    EXPECT_EQ(password, c.Password);
  }
}

// The box starts empty with a grey hint, masks what is typed, and its eye shows and hides
// the text.
TEST(Password, TheBoxIsMaskedWithAToggleToShowIt) {
  TDesktopTestApp app;
  TfrmPassword dialog;
  QLineEdit& box = *dialog.edPassword;
  EXPECT_EQ(box.text(), "");
  EXPECT_EQ(box.placeholderText(), "Password");
  EXPECT_EQ(box.echoMode(), QLineEdit::Password);
  ASSERT_TRUE(box.actions().contains(dialog.actShowPassword));
  EXPECT_EQ(dialog.actShowPassword->toolTip(), "Show password");
  QTest::keyClicks(&box, "tiger");
  EXPECT_EQ(box.text(), "tiger");  // typed into the empty box, not after a word
  EXPECT_NE(box.displayText(), "tiger");
  dialog.actShowPassword->trigger();
  EXPECT_EQ(box.echoMode(), QLineEdit::Normal);
  EXPECT_EQ(box.displayText(), "tiger");
  EXPECT_EQ(dialog.actShowPassword->toolTip(), "Hide password");
  dialog.actShowPassword->trigger();
  EXPECT_EQ(box.echoMode(), QLineEdit::Password);
  EXPECT_EQ(box.text(), "tiger");
}

// Why the password is asked again, and what to know about the file's password, show under
// the box; the dialog grows to hold them whole.
TEST(Password, AQuestionShowsItsProblemAndNote) {
  TDesktopTestApp app;
  const std::string note =
      "This file does not show a wrong password for sure: with a wrong one it may arrive "
      "damaged.";
  const struct {
    TPasswordQuestion Question;
    bool Problem, Note;
  } cases[] = {
      {{"", ""}, false, false},
      {{"The password is not correct.", ""}, true, false},
      {{"", note}, false, true},
      {{"The password is not correct.", note}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Question.Problem + "|" + c.Question.Note);
    TfrmPassword dialog;
    dialog.SetQuestion(c.Question);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.lblProblem->isVisible(), c.Problem);
    EXPECT_EQ(dialog.lblNote->isVisible(), c.Note);
    EXPECT_EQ(dialog.lblProblem->text().toStdString(), c.Question.Problem);
    EXPECT_EQ(dialog.lblNote->text().toStdString(), c.Question.Note);
    EXPECT_EQ(dialog.width(), 391);
    if (!c.Problem && !c.Note) EXPECT_EQ(dialog.height(), 235);
    // Every text is whole: each label has the height its words need, and the buttons stay
    // below the texts.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (!label->isVisible() || !label->wordWrap()) continue;
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << label->text().toStdString();
      EXPECT_LE(label->mapTo(&dialog, QPoint(0, label->height())).y(),
                dialog.Button1->mapTo(&dialog, QPoint(0, 0)).y())
          << label->text().toStdString();
    }
    dialog.close();
  }
}

TEST(Password, ExecuteShowsTheQuestionWithAnEmptyBox) {
  TDesktopTestApp app;
  OnNextModal([](QWidget* dialog) {
    auto* password = qobject_cast<TfrmPassword*>(dialog);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->lblProblem->text(), "The password is not correct.");
    EXPECT_TRUE(password->lblProblem->isVisible());
    EXPECT_EQ(password->edPassword->text(), "");
    // The box takes the keyboard as the prompt comes up (offscreen, the first window of a
    // run may not be made active, so ask for the widget that holds it within the dialog).
    EXPECT_EQ(password->focusWidget(), password->edPassword);
    QTest::keyClicks(password->edPassword, "second try");
    QTest::keyClick(password, Qt::Key_Return);
  });
  std::string password = "first try";
  EXPECT_TRUE(TfrmPassword::Execute(password, {"The password is not correct.", ""}));
  EXPECT_EQ(password, "second try");
}

}  // namespace

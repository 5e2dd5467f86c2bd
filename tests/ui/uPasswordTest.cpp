#include "ui/uPassword.h"

#include <gtest/gtest.h>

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
            "whenever it is correct or not. Be careful!");
  EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(dialog.edPassword->font().bold());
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

}  // namespace

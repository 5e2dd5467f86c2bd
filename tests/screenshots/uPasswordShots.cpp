// The password prompt of a pickup whose chunks are encrypted.
#include <QLineEdit>

#include "DialogTestSupport.h"
#include "ModalScript.h"
#include "ScreenshotSupport.h"
#include "ui/uPassword.h"

namespace {

TEST(PasswordShots, Prompt) {
  TDialogTestApp app;
  TModalScript script(30000);
  script.Then<TfrmPassword>([](TfrmPassword& d) {
    SaveScreenshot(d, "password-empty");
    d.edPassword->setText("correct horse");
    SaveScreenshot(d, "password");
    d.actShowPassword->trigger();
    SaveScreenshot(d, "password-shown");
    d.reject();
  });
  std::string password = "unchanged";
  EXPECT_FALSE(TfrmPassword::Execute(password));
  EXPECT_EQ(password, "unchanged");
}

// Asked again after a wrong password, for a file whose processor does not show a wrong
// password for sure.
TEST(PasswordShots, AskedAgain) {
  TDialogTestApp app;
  TModalScript script(30000);
  script.Then<TfrmPassword>([](TfrmPassword& d) {
    SaveScreenshot(d, "password-again");
    d.reject();
  });
  std::string password;
  EXPECT_FALSE(TfrmPassword::Execute(
      password, {"The password is not correct.",
                 "This file does not show a wrong password for sure: with a wrong one it may "
                 "arrive damaged."}));
}

}  // namespace

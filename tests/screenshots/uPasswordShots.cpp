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
    d.edPassword->setText("correct horse");
    SaveScreenshot(d, "password");
    d.reject();
  });
  std::string password = "unchanged";
  EXPECT_FALSE(TfrmPassword::Execute(password));
  EXPECT_EQ(password, "unchanged");
}

}  // namespace

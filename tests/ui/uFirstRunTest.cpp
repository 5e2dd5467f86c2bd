/*
 * Tests the first-run wizard: its pages and the Steps table that drives Next and Back, the
 * blank-field checks, sign-in and registration against a reference service or an unreachable one,
 * the proxy dialog, links and cancelling. It also tests how FirstRunCheck and the main window's
 * creation act on the wizard's result. WizardTest builds the wizard lazily through Wizard(), so a
 * test can change settings first, and its helpers press a button and then check the page, the Next
 * caption and Back's state. The other fixtures answer the wizard with a TModalScript and check
 * settings writes, message boxes, sounds and started transfers.
 */
#include "ui/uFirstRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>

#include "ModalScript.h"
#include "SettingsTestSupport.h"
#include "UiTestSupport.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "services/uLinks.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "transfer/PipelineSupport.h"
#include "ui/uFormStyle.h"
#include "ui/uMainForm.h"
#include "ui/uProxySettings.h"
#include "ui/uResImageProvider.h"
#include "ui/uSettings.h"
#include "webservice/uWebService.h"

namespace {
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

enum TButton { Next, Back };

// Where a press of a navigation button should lead.
struct TMove {
  TButton Button;
  int Page;
  const char* NextCaption;
  bool BackEnabled;
};

class WizardTest : public ::testing::Test {
 protected:
  // Built on first use, then shown and activated; focus checks need an active window, so the test
  // waits for it.
  TfrmWizard& Wizard() {
    if (!FWizard) {
      FWizard = std::make_unique<TfrmWizard>();
      FWizard->show();
      FWizard->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(FWizard.get()));
    }
    return *FWizard;
  }
  void Press(TButton button) {
    QTest::mouseClick(button == Next ? Wizard().btnNext : Wizard().btnBack, Qt::LeftButton);
  }
  // The trace is opened after the press, so a failure names the page that was expected.
  void Moves(const std::vector<TMove>& moves) {
    for (const TMove& move : moves) {
      Press(move.Button);
      SCOPED_TRACE("to page " + std::to_string(move.Page));
      ExpectPage(move.Page, move.NextCaption, move.BackEnabled);
    }
  }
  void ExpectPage(int page, const char* nextCaption, bool backEnabled) {
    EXPECT_EQ(Wizard().CurrentPage(), page);
    EXPECT_EQ(Wizard().btnNext->text(), nextCaption);
    EXPECT_EQ(Wizard().btnBack->isEnabled(), backEnabled);
  }
  // setText changes the fields without moving focus, so no leave-the-field handler runs.
  void FillAccountDetails(const char* user, const char* password, const char* email) {
    Wizard().edUserName->setText(user);
    Wizard().edPassword->setText(password);
    Wizard().edEMail->setText(email);
  }
  void FillNewAccount(const char* first, const char* last, const char* user, const char* password,
                      const char* email) {
    Wizard().edFirstName->setText(first);
    Wizard().edLastName->setText(last);
    Wizard().edNewUserName->setText(user);
    Wizard().edNewPassword->setText(password);
    Wizard().edNewEMail->setText(email);
  }
  // The setting as stored, without any conversion.
  std::string Raw(const char* key) { return AppSettings->GetString(key); }

  // By default no service can be reached; tests that need one set their own URL. The body runs
  // after App exists, so the setting lands in its settings.
  WizardTest() { AppSettings->SetString("ServiceURL", UnreachableService); }

  TDesktopTestApp App;
  std::unique_ptr<TfrmWizard> FWizard;
};

// The Next caption ends in a right-pointing double angle quote, U+00BB.
const char* const NextCaption = "Next \u00bb";

// Checks the window's title, size, buttons, the six named pages, the choices and the empty masked
// password, and that no warning shows at the start.
TEST_F(WizardTest, WindowPagesAndChoices) {
  TfrmWizard& wizard = Wizard();
  EXPECT_EQ(wizard.windowTitle(), "Welcome to Zorvane!");
  EXPECT_EQ(wizard.size(), QSize(503, 377));
  EXPECT_EQ(wizard.minimumSize(), QSize(460, 360));
  EXPECT_TRUE(wizard.btnNext->isDefault());
  EXPECT_TRUE(wizard.btnNext->font().bold());
  EXPECT_EQ(wizard.btnBack->text(), "\u00ab Back");
  EXPECT_EQ(wizard.btnExit->text(), "Exit");
  EXPECT_EQ(wizard.btnProxy->text(), "Proxy...");
  const char* captions[] = {"0:Welcome",         "1:File ID", "2:Download",
                            "3:Account details", "4:Finish",  "5:New account"};
  ASSERT_EQ(wizard.pcPages->count(), 6);
  for (int page = 0; page < 6; ++page)
    EXPECT_EQ(wizard.pcPages->widget(page)->objectName(), captions[page]);
  EXPECT_EQ(wizard.rbDownloadFile->text(), "I have been sent a file");
  EXPECT_EQ(wizard.rbExistingAccount->text().toStdString(), "I have an account on " + SiteName());
  EXPECT_EQ(wizard.rbNewAccount->text().toStdString(),
            "I want to register new " + SiteName() + " account");
  EXPECT_EQ(wizard.lblVisit->text().toStdString(), "Visit " + SiteURL());
  // The sign-in password starts empty under a grey placeholder, masked.
  EXPECT_EQ(wizard.edPassword->text(), "");
  EXPECT_EQ(wizard.edPassword->placeholderText(), "Your Zorvane password");
  EXPECT_EQ(wizard.edPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(wizard.edNewPassword->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(wizard.lblCantBeBlank->isVisible());
  EXPECT_FALSE(wizard.shpRequired->FrameVisible());

  // It opens on the welcome page with the new-account choice.
  EXPECT_TRUE(wizard.rbNewAccount->isChecked());
  ExpectPage(0, NextCaption, false);
  // One {Next, Prev} pair per page, with -1 for no move. With new account chosen: welcome leads to
  // 5, 5 and 3 lead to the finish page 4, which steps back to 5, and 1 leads to 2, which finishes.
  EXPECT_EQ(wizard.Steps, (TWizardSteps{{5, -1}, {2, 0}, {-1, 1}, {4, 0}, {-1, 5}, {4, 0}}));
}

// Both warning labels are made visible so that they are measured too; CutOffTexts lists the texts
// that do not fit their widgets.
TEST_F(WizardTest, NoTextIsCutOffOnAnyPage) {
  TfrmWizard& wizard = Wizard();
  wizard.lblCantBeBlank->setVisible(true);
  wizard.lblFillAll->setVisible(true);
  for (int page = 0; page < 6; ++page) {
    wizard.ShowPage(page);
    EXPECT_THAT(CutOffTexts(wizard), IsEmpty()) << "page " << page;
  }
}

// Choosing the download points welcome's Next at page 1; the finish page's Prev stays at 5 because
// the download path never passes through page 4.
TEST_F(WizardTest, PickingUpAFileGoesThroughTheFileIDAndFinishesWithIt) {
  QTest::mouseClick(Wizard().rbDownloadFile, Qt::LeftButton);
  EXPECT_EQ(Wizard().Steps[0].Next, 1);
  EXPECT_EQ(Wizard().Steps[4].Prev, 5);  // left as it was
  Moves({{Next, 1, NextCaption, true}});
  // An empty File ID, or blanks only, is refused on the page itself.
  for (const char* empty : {"", " \r\n"}) {
    Wizard().edFileID->setText(empty);
    Moves({{Next, 1, NextCaption, true}});
    EXPECT_TRUE(Wizard().lblFileIDEmpty->isVisible()) << empty;
    EXPECT_EQ(Wizard().lblFileIDEmpty->text(), "Enter the File ID from the notice you received.");
  }
  // Pasted with a line break and blanks around it.
  Wizard().edFileID->setText("  K7XM2P9Q \r\n");
  EXPECT_FALSE(Wizard().lblFileIDEmpty->isVisible());
  Moves({{Next, 2, "Finish", true},
         {Back, 1, NextCaption, true},
         {Back, 0, NextCaption, false},
         {Next, 1, NextCaption, true},
         {Next, 2, "Finish", true}});
  // Next on the page captioned Finish closes the wizard with the download result.
  Press(Next);
  EXPECT_FALSE(Wizard().isVisible());
  EXPECT_EQ(Wizard().Result(), frrDownloadFile);
  EXPECT_EQ(Wizard().DownloadFileID(), "K7XM2P9Q");
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

TEST_F(WizardTest, SigningInGoesThroughTheAccountDetails) {
  TReferenceService service;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  QTest::mouseClick(Wizard().rbExistingAccount, Qt::LeftButton);
  Moves(
      {{Next, 3, NextCaption, true}, {Back, 0, NextCaption, false}, {Next, 3, NextCaption, true}});
  FillAccountDetails("demo", "demo", "demo@example.com");
  Moves({{Next, 4, "Finish", true}, {Back, 3, NextCaption, true}, {Next, 4, "Finish", true}});
  Press(Next);
  EXPECT_EQ(Wizard().Result(), frrRegistered);
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// ShowPage(4) jumps straight to the finish page after Back, without a second registration; Next
// there then ends with registered.
TEST_F(WizardTest, RegisteringGoesThroughTheNewAccount) {
  TReferenceService service;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  Moves(
      {{Next, 5, NextCaption, true}, {Back, 0, NextCaption, false}, {Next, 5, NextCaption, true}});
  FillNewAccount("Anna", "Lee", "anna_lee", "secret", "anna@example.com");
  Moves({{Next, 4, "Finish", true}, {Back, 5, NextCaption, true}});
  Wizard().ShowPage(4);
  Press(Next);
  EXPECT_EQ(Wizard().Result(), frrRegistered);
}

// Member pointers let one loop check each choice with its page's first edit. Space on Next presses
// it as the keyboard would, and after Back the focus must return to Next.
TEST_F(WizardTest, EachPageWithFieldsOpensWithTheKeyboardInTheFirst) {
  struct {
    QRadioButton* TfrmWizard::*Choice;
    QLineEdit* TfrmWizard::*First;
  } cases[] = {{&TfrmWizard::rbDownloadFile, &TfrmWizard::edFileID},
               {&TfrmWizard::rbExistingAccount, &TfrmWizard::edUserName},
               {&TfrmWizard::rbNewAccount, &TfrmWizard::edFirstName}};
  for (const auto& c : cases) {
    QTest::mouseClick(Wizard().*c.Choice, Qt::LeftButton);
    QTest::keyClick(Wizard().btnNext, Qt::Key_Space);
    EXPECT_TRUE((Wizard().*c.First)->hasFocus());
    Press(Back);
    EXPECT_TRUE(Wizard().btnNext->hasFocus());  // Enter moves on
  }
}

// The register button on the details page switches the choice, so welcome's Next and the finish
// page's Prev both point at 5.
TEST_F(WizardTest, RegisterNewAccountOnTheDetailsPageSwitchesTheChoice) {
  QTest::mouseClick(Wizard().rbExistingAccount, Qt::LeftButton);
  Press(Next);
  EXPECT_EQ(Wizard().Steps[4].Prev, 3);
  QTest::mouseClick(Wizard().btnRegister, Qt::LeftButton);
  ExpectPage(5, NextCaption, true);
  EXPECT_TRUE(Wizard().rbNewAccount->isChecked());
  EXPECT_EQ(Wizard().Steps[0].Next, 5);
  EXPECT_EQ(Wizard().Steps[4].Prev, 5);
}

// The first blank field, in the order user name, password, e-mail, gets the focus, and the frame
// and warning show. The service is not called and nothing is written.
TEST_F(WizardTest, BlankAccountDetailsAreMarkedAndNothingIsSent) {
  auto recorder = TSettingsRecorder::Install();
  QTest::mouseClick(Wizard().rbExistingAccount, Qt::LeftButton);
  Press(Next);
  TfrmWizard& wizard = Wizard();
  struct {
    const char* User;
    const char* Password;
    const char* EMail;
    QLineEdit* TfrmWizard::*Focused;
  } cases[] = {{"", "", "", &TfrmWizard::edUserName},
               {"demo", "", "demo@example.com", &TfrmWizard::edPassword},
               {"demo", "demo", "", &TfrmWizard::edEMail}};
  for (const auto& c : cases) {
    FillAccountDetails(c.User, c.Password, c.EMail);
    wizard.btnNext->setFocus();
    Press(Next);
    EXPECT_EQ(wizard.CurrentPage(), 3);
    EXPECT_TRUE((wizard.*c.Focused)->hasFocus()) << c.User << "/" << c.Password;
    EXPECT_TRUE(wizard.shpRequired->FrameVisible());
    EXPECT_TRUE(wizard.lblCantBeBlank->isVisible());
    EXPECT_EQ(wizard.lblCantBeBlank->text(), "These fields can't be blank!");
  }
  // The service was not asked (it cannot be reached: asking would have failed), no box.
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());
  EXPECT_THAT(recorder->Writes, IsEmpty());

  // Any change of text in the account edits of both pages takes the marks away.
  for (QLineEdit* edit : {wizard.edEMail, wizard.edFirstName}) {
    Press(Next);
    ASSERT_TRUE(wizard.lblCantBeBlank->isVisible());
    edit->setText("a");
    EXPECT_FALSE(wizard.shpRequired->FrameVisible());
    EXPECT_FALSE(wizard.lblCantBeBlank->isVisible());
    edit->clear();
  }
}

// The focus goes to the first blank field in the order first name, last name, user name, password,
// e-mail, whatever follows it. For example, a blank last name wins over a blank user name.
TEST_F(WizardTest, BlankNewAccountFieldsAreMarkedInTheirOrder) {
  TfrmWizard& wizard = Wizard();
  Press(Next);
  struct {
    const char* Fields[5];
    QLineEdit* TfrmWizard::*Focused;
  } cases[] = {
      {{"", "", "", "", ""}, &TfrmWizard::edFirstName},
      {{"Anna", "", "", "", "a@example.com"}, &TfrmWizard::edLastName},
      {{"Anna", "Lee", "", "pw", "a@example.com"}, &TfrmWizard::edNewUserName},
      {{"Anna", "Lee", "anna", "", ""}, &TfrmWizard::edNewPassword},
      {{"Anna", "Lee", "anna", "pw", ""}, &TfrmWizard::edNewEMail},
  };
  for (const auto& c : cases) {
    // Focus away from the last name first: leaving it would fill the user name.
    wizard.btnNext->setFocus();
    FillNewAccount(c.Fields[0], c.Fields[1], c.Fields[2], c.Fields[3], c.Fields[4]);
    Press(Next);
    EXPECT_EQ(wizard.CurrentPage(), 5);
    EXPECT_TRUE((wizard.*c.Focused)->hasFocus()) << c.Fields[0] << c.Fields[1] << c.Fields[2];
    EXPECT_TRUE(wizard.lblFillAll->isVisible());
    EXPECT_EQ(wizard.lblFillAll->text(), "You need to fill all fields");
  }
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());
}

// A wrong password keeps the details page, goes to the error handler and writes nothing. The right
// one writes user name, password and e-mail in that order and moves to the finish page.
TEST_F(WizardTest, SignInChecksTheDetailsWithTheServiceAndStoresThem) {
  TReferenceService service;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  auto recorder = TSettingsRecorder::Install();
  QTest::mouseClick(Wizard().rbExistingAccount, Qt::LeftButton);
  Press(Next);

  FillAccountDetails("demo", "wrong", "demo@example.com");
  Press(Next);
  EXPECT_EQ(Wizard().CurrentPage(), 3);
  EXPECT_THAT(App.Platform().HandledErrors(),
              ElementsAre("EUserError: Authentication error. Make sure your login/password are "
                          "correct!"));
  EXPECT_THAT(recorder->Writes, IsEmpty());

  FillAccountDetails("demo", "demo", "me@example.com");
  Press(Next);
  EXPECT_EQ(Wizard().CurrentPage(), 4);
  EXPECT_THAT(recorder->Writes, ElementsAre("UserName", "Password", "EMail"));
  EXPECT_EQ(Raw("UserName"), "demo");
  EXPECT_EQ(Raw("Password"), "demo");
  EXPECT_EQ(Raw("EMail"), "me@example.com");
}

// With no service the HTTP error goes to the handler, the page stays, and no user name is stored.
TEST_F(WizardTest, SignInWithoutAServiceGoesToTheHandlerAndStays) {
  QTest::mouseClick(Wizard().rbExistingAccount, Qt::LeftButton);
  Press(Next);
  FillAccountDetails("demo", "demo", "demo@example.com");
  Press(Next);
  EXPECT_EQ(Wizard().CurrentPage(), 3);
  ASSERT_EQ(App.Platform().HandledErrors().size(), 1u);
  EXPECT_THAT(App.Platform().HandledErrors()[0], ::testing::StartsWith("EHttpError: "));
  EXPECT_EQ(Raw("UserName"), "");
}

// A taken name is shown as a warning box with the service's error text and does not go to the
// error handler; nothing is stored. A new name then registers, is stored, and the service reports
// 10 credits for the account.
TEST_F(WizardTest, RegistrationCreatesTheAccountAndATakenNameIsAWarning) {
  TReferenceService service;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  auto recorder = TSettingsRecorder::Install();
  Press(Next);

  FillNewAccount("Dee", "Mo", "demo", "pw", "dee@example.com");
  Press(Next);
  EXPECT_EQ(Wizard().CurrentPage(), 5);
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text, "Error (3): This user name is already taken");
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_OK | MB_ICONWARNING);
  EXPECT_THAT(recorder->Writes, IsEmpty());

  FillNewAccount("Anna", "Lee", "anna_lee", "s3cret", "anna@example.com");
  Press(Next);
  EXPECT_EQ(Wizard().CurrentPage(), 4);
  EXPECT_THAT(recorder->Writes, ElementsAre("UserName", "Password", "EMail"));
  EXPECT_EQ(Raw("UserName"), "anna_lee");
  EXPECT_EQ(Raw("Password"), "s3cret");
  EXPECT_EQ(Raw("EMail"), "anna@example.com");
  // The service knows the new account.
  EXPECT_EQ(WebService->GetAccountInfo("anna_lee", "s3cret").CreditsCount, 10);
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// Leaving the last name fills an empty user name with first and last name joined by "_",
// lower-cased for A to Z only. Hyphens and apostrophes stay, and so does an accented capital.
// Either name empty leaves it empty, and an existing user name is kept.
TEST_F(WizardTest, LeavingTheLastNameFillsAnEmptyUserName) {
  struct {
    const char* First;
    const char* Last;
    const char* User;
    const char* Expected;
  } cases[] = {{"Anna", "Lee", "", "anna_lee"},
               {"ANNA-MARIE", "O'Neil", "", "anna-marie_o'neil"},
               {"\u00c9mile", "Zola", "", "\u00c9mile_zola"},  // only A to Z change
               {"Anna", "", "", ""},
               {"", "Lee", "", ""},
               {"Anna", "Lee", "annalee", "annalee"}};
  TfrmWizard& wizard = Wizard();
  Press(Next);
  for (const auto& c : cases) {
    FillNewAccount(c.First, c.Last, c.User, "", "");
    // The Tab from the last name is what fills the user name; setText alone does not.
    wizard.edLastName->setFocus();
    QTest::keyClick(wizard.edLastName, Qt::Key_Tab);
    EXPECT_FALSE(wizard.edLastName->hasFocus());
    EXPECT_EQ(wizard.edNewUserName->text(), QString::fromUtf8(c.Expected)) << c.First << c.Last;
  }
}

// The check box switches the new password between masked and plain, each click.
TEST_F(WizardTest, ShowPasswordUnmasksTheNewPassword) {
  TfrmWizard& wizard = Wizard();
  Press(Next);
  EXPECT_EQ(wizard.edNewPassword->echoMode(), QLineEdit::Password);
  QTest::mouseClick(wizard.chkShowPassword, Qt::LeftButton);
  EXPECT_EQ(wizard.edNewPassword->echoMode(), QLineEdit::Normal);
  QTest::mouseClick(wizard.chkShowPassword, Qt::LeftButton);
  EXPECT_EQ(wizard.edNewPassword->echoMode(), QLineEdit::Password);
}

// The sign-in password is typed masked; the eye at the box's end shows it and hides it,
// and what is typed is what signs in.
TEST_F(WizardTest, TheSignInPasswordIsMaskedAndTheEyeShowsIt) {
  TfrmWizard& wizard = Wizard();
  QTest::keyClicks(wizard.edPassword, "demo");
  EXPECT_EQ(wizard.edPassword->text(), "demo");
  EXPECT_NE(wizard.edPassword->displayText(), "demo");
  auto* eye = wizard.edPassword->findChild<QAction*>("actShowPassword");
  ASSERT_NE(eye, nullptr);
  eye->trigger();
  EXPECT_EQ(wizard.edPassword->displayText(), "demo");
  eye->trigger();
  EXPECT_EQ(wizard.edPassword->echoMode(), QLineEdit::Password);
}

// The paste button trims the clipboard's blanks and line break before the ID is shown.
TEST_F(WizardTest, PasteFromClipboardTakesTheFileIDWithoutTheBlanksAroundIt) {
  QGuiApplication::clipboard()->setText("  K7XM2P9Q \r\n");
  QTest::mouseClick(Wizard().rbDownloadFile, Qt::LeftButton);
  Press(Next);
  QTest::mouseClick(Wizard().btnPaste, Qt::LeftButton);
  EXPECT_EQ(Wizard().edFileID->text(), "K7XM2P9Q");
  EXPECT_EQ(Wizard().DownloadFileID(), "K7XM2P9Q");
}

// The script answers the next modal of that type. The proxy dialog's OK stores the proxy at once,
// with the flag kept as the text "True".
TEST_F(WizardTest, ProxyOpensTheProxyDialog) {
  TModalScript script;
  script.Then<TfrmProxySettings>([](TfrmProxySettings& dialog) {
    QTest::mouseClick(dialog.chkUseProxy, Qt::LeftButton);
    dialog.edProxyServer->setText("proxy.local");
    dialog.edProxyPort->setText("3128");
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  QTest::mouseClick(Wizard().btnProxy, Qt::LeftButton);
  EXPECT_EQ(Raw("UseProxy"), "True");
  EXPECT_EQ(Raw("ProxyHost"), "proxy.local");
  EXPECT_EQ(Raw("ProxyPort"), "3128");
}

// Before sign-in the proxy has seen no account request. After it, the request appears in its log,
// so the check went through the proxy set from the wizard.
TEST_F(WizardTest, TheAccountCheckGoesThroughTheProxySetWithProxy) {
  TReferenceService service;
  TProxy proxy;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  TModalScript script;
  script.Then<TfrmProxySettings>([&](TfrmProxySettings& dialog) {
    QTest::mouseClick(dialog.chkUseProxy, Qt::LeftButton);
    dialog.edProxyServer->setText("127.0.0.1");
    dialog.edProxyPort->setText(QString::number(proxy.Port()));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  QTest::mouseClick(Wizard().btnProxy, Qt::LeftButton);
  EXPECT_THAT(proxy.Log(), ::testing::Not(HasSubstr("/ftpusers/")));
  QTest::mouseClick(Wizard().rbExistingAccount, Qt::LeftButton);
  Press(Next);
  FillAccountDetails("demo", "demo", "demo@example.com");
  Press(Next);
  EXPECT_EQ(Wizard().CurrentPage(), 4);
  EXPECT_THAT(proxy.Log(), HasSubstr("/ftpusers/"));
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// Each link opens the site address, in click order: site, FAQ, then the page reached from the
// details page's send-again link.
TEST_F(WizardTest, LinksOpenTheServicesSite) {
  TfrmWizard& wizard = Wizard();
  QTest::mouseClick(wizard.lblVisit, Qt::LeftButton);
  QTest::mouseClick(wizard.lblFAQ, Qt::LeftButton);
  QTest::mouseClick(wizard.rbExistingAccount, Qt::LeftButton);
  Press(Next);
  QTest::mouseClick(wizard.lblSendAgain, Qt::LeftButton);
  EXPECT_THAT(App.Platform().ShellOpens(),
              ElementsAre(SiteURL(), SiteURL() + "/faq/", SiteURL() + "/oss6/"));
}

// Twelve rounds: each page, ended by Exit or by the close box. reset() gives every round a fresh
// wizard, and the result is cancel each time.
TEST_F(WizardTest, ExitOrTheCloseBoxOnAnyPageCancels) {
  for (int page = 0; page < 6; ++page) {
    for (bool closeBox : {false, true}) {
      FWizard.reset();
      TfrmWizard& wizard = Wizard();
      QTest::mouseClick(wizard.rbDownloadFile, Qt::LeftButton);
      wizard.ShowPage(page);
      if (closeBox)
        wizard.close();
      else
        QTest::mouseClick(wizard.btnExit, Qt::LeftButton);
      EXPECT_FALSE(wizard.isVisible());
      EXPECT_EQ(wizard.Result(), frrCancel) << page;
    }
  }
}

// Execute runs the wizard modally and returns its result. Exit and Escape cancel, and the download
// path, with Next pressed twice after the ID, returns the download result.
TEST_F(WizardTest, ExecuteRunsModallyAndReturnsTheResult) {
  struct {
    std::function<void(TfrmWizard&)> Answer;
    TFirsRunResult Result;
  } cases[] = {
      {[](TfrmWizard& w) { QTest::mouseClick(w.btnExit, Qt::LeftButton); }, frrCancel},
      {[](TfrmWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }, frrCancel},
      {[](TfrmWizard& w) {
         QTest::mouseClick(w.rbDownloadFile, Qt::LeftButton);
         QTest::mouseClick(w.btnNext, Qt::LeftButton);
         QTest::keyClicks(w.edFileID, "K7XM2P9Q");
         for (int i = 0; i < 2; ++i) QTest::mouseClick(w.btnNext, Qt::LeftButton);
       },
       frrDownloadFile},
  };
  for (const auto& c : cases) {
    TfrmWizard wizard;
    TModalScript script;
    script.Then<TfrmWizard>(c.Answer);
    EXPECT_EQ(wizard.Execute(), c.Result);
  }
}

// The pipeline app uses the fixture's service, so Service must stay declared above it.
class FirstRunTest : public ::testing::Test {
 protected:
  TReferenceService Service;
  TPipelineApp App{Service};

  FirstRunTest() { ImageProvider = std::make_shared<TResImageProvider>(); }
};

// The watchdog waits 3000 ms; with a stored account no wizard shows and the check returns no
// result.
TEST_F(FirstRunTest, AStoredAccountNeedsNoWizard) {
  TModalScript watchdog(3000);  // a wizard that showed would fail the test and be closed
  EXPECT_EQ(FirstRunCheck(), std::nullopt);
}

// Clearing the user name makes the check open the wizard. A sign-in there is saved and announced
// in one box.
TEST_F(FirstRunTest, ARegisteredAccountIsSavedAndSaidSo) {
  AppSettings->SetString("UserName", "");
  TModalScript script;
  script.Then<TfrmWizard>([](TfrmWizard& wizard) {
    QTest::mouseClick(wizard.rbExistingAccount, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    wizard.edUserName->setText("demo");
    wizard.edPassword->setText("demo");
    wizard.edEMail->setText("demo@example.com");
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
  });
  EXPECT_EQ(FirstRunCheck(), frrRegistered);
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text, "Account information saved");
  EXPECT_EQ(AppSettings->GetString("UserName"), "demo");
}

// A file is sent first to get a real ID. Finishing the wizard with that ID starts the pickup at
// once, the received bytes match the original, and no box is shown.
TEST_F(FirstRunTest, APickupFromTheWizardStartsAtOnce) {
  const std::string file = App.Path("photo.bin");
  MakeFile(file, "random", 700000);
  const std::string fileID = App.Send(file);
  ASSERT_FALSE(fileID.empty());
  AppSettings->SetString("UserName", "");
  TModalScript script;
  script.Then<TfrmWizard>([&](TfrmWizard& wizard) {
    QTest::mouseClick(wizard.rbDownloadFile, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    QTest::keyClicks(wizard.edFileID, QString::fromStdString(fileID));
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
  });
  EXPECT_EQ(FirstRunCheck(), frrDownloadFile);
  App.WaitForTransfer();
  EXPECT_EQ(App.Downloads, 1);
  EXPECT_EQ(ReadFileText(App.LastReceived), ReadFileText(file));
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());
}

// Exit after typing a name writes no setting, shows no box and starts no transfer.
TEST_F(FirstRunTest, CancellingSavesNothing) {
  AppSettings->SetString("UserName", "");
  auto recorder = TSettingsRecorder::Install();
  TModalScript script;
  script.Then<TfrmWizard>([](TfrmWizard& wizard) {
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    wizard.edFirstName->setText("Anna");
    QTest::mouseClick(wizard.btnExit, Qt::LeftButton);
  });
  EXPECT_EQ(FirstRunCheck(), frrCancel);
  EXPECT_THAT(recorder->Writes, IsEmpty());
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());
  EXPECT_FALSE(TransferManager->Running());
}
}  // namespace

namespace {
// The main window's creation with no account stored, over a transfer manager that only
// records what it is asked.
class FirstStartTest : public ::testing::Test {
 protected:
  FirstStartTest() {
    App.Platform().SetTickSource([this] { return Now.load(); });
    AppSettings->SetString("ServiceURL", Service.HttpURL());
  }
  // The tick source captures this, so it is cleared before the fixture goes away.
  ~FirstStartTest() override { App.Platform().SetTickSource({}); }

  TReferenceService Service;
  TDesktopTestApp App;
  TScriptedTransfers Transfers;
  // Start time in milliseconds; the pickup's start is read from it.
  std::atomic<uint32_t> Now{5000};
};

// The pickup is timed from tick 5000, when the wizard started it. At 6999 the 2000000 bytes took
// 1999 ms, just over 1000 bytes a millisecond, which the speed text gives as 1000 KB/s.
TEST_F(FirstStartTest, APickupChosenInTheWizardStartsAndIsTimedFromItsStart) {
  TModalScript script;
  script.Then<TfrmWizard>([](TfrmWizard& wizard) {
    EXPECT_THAT(LoggerService->GetContent(), HasSubstr("[TfrmMain]: Application started"));
    QTest::mouseClick(wizard.rbDownloadFile, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    QTest::keyClicks(wizard.edFileID, "K7XM2P9Q");
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
  });
  TfrmMain main;
  EXPECT_THAT(Transfers->Started(), ElementsAre("download K7XM2P9Q"));
  // Two seconds and two million bytes after the pickup started: 1000 bytes a millisecond.
  Now = 5000 + 1999;
  Transfers->Transferred = 2000000;
  EXPECT_EQ(main.TransferSpeed.GetSpeedAsStr(), "1000 KB/s");
  EXPECT_THAT(App.Platform().SoundsPlayed(), Contains("resource:success"));
}

// No sound has played when the details page's Next is pressed. The box saying the account was
// saved comes from the main window's creation, and no transfer starts.
TEST_F(FirstStartTest, ASavedAccountIsAnnouncedBeforeTheStartupSound) {
  TModalScript script;
  script.Then<TfrmWizard>([this](TfrmWizard& wizard) {
    QTest::mouseClick(wizard.rbExistingAccount, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    wizard.edUserName->setText("demo");
    wizard.edPassword->setText("demo");
    wizard.edEMail->setText("demo@example.com");
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    EXPECT_THAT(App.Platform().SoundsPlayed(), IsEmpty());
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
  });
  TfrmMain main;
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text, "Account information saved");
  EXPECT_EQ(AppSettings->GetString("UserName"), "demo");
  EXPECT_THAT(Transfers->Started(), IsEmpty());
}

// A cancelled wizard does not cut the creation short: the sound plays and the menu exists.
// Terminate is emitted only later, once the event loop runs, which WaitUntil waits for.
TEST_F(FirstStartTest, ACancelledWizardEndsTheProgramOnceTheLoopRuns) {
  TModalScript script;
  script.Then<TfrmWizard>(
      [](TfrmWizard& wizard) { QTest::mouseClick(wizard.btnExit, Qt::LeftButton); });
  TfrmMain main;
  QSignalSpy terminate(&main, &TfrmMain::Terminate);
  // Its creation completes: the start-up sound plays, the menu exists.
  EXPECT_THAT(App.Platform().SoundsPlayed(), Contains("resource:success"));
  EXPECT_NE(main.ASettings, nullptr);
  EXPECT_EQ(terminate.count(), 0);
  ASSERT_TRUE(WaitUntil([&] { return terminate.count() == 1; }));
  EXPECT_THAT(Transfers->Started(), IsEmpty());
  EXPECT_EQ(AppSettings->GetString("UserName"), "");
}

// frmSettings points at the local window only for the command; it is reset before that window is
// destroyed, so it does not dangle.
TEST_F(FirstStartTest, SettingsCommandShowsTheSettingsWindow) {
  AppSettings->SetString("UserName", "demo");
  TfrmMain main;
  TfrmSettings settings(&main);
  frmSettings = &settings;
  main.alMainExecute(TfrmMain::cmdSettings);
  EXPECT_TRUE(settings.isVisible());
  EXPECT_EQ(settings.lblUserName->text(), "demo");  // loaded as it showed
  frmSettings = nullptr;
}
}  // namespace

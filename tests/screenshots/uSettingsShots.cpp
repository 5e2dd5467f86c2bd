// Every page of the settings window, the proxy dialog and every page of the first-run
// wizard, with the pages that tell what is missing.
#include <QApplication>
#include <QDeadlineTimer>

#include "ScreenshotSupport.h"
#include "chunks/uCUDA.h"
#include "core/uAppSettings.h"
#include "core/uReg.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "ui/uFirstRun.h"
#include "ui/uProxySettings.h"
#include "ui/uResImageProvider.h"
#include "ui/uSettings.h"

namespace {
class SettingsShots : public ::testing::Test {
 protected:
  SettingsShots() {
    ImageProvider = std::make_shared<TResImageProvider>();
    AppSettings->SetString("ServiceURL", Service.HttpURL());
    AppSettings->SetString("UserName", "demo");
    AppSettings->SetString("Password", "demo");
    AppSettings->SetString("EMail", "demo@example.com");
    AppSettings->SetString("DownloadDir", "/home/demo/Documents/My Downloads");
    AppSettings->SetString("ContactsFile", "/home/demo/contacts.vcf");
    AppSettings->SetString("ThreadsCount", "4");
    AppSettings->SetString("ChunkSize", "5242880");
    WriteMissingDefaults(*AppSettings);
    CUDA = std::make_shared<TCUDA>(std::vector<std::string>{GAES32_PATH});
  }

  TReferenceService Service;
  TTestApp App;
};

TEST_F(SettingsShots, SettingsPages) {
  TfrmSettings settings;
  settings.show();
  // The account page shows what the service answered.
  QDeadlineTimer deadline(10000);
  while (settings.lblCreditsCount->text() != "100" && !deadline.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  const char* names[] = {"account", "tweaks", "advanced", "gpu", "about"};
  for (int page = 0; page < 5; ++page) {
    settings.SelectPage(page);
    SaveScreenshot(settings, std::string("settings-") + std::to_string(page) + "-" + names[page]);
  }
}

TEST_F(SettingsShots, ProxyDialog) {
  TfrmProxySettings proxy;
  proxy.LoadSettings();
  proxy.chkUseProxy->setChecked(true);
  proxy.edProxyServer->setText("proxy.example.com");
  proxy.edProxyPort->setText("3128");
  proxy.show();
  SaveScreenshot(proxy, "proxy");
}

TEST_F(SettingsShots, WizardPages) {
  // Before any account exists the site is the one the build names (the README shows it).
  AppSettings->SetString("ServiceURL", "");
  AppSettings->SetString("UserName", "");
  TfrmWizard wizard;
  wizard.show();
  const char* names[] = {"welcome",         "file-id", "download",
                         "account-details", "finish",  "new-account"};
  for (int page = 0; page < 6; ++page) {
    wizard.ShowPage(page);
    SaveScreenshot(wizard, std::string("wizard-") + std::to_string(page) + "-" + names[page]);
  }
  // The pages that tell what is missing, as they tell it.
  wizard.ShowPage(3);
  QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
  SaveScreenshot(wizard, "wizard-3-account-details-blank");
  wizard.ShowPage(5);
  wizard.edFirstName->setText("Anna");
  QTest::mouseClick(wizard.edLastName, Qt::LeftButton);
  wizard.edLastName->setText("Lee");
  QTest::mouseClick(wizard.edNewPassword, Qt::LeftButton);  // leaving the last name
  QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
  SaveScreenshot(wizard, "wizard-5-new-account-blank");
}
}  // namespace

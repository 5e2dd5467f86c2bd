// Pictures of every page of the settings window, the proxy dialog and the first-run
// wizard as a person sees them on a real display, for a look before a release. Runs only
// when ZV_SCREENSHOT_DIR names the folder for the pictures (scripts/dialog-screenshots.sh
// starts a display with a window manager and runs it).
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <memory>

#include "DialogTestSupport.h"
#include "chunks/uCUDA.h"
#include "core/uReg.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "ui/uFirstRun.h"
#include "ui/uProxySettings.h"
#include "ui/uSettings.h"

namespace {
// The window with its frame as the screen shows it, after it has settled.
QImage Shoot(QWidget& window) {
  window.raise();
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(400);  // the window manager's frame and the compositor catch up
  const QRect frame = window.frameGeometry();
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .toImage();
}

void Save(const QImage& image, const QString& folder, const QString& name) {
  ASSERT_FALSE(image.isNull()) << name.toStdString();
  ASSERT_TRUE(image.save(folder + "/" + name + ".png")) << name.toStdString();
}

TEST(Screenshots, EveryDialogPage) {
  const QString folder = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "ZV_SCREENSHOT_DIR is not set";
  ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "needs a display";
  QDir().mkpath(folder);

  TReferenceService service;
  TTestApp app;
  TDesktopParts desktop;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  AppSettings->SetString("UserName", "demo");
  AppSettings->SetString("Password", "demo");
  AppSettings->SetString("EMail", "demo@example.com");
  AppSettings->SetString("DownloadDir", "/home/demo/Documents/My Downloads");
  AppSettings->SetString("ContactsFile", "/home/demo/contacts.vcf");
  AppSettings->SetString("ThreadsCount", "4");
  AppSettings->SetString("ChunkSize", "5242880");
  WriteMissingDefaults(*AppSettings);
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{GAES32_PATH});

  {
    TfrmSettings settings;
    settings.show();
    ASSERT_TRUE(WaitUntil([&] { return settings.lblCreditsCount->text() == "100"; }));
    const char* names[] = {"account", "tweaks", "advanced", "gpu", "about"};
    for (int page = 0; page < 5; ++page) {
      settings.SelectPage(page);
      Save(Shoot(settings), folder, QString("settings-%1-%2").arg(page).arg(names[page]));
    }
  }
  {
    TfrmProxySettings proxy;
    proxy.LoadSettings();
    proxy.chkUseProxy->setChecked(true);
    proxy.edProxyServer->setText("proxy.example.com");
    proxy.edProxyPort->setText("3128");
    proxy.show();
    Save(Shoot(proxy), folder, "proxy");
  }
  // Before any account exists the site is the one the build names (the README shows it).
  AppSettings->SetString("ServiceURL", "");
  {
    TfrmWizard wizard;
    wizard.show();
    const char* names[] = {"welcome",         "file-id", "download",
                           "account-details", "finish",  "new-account"};
    for (int page = 0; page < 6; ++page) {
      wizard.ShowPage(page);
      Save(Shoot(wizard), folder, QString("wizard-%1-%2").arg(page).arg(names[page]));
    }
    // The pages that tell what is missing, as they tell it.
    wizard.ShowPage(3);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    Save(Shoot(wizard), folder, "wizard-3-account-details-blank");
    wizard.ShowPage(5);
    wizard.edFirstName->setText("Anna");
    QTest::mouseClick(wizard.edLastName, Qt::LeftButton);
    wizard.edLastName->setText("Lee");
    QTest::mouseClick(wizard.edNewPassword, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    Save(Shoot(wizard), folder, "wizard-5-new-account-blank");
  }
}
}  // namespace

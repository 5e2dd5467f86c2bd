// The support windows: the error dialog, the feedback dialog with an error to report, the
// update centre in each of its states and the four pages of the debug console.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <stdexcept>

#include "DialogTestSupport.h"
#include "ModalScript.h"
#include "ScreenshotSupport.h"
#include "chunks/uCUDA.h"
#include "core/uAppSettings.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "support/Servers.h"
#include "support/UpdateSigning.h"
#include "support/uDbgConsole.h"
#include "support/uException.h"
#include "support/uFeedback.h"
#include "support/uUpdate.h"

namespace {

class SupportShots : public ::testing::Test {
 protected:
  TDialogTestApp App;
  TReferenceService Service;

  SupportShots() { AppSettings->SetString("ServiceURL", Service.HttpURL()); }
  // Feedback that a picture's dialog might start is never left running.
  ~SupportShots() override { TFeedbackThread::WaitForAll(std::chrono::seconds(20)); }
};

TEST_F(SupportShots, ErrorAndFeedback) {
  const std::runtime_error error(
      "Unable to open file /home/ann/Documents/Quarterly report.pdf: Permission denied");
  TModalScript script(30000);
  script.Then<TfrmException>([](TfrmException& d) {
    SaveScreenshot(d, "error");
    d.btnSkip->click();
  });
  EXPECT_EQ(TfrmException::Execute(error), eaSkip);

  TModalScript feedback(30000);
  feedback.Then<TfrmFeedback>([](TfrmFeedback& d) {
    SaveScreenshot(d, "feedback");
    d.reject();
  });
  TfrmFeedback::Execute(&error);
}

TEST_F(SupportShots, UpdateCentre) {
  const std::string trusted = ReadFileText(DevelopmentPublicKeyFile());
  TfrmUpdate form(nullptr, App.Folder(), {}, trusted);
  form.show();
  SaveScreenshot(form, "update-initial");
  QSignalSpy finished(&form, &TfrmUpdate::CheckFinished);
  // Offers Version with Installer, signed as a release is.
  const auto offer = [&](const std::string& version, const std::string& installer) {
    WriteFileText(Service.DataPath("update/version.txt"), version);
    WriteFileText(Service.DataPath("update/ZV_Start.exe"), installer);
    SignRelease(Service.DataPath("update"));
  };
  const auto check = [&](const std::string& version, const std::string& name) {
    offer(version, std::string(4000000, 'x'));
    form.CheckForUpdates();
    ASSERT_TRUE(finished.wait(10000)) << name;
    SaveScreenshot(form, name);
  };
  check("9.0.0.0", "update-found");
  check("0.0.0.1", "update-current");
  // A version file that its signature does not vouch for.
  WriteFileText(Service.DataPath("update/version.txt"), "9.9.9.9");
  form.CheckForUpdates();
  ASSERT_TRUE(finished.wait(10000));
  SaveScreenshot(form, "update-unverified");
  // A download that stalls stays on screen with its progress.
  Service.ArmFault("GET", "ZV_Start.exe", 0, 1, "stall");
  check("9.0.0.0", "update-found-again");
  form.btnAction->click();
  QTest::qWait(1500);
  SaveScreenshot(form, "update-downloading");

  // A verified installer that cannot start says why.
  TfrmUpdate failing(nullptr, App.Folder(), {}, trusted);
  failing.show();
  offer("9.0.0.0", "#!/nonexistent/interpreter\n");
  QSignalSpy checked(&failing, &TfrmUpdate::CheckFinished);
  failing.CheckForUpdates();
  ASSERT_TRUE(checked.wait(10000));
  QSignalSpy downloaded(&failing, &TfrmUpdate::DownloadFinished);
  failing.btnAction->click();
  ASSERT_TRUE(downloaded.wait(10000));
  SaveScreenshot(failing, "update-start-failed");
}

TEST_F(SupportShots, DebugConsolePages) {
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{GAES32_PATH});
  // Some time in a few of the counters, for the profiling chart.
  for (const auto& [counter, ms] : {std::pair{1, 300}, {2, 700}, {5, 200}, {3, 100}, {6, 800}}) {
    TTimePart part;
    TimeCounter->Start(counter, part);
    QTest::qWait(ms);
    TimeCounter->Stop(part);
  }
  TfrmDebugConsole console;
  console.show();
  console.cbURL->setCurrentIndex(3);
  console.edParams->setPlainText("username=demo\npassword=demo");
  console.btnExecute->click();
  SaveScreenshot(console, "console-web");
  console.Tabs->button(1)->click();
  console.tmrSpeedTimer();
  console.btnTime->click();
  console.tbProgress->setValue(60);
  SaveScreenshot(console, "console-misc");
  console.Tabs->button(2)->click();
  console.btnRefresh->click();
  SaveScreenshot(console, "console-profiling");
  console.Tabs->button(3)->click();
  WriteFileText(App.Path("sample.bin"), std::string(3000000, 'q'));
  console.RunCudaTest(App.Path("sample.bin"));
  SaveScreenshot(console, "console-gpu");
}

}  // namespace

#include "support/uUpdate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/uAppSettings.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "transfer/uTransferManager.h"
#include "ui/uResImageProvider.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(UpdateVersionComparison, DecidesByTheFourNumbers) {
  struct {
    const char* Local;
    const char* Remote;
    bool Needed;
  } cases[] = {
      {"1.2.3.9", "1.2.3.10", true},      // numbers, not text
      {"1.2.3.4", "1.2.3.4\r\n", false},  // texts differ, numbers are equal
      {"1.2.3.4", "1.2.3.4", false},
      {"2.0.0.0", "1.9.9.9", false},
      {"1.2.0.0", "1.2", false},  // missing parts count as 0
      {"1.2.0.0", "1.3", true},
      {"1.0.0.0", "1.x.0.0", false},  // a part that is no number counts as 0
      {"1.0.0.0", "1.x.0.1", true},
      {"1.0.0.1", " 1 . 0 . 0 . 2 \n", true},  // blanks around parts are skipped
      {"1.0.0.1", "1.0.0.1.9", false},         // only four parts count
      {"1.0.0.1", "1.0.0.0\r\n", false},
      {"1.0.0.9", "1.0.1.0", true},  // the first differing number decides
      {"1.0.1.0", "1.0.0.9", false},
      {"", "0.0.0.1", true},  // a program without a version takes any
      {"1.0.0.1", "-1.0.0.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUpdateNeeded(c.Local, c.Remote), c.Needed) << c.Local << " vs " << c.Remote;
}

// The update centre of a program in a temporary folder, checking against the reference
// service.
class UpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService; }
  static void TearDownTestSuite() {
    delete Service;
    Service = nullptr;
  }

  void SetUp() override {
    AppSettings->SetString("ServiceURL", Service->HttpURL());
    ImageProvider = std::make_shared<TResImageProvider>();
    std::filesystem::create_directories(Service->DataPath("update"));
    std::filesystem::remove(Service->DataPath("update/version.txt"));
    std::filesystem::remove(Service->DataPath("update/ZV_Start.exe"));
  }

  void Offer(const std::string& version) {
    WriteFileText(Service->DataPath("update/version.txt"), version);
  }

  // Runs a check to its end.
  void Check(TfrmUpdate& form) {
    QSignalSpy finished(&form, &TfrmUpdate::CheckFinished);
    form.CheckForUpdates();
    EXPECT_FALSE(form.ACheck->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(form.ACheck->isEnabled());
  }

  std::vector<std::string> LogLines(const std::string& component) const {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(LoggerService->GetContent())) {
      const std::string tag = "[" + component + "]: ";
      const size_t at = line.find(tag);
      if (at != std::string::npos) lines.push_back(line.substr(at + tag.size()));
    }
    return lines;
  }

  static TReferenceService* Service;
  TTestApp App;
};
TReferenceService* UpdateTest::Service = nullptr;

TEST_F(UpdateTest, TheProgramKnowsItsOwnVersion) {
  TfrmUpdate form(nullptr, App.Folder());
  EXPECT_THAT(form.LocalVersion(), ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_EQ(form.UpdateFileName(), App.Path("ZV_Start.exe"));
  EXPECT_EQ(form.windowTitle(), "Software update center");
  EXPECT_EQ(form.lblComment->text(), "Press \"Check\" button to search for updates");
  EXPECT_EQ(form.btnAction->text(), "Check");
  EXPECT_FALSE(form.pbDownload->isVisibleTo(&form));
}

TEST_F(UpdateTest, InstalledAsFirstArgumentRemovesTheLeftOverInstaller) {
  struct {
    QStringList Arguments;
    bool Removed;
  } cases[] = {{{"/installed"}, true},
               {{"/installed", "--home", "x"}, true},
               {{"--home", "/installed"}, false},
               {{}, false},
               {{"/INSTALLED"}, false}};
  for (const auto& c : cases) {
    WriteFileText(App.Path("ZV_Start.exe"), "installer");
    TfrmUpdate form(nullptr, App.Folder(), c.Arguments);
    EXPECT_EQ(FileExists(App.Path("ZV_Start.exe")), !c.Removed)
        << c.Arguments.join(" ").toStdString();
  }
  std::filesystem::remove(App.Path("ZV_Start.exe"));
  TfrmUpdate nothingToRemove(nullptr, App.Folder(), {"/installed"});
}

TEST_F(UpdateTest, ANewerVersionShowsTheWindowWithInstallUpdates) {
  TfrmUpdate form(nullptr, App.Folder());
  Offer("9.0.0.0");
  Check(form);
  EXPECT_EQ(form.RemoteVersion(), "9.0.0.0");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.lblComment->text(),
            "There is newer version of Zorvane available! Update is required.");
  EXPECT_EQ(form.btnAction->text(), "Install updates");
  EXPECT_EQ(form.imgStatus->pixmap().toImage(),
            ImageProvider->GetImage("need_update")
                .convertToFormat(form.imgStatus->pixmap().toImage().format()));
  EXPECT_THAT(LogLines("TVersionCheckerThread"),
              ElementsAre("Checking for new version...", "Version on server: 9.0.0.0"));
}

TEST_F(UpdateTest, TheSameVersionSaysSoWithoutShowingTheWindow) {
  TfrmUpdate form(nullptr, App.Folder());
  Offer(form.LocalVersion() + "\r\n");
  Check(form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.lblComment->text(), "You are using the most recent version of Zorvane");
  EXPECT_EQ(form.btnAction->text(), "Check");
  EXPECT_FALSE(form.imgStatus->pixmap().isNull());
}

TEST_F(UpdateTest, AFailedOrEmptyCheckLeavesTheWindowAsItWas) {
  TfrmUpdate form(nullptr, App.Folder());
  Offer("0.0.0.1");
  Check(form);
  const QString comment = form.lblComment->text();
  EXPECT_EQ(comment, "You are using the most recent version of Zorvane");

  std::filesystem::remove(Service->DataPath("update/version.txt"));
  Check(form);
  EXPECT_EQ(form.RemoteVersion(), "");
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_THAT(LogLines("TVersionCheckerThread"),
              ::testing::Contains("EHttpError: HTTP/1.0 404 Not Found"));

  Offer(std::string(5000, '1'));  // no version is that long
  Check(form);
  EXPECT_EQ(form.RemoteVersion(), "");
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_EQ(LogLines("TVersionCheckerThread").back(),
            "EHttpError: The version file is longer than 4096 bytes");

  Offer("");
  Check(form);
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_EQ(form.btnAction->text(), "Check");
  EXPECT_FALSE(form.isVisible());

  AppSettings->SetString("ServiceURL", "http://127.0.0.1:" + std::to_string(FreePort()));
  Check(form);
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_THAT(LogLines("TVersionCheckerThread").back(), HasSubstr("EHttpError: "));
}

TEST_F(UpdateTest, ACheckWhileOneRunsStartsNothing) {
  TfrmUpdate form(nullptr, App.Folder());
  Offer("0.0.0.1");
  QSignalSpy finished(&form, &TfrmUpdate::CheckFinished);
  form.CheckForUpdates();
  form.CheckForUpdates();
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(finished.wait(300));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(LogLines("TVersionCheckerThread").size(), 2u);
}

TEST_F(UpdateTest, TheDownloadedInstallerIsStartedWithTheFolderAndTheProgramEnds) {
  TfrmUpdate form(nullptr, App.Folder());
  Offer("9.0.0.0");
  std::string installer(300000, '\0');
  for (size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7 + i / 251);
  WriteFileText(Service->DataPath("update/ZV_Start.exe"), installer);
  WriteFileText(App.Path("ZV_Start.exe"), std::string(500000, 'x'));  // an older download
  Check(form);

  QSignalSpy finished(&form, &TfrmUpdate::DownloadFinished);
  QSignalSpy terminate(&form, &TfrmUpdate::Terminate);
  form.btnAction->click();
  EXPECT_TRUE(form.pbDownload->isVisibleTo(&form));
  EXPECT_FALSE(form.btnAction->isVisibleTo(&form));
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(ReadFileText(App.Path("ZV_Start.exe")), installer);
  struct stat st {};
  ASSERT_EQ(::stat(App.Path("ZV_Start.exe").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  std::string folder = App.Folder();
  folder.pop_back();
  EXPECT_THAT(App.Platform().ShellOpens(),
              ElementsAre(App.Path("ZV_Start.exe") + " /SILENT /DIR=\"" + folder + "\""));
  EXPECT_TRUE(terminate.count() == 1 || terminate.wait(2000));
  EXPECT_EQ(form.pbDownload->value(), form.pbDownload->maximum());
  EXPECT_THAT(LogLines("TUpdateDownloadThread"),
              ElementsAre("Download started...", "Downloaded 300000 bytes"));
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());
}

TEST_F(UpdateTest, AFailedDownloadOffersTheManualDownload) {
  // No installer on the server, or one whose connection closes half way.
  struct {
    bool Offered;
    int Answer;
    bool Opened;
    const char* Error;
  } cases[] = {{false, IDYES, true, "EHttpError: HTTP/1.0 404 Not Found"},
               {true, IDNO, false, "EHttpError: transfer closed with 1000 bytes remaining"}};
  for (const auto& c : cases) {
    TfrmUpdate form(nullptr, App.Folder());
    Offer("9.0.0.0");
    std::filesystem::remove(Service->DataPath("update/ZV_Start.exe"));
    if (c.Offered) {
      WriteFileText(Service->DataPath("update/ZV_Start.exe"), std::string(2000, 'i'));
      Service->ArmFault("GET", "ZV_Start.exe", 0, 1);
    }
    Check(form);
    const size_t questions = App.Platform().Questions().size();
    const size_t opened = App.Platform().ShellOpens().size();
    const size_t logged = LogLines("TUpdateDownloadThread").size();
    App.Platform().QueueAnswer(c.Answer);
    QSignalSpy finished(&form, &TfrmUpdate::DownloadFinished);
    QSignalSpy terminate(&form, &TfrmUpdate::Terminate);
    form.btnAction->click();
    ASSERT_TRUE(finished.wait(20000));
    const auto asked = App.Platform().Questions();
    ASSERT_EQ(asked.size(), questions + 1);
    EXPECT_EQ(asked.back().Text,
              "There was an error during downloading updates.\r\nWould you like to download "
              "updates manually?");
    EXPECT_EQ(asked.back().Style, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    const auto opens = App.Platform().ShellOpens();
    if (c.Opened) {
      ASSERT_EQ(opens.size(), opened + 1);
      EXPECT_EQ(opens.back(), Service->HttpURL() + "/update/ZV_Start.exe");
    } else {
      EXPECT_EQ(opens.size(), opened);
    }
    // The window stays as the download left it, and the program goes on.
    EXPECT_TRUE(form.pbDownload->isVisibleTo(&form));
    EXPECT_FALSE(form.btnAction->isVisibleTo(&form));
    EXPECT_FALSE(terminate.wait(300));
    const auto lines = LogLines("TUpdateDownloadThread");
    ASSERT_EQ(lines.size(), logged + 2);
    EXPECT_EQ(lines[logged], "Download started...");
    EXPECT_THAT(lines[logged + 1], HasSubstr(c.Error));
  }
}

TEST_F(UpdateTest, InstallUpdatesDuringATransferOnlyWarns) {
  // A pickup whose chunk never arrives keeps the transfer manager busy.
  AppSettings->SetString("UserName", "demo");
  AppSettings->SetString("Password", "demo");
  std::filesystem::create_directory(App.Path("received"));
  AppSettings->SetString("DownloadDir", App.Path("received"));
  const std::string source = App.Path("sent.txt");
  WriteFileText(source, std::string(50000, 'a'));
  TUploadFileInfo info;
  info.FileName = source;
  info.Recipients = "bob@example.com";
  info.ChunkProcessorName = "LZip (default)";
  info.FileSize = 50000;
  TransferManager->StartUpload(info);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TransferManager->Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string fileID = TransferManager->GetFileID();
  ASSERT_FALSE(fileID.empty());
  Service->ArmFault("RETR", "CHUNK0", 0, -1, "stall");
  TransferManager->StartDownload(fileID);
  while (TransferManager->GetState() == tmsIdle && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(TransferManager->GetState(), tmsDwnoading);

  TfrmUpdate form(nullptr, App.Folder());
  Offer("9.0.0.0");
  WriteFileText(Service->DataPath("update/ZV_Start.exe"), "installer");
  Check(form);
  form.btnAction->click();
  TransferManager->Shutdown();
  Service->ClearFaults();
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text,
            "Zorvane is currently transferring a file\r\nPlease, wait until transfer finished "
            "and try again");
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_OK | MB_ICONWARNING);
  EXPECT_FALSE(form.pbDownload->isVisibleTo(&form));
  EXPECT_TRUE(form.btnAction->isVisibleTo(&form));
  EXPECT_FALSE(FileExists(App.Path("ZV_Start.exe")));
  EXPECT_THAT(LogLines("TUpdateDownloadThread"), IsEmpty());
}

TEST_F(UpdateTest, ClosingTheProgramEndsAStalledDownload) {
  Offer("9.0.0.0");
  WriteFileText(Service->DataPath("update/ZV_Start.exe"), std::string(100000, 'i'));
  Service->ArmFault("GET", "ZV_Start.exe", 0, 1, "stall");
  std::chrono::steady_clock::time_point closed;
  {
    TfrmUpdate form(nullptr, App.Folder());
    Check(form);
    form.btnAction->click();
    // Half of the installer arrives, then nothing more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (form.pbDownload->value() < 48 && std::chrono::steady_clock::now() < deadline)
      QTest::qWait(50);
    EXPECT_EQ(form.pbDownload->maximum(), 97);  // kilobytes
    EXPECT_EQ(form.pbDownload->value(), 48);
    closed = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(3));
  EXPECT_THAT(LogLines("TUpdateDownloadThread").back(), HasSubstr("EHttpError: "));
}
}  // namespace

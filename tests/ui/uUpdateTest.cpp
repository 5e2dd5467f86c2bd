/*
 * Tests the update centre form TfrmUpdate against a reference service that serves a release as
 * version.txt and ZV_Start.exe, each with an Ed25519 .sig beside it. A check fetches the version
 * and its signature and compares it with the local one. A download then fetches the installer and
 * its signature into a private download folder in the program's folder, runs it and emits
 * Terminate. The UpdateTest fixture shares one service across the suite, points ServiceURL at it
 * and empties its update folder before each test. Offer publishes and signs a release, and Check
 * drives one check until CheckFinished. Results are read from the form's widgets and signals, from
 * logger lines split by component tag, and from the questions and shell opens the test platform
 * records.
 */
#include "support/uUpdate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/uAppSettings.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "support/UpdateSigning.h"
#include "transfer/uTransferManager.h"
#include "ui/uResImageProvider.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each case pairs a local and a remote version text with whether IsUpdateNeeded must call the
// remote newer; the comments beside the cases name the rule each one pins down.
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
  // The streamed texts name the failing pair, because a loop over a table would otherwise report
  // only this line.
  for (const auto& c : cases)
    EXPECT_EQ(IsUpdateNeeded(c.Local, c.Remote), c.Needed) << c.Local << " vs " << c.Remote;
}

// An installer that leaves a note of how it was run: its own path and mode, its folder's
// mode, and its parameters, one a line. Padding after its end makes it as large as wanted.
std::string MarkerInstaller(const std::string& note, size_t size = 0) {
  // The note is written to a .part file and then renamed, so a note that exists is already
  // complete; WaitForNote depends on that. Its lines are $0, the octal modes of the script and of
  // its folder from stat -c %a, and then each parameter.
  std::string script =
      "#!/bin/sh\n{ echo \"$0\"; stat -c %a \"$0\" \"$(dirname \"$0\")\"; "
      "printf '%s\\n' \"$@\"; } >'" +
      note + ".part' && mv '" + note + ".part' '" + note + "'\nexit 0\n";
  // Padding goes after "exit 0", so the shell never reaches it, and its bytes vary with i. With
  // size 300000 the script grows to exactly 300000 bytes, which the "Downloaded 300000 bytes" log
  // line later matches; with size 0 nothing is added.
  for (size_t i = 0; script.size() < size; ++i) script += static_cast<char>(i * 7 + i / 251);
  return script;
}

// The update centre of a program in a temporary folder, checking against the reference
// service, which offers releases signed as the project signs them.
class UpdateTest : public ::testing::Test {
 protected:
  // One service serves every test in the suite, so SetUp must reset what a test may have changed
  // on it.
  static void SetUpTestSuite() { Service = new TReferenceService; }
  static void TearDownTestSuite() {
    delete Service;
    Service = nullptr;
  }

  void SetUp() override {
    // Restores the service URL for each test, because the failed-check test points ServiceURL at a
    // port with no listener.
    AppSettings->SetString("ServiceURL", Service->HttpURL());
    ImageProvider = std::make_shared<TResImageProvider>();
    // Emptying the update folder means a file a test removes, such as a .sig, answers 404 instead
    // of a copy left by an earlier test.
    std::filesystem::remove_all(Service->DataPath("update"));
    std::filesystem::create_directories(Service->DataPath("update"));
  }

  // The form of a program in the test's folder that trusts the development key.
  std::unique_ptr<TfrmUpdate> NewForm(QStringList arguments = {}) {
    // The form gets the program's folder, its command-line arguments and the text of the trusted
    // public keys; here that is always the development key that SignRelease signs with.
    return std::make_unique<TfrmUpdate>(nullptr, App.Folder(), arguments, TrustedKeys);
  }

  // Publishes Version and Installer on the service, signed with the development key.
  void Offer(const std::string& version, const std::string& installer = "installer") {
    // Both files are written before SignRelease, so the signatures cover them; any tampering done
    // after Offer falls outside what was signed.
    WriteFileText(Updates("version.txt"), version);
    WriteFileText(Updates("ZV_Start.exe"), installer);
    SignRelease(Service->DataPath("update"));
  }

  // Maps a file name to its path in the service's update folder.
  static std::string Updates(const std::string& name) {
    return Service->DataPath("update/" + name);
  }

  // The private download folders in the program's folder.
  std::vector<std::string> DownloadFolders() const {
    // Only entries whose names start with the download-folder prefix count; a folder named without
    // the leading dot does not.
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(App.Folder()))
      if (entry.path().filename().string().rfind(".zorvane-update-", 0) == 0)
        folders.push_back(entry.path().string());
    return folders;
  }

  // Waits until the marker installer has left its note.
  static std::vector<std::string> WaitForNote(const std::string& note) {
    // Polls every 20 ms with qWait so the event loop keeps delivering the form's signals, for at
    // most 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FileExists(note) && std::chrono::steady_clock::now() < deadline) QTest::qWait(20);
    return SplitLines(ReadFileText(note));
  }

  // Runs a check to its end.
  void Check(TfrmUpdate& form) {
    // The spy exists before the check starts, so a CheckFinished emitted early is not missed; the
    // ACheck action stays disabled until the check ends.
    QSignalSpy finished(&form, &TfrmUpdate::CheckFinished);
    form.CheckForUpdates();
    EXPECT_FALSE(form.ACheck->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(form.ACheck->isEnabled());
  }

  std::vector<std::string> LogLines(const std::string& component) const {
    std::vector<std::string> lines;
    // Keeps only the text after "[component]: ", so assertions compare bare messages without the
    // part of the log line before the tag.
    for (const std::string& line : SplitLines(LoggerService->GetContent())) {
      const std::string tag = "[" + component + "]: ";
      const size_t at = line.find(tag);
      if (at != std::string::npos) lines.push_back(line.substr(at + tag.size()));
    }
    return lines;
  }

  // Created in SetUpTestSuite and shared by all tests of the fixture.
  static TReferenceService* Service;
  TTestApp App;
  // Read when each fixture is built, and passed by NewForm to every form.
  const std::string TrustedKeys = ReadFileText(DevelopmentPublicKeyFile());
};
TReferenceService* UpdateTest::Service = nullptr;

// A new form shows a four-number local version, no downloaded file, the Check button and a hidden
// progress bar.
TEST_F(UpdateTest, TheProgramKnowsItsOwnVersion) {
  auto owner = NewForm();
  TfrmUpdate& form = *owner;
  EXPECT_THAT(form.LocalVersion(), ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_EQ(form.UpdateFileName(), "");  // nothing downloaded yet
  EXPECT_EQ(form.windowTitle(), "Software update center");
  EXPECT_EQ(form.lblComment->text(), "Press \"Check\" button to search for updates");
  EXPECT_EQ(form.btnAction->text(), "Check");
  EXPECT_FALSE(form.pbDownload->isVisibleTo(&form));
}

// Removal happens only when "/installed" is the first argument, spelled exactly so: in second
// place or in capitals it is ignored.
TEST_F(UpdateTest, InstalledAsFirstArgumentRemovesTheLeftOverInstaller) {
  struct {
    QStringList Arguments;
    bool Removed;
  } cases[] = {{{"/installed"}, true},
               {{"/installed", "--home", "x"}, true},
               {{"--home", "/installed"}, false},
               {{}, false},
               {{"/INSTALLED"}, false}};
  // What an update leaves: its download folder, or, from older versions, the installer
  // beside the program. A link of that name, and other folders, are not the update's.
  TTempFolder elsewhere;
  WriteFileText(elsewhere.Path("keep.txt"), "kept");
  // A link carrying the download-folder prefix points at another folder; the case checks that the
  // link stays and keep.txt inside its target survives.
  std::filesystem::create_directory_symlink(elsewhere.Path(), App.Path(".zorvane-update-link"));
  // Without the leading dot this name lacks the prefix, so it must stay.
  std::filesystem::create_directory(App.Path("zorvane-update-abcdef"));
  for (const auto& c : cases) {
    // Recreated each round, because a removing case deletes it.
    std::filesystem::create_directory(App.Path(".zorvane-update-Ab12Cd"));
    WriteFileText(App.Path(".zorvane-update-Ab12Cd/ZV_Start.exe"), "installer");
    WriteFileText(App.Path("ZV_Start.exe"), "installer");
    TfrmUpdate form(nullptr, App.Folder(), c.Arguments, TrustedKeys);
    const std::string arguments = c.Arguments.join(" ").toStdString();
    EXPECT_EQ(FileExists(App.Path("ZV_Start.exe")), !c.Removed) << arguments;
    EXPECT_EQ(std::filesystem::exists(App.Path(".zorvane-update-Ab12Cd")), !c.Removed) << arguments;
    EXPECT_EQ(ReadFileText(elsewhere.Path("keep.txt")), "kept") << arguments;
    EXPECT_TRUE(std::filesystem::is_symlink(App.Path(".zorvane-update-link"))) << arguments;
    EXPECT_TRUE(std::filesystem::exists(App.Path("zorvane-update-abcdef"))) << arguments;
    // Clears what a non-removing case left behind so the next round starts alike.
    std::filesystem::remove_all(App.Path(".zorvane-update-Ab12Cd"));
  }
  std::filesystem::remove(App.Path("ZV_Start.exe"));
  // With neither the old installer nor a download folder present, constructing the form with
  // "/installed" must still complete.
  TfrmUpdate nothingToRemove(nullptr, App.Folder(), {"/installed"}, TrustedKeys);
}

TEST_F(UpdateTest, ANewerVersionShowsTheWindowWithInstallUpdates) {
  auto owner = NewForm();
  TfrmUpdate& form = *owner;
  Offer("9.0.0.0");
  Check(form);
  EXPECT_EQ(form.RemoteVersion(), "9.0.0.0");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.lblComment->text(),
            "There is newer version of Zorvane available! Update is required.");
  EXPECT_EQ(form.btnAction->text(), "Install updates");
  // The shown pixmap's image is compared after converting the expected image to the same pixel
  // format, so the comparison does not depend on how the pixmap stores its pixels.
  EXPECT_EQ(form.imgStatus->pixmap().toImage(),
            ImageProvider->GetImage("need_update")
                .convertToFormat(form.imgStatus->pixmap().toImage().format()));
  // A successful check logs exactly these two lines from the checker thread.
  EXPECT_THAT(LogLines("TVersionCheckerThread"),
              ElementsAre("Checking for new version...", "Version on server: 9.0.0.0"));
}

TEST_F(UpdateTest, TheSameVersionSaysSoWithoutShowingTheWindow) {
  auto owner = NewForm();
  TfrmUpdate& form = *owner;
  // The trailing "\r\n" makes the texts differ while the numbers are equal, so no update is needed
  // and the window stays hidden.
  Offer(form.LocalVersion() + "\r\n");
  Check(form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.lblComment->text(), "You are using the most recent version of Zorvane");
  EXPECT_EQ(form.btnAction->text(), "Check");
  EXPECT_FALSE(form.imgStatus->pixmap().isNull());
}

TEST_F(UpdateTest, AFailedOrEmptyCheckLeavesTheWindowAsItWas) {
  auto owner = NewForm();
  TfrmUpdate& form = *owner;
  Offer("0.0.0.1");
  Check(form);
  const QString comment = form.lblComment->text();
  EXPECT_EQ(comment, "You are using the most recent version of Zorvane");

  // Without version.txt the server answers 404: RemoteVersion is cleared but the comment keeps its
  // earlier text.
  std::filesystem::remove(Service->DataPath("update/version.txt"));
  Check(form);
  EXPECT_EQ(form.RemoteVersion(), "");
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_THAT(LogLines("TVersionCheckerThread"),
              ::testing::Contains("EHttpError: HTTP/1.0 404 Not Found"));

  // 5000 bytes is over the 4096-byte limit, so the version file is refused before any comparison.
  Offer(std::string(5000, '1'));  // no version is that long
  Check(form);
  EXPECT_EQ(form.RemoteVersion(), "");
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_EQ(LogLines("TVersionCheckerThread").back(),
            "EHttpError: The version file is longer than 4096 bytes");

  // An empty version file, signed (no release tool signs one).
  WriteFileText(Updates("version.txt"), "");
  // A valid signature over empty content, so only the empty text itself can decide the outcome.
  WriteFileText(Updates("version.txt.sig"), SignEd25519(ReadFileText(DevelopmentKeyFile()), ""));
  Check(form);
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_EQ(form.btnAction->text(), "Check");
  EXPECT_FALSE(form.isVisible());

  // FreePort gives a port nobody listens on, so the connection fails and the checker logs an
  // EHttpError.
  AppSettings->SetString("ServiceURL", "http://127.0.0.1:" + std::to_string(FreePort()));
  Check(form);
  EXPECT_EQ(form.lblComment->text(), comment);
  EXPECT_THAT(LogLines("TVersionCheckerThread").back(), HasSubstr("EHttpError: "));
}

TEST_F(UpdateTest, ACheckWhileOneRunsStartsNothing) {
  auto owner = NewForm();
  TfrmUpdate& form = *owner;
  Offer("0.0.0.1");
  QSignalSpy finished(&form, &TfrmUpdate::CheckFinished);
  form.CheckForUpdates();
  // The second call arrives while the first check runs and must start nothing.
  form.CheckForUpdates();
  ASSERT_TRUE(finished.wait(20000));
  // No second CheckFinished comes within 300 ms, and the two log lines are those of the one check.
  EXPECT_FALSE(finished.wait(300));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(LogLines("TVersionCheckerThread").size(), 2u);
}

TEST_F(UpdateTest, OnlyAVersionFileThatTheProjectSignedIsBelieved) {
  const TKeyPair stranger = NewEd25519Key();
  const std::string mismatch =
      "ESignatureError: version.txt is not signed by a trusted key: its signature does not match";
  struct {
    const char* Case;
    std::function<void()> Tamper;
    std::string Logged;
  } cases[] = {
      {"unsigned", [] { std::filesystem::remove(Updates("version.txt.sig")); },
       "ESignatureError: version.txt.sig cannot be fetched: HTTP/1.0 404 Not Found"},
      {"signed by another key",
       [&] {
         // A valid signature by a freshly made key over the very content served.
         WriteFileText(Updates("version.txt.sig"),
                       SignEd25519(stranger.Private, ReadFileText(Updates("version.txt"))));
       },
       mismatch},
      {"changed after signing", [] { WriteFileText(Updates("version.txt"), "9.0.0.1"); }, mismatch},
      {"the installer's signature",
       [] { WriteFileText(Updates("version.txt.sig"), ReadFileText(Updates("ZV_Start.exe.sig"))); },
       mismatch},
      {"an empty signature", [] { WriteFileText(Updates("version.txt.sig"), ""); },
       "ESignatureError: The signature of version.txt is 0 bytes long, not 64"},
  };
  // Each case gets a fresh form, and afterwards the release is offered signed again to show that
  // the same form trusts it once more.
  for (const auto& c : cases) {
    auto owner = NewForm();
    TfrmUpdate& form = *owner;
    Offer("9.0.0.0");
    c.Tamper();
    Check(form);
    EXPECT_EQ(form.RemoteVersion(), "") << c.Case;
    EXPECT_EQ(form.lblComment->text(), UnverifiedUpdateText) << c.Case;
    EXPECT_EQ(form.btnAction->text(), "Check") << c.Case;
    EXPECT_FALSE(form.isVisible()) << c.Case;  // a check at start does not bring it up
    EXPECT_EQ(LogLines("TVersionCheckerThread").back(), c.Logged) << c.Case;
    // The same version, signed, is believed.
    Offer("9.0.0.0");
    Check(form);
    EXPECT_EQ(form.btnAction->text(), "Install updates") << c.Case;
  }
}

TEST_F(UpdateTest, TheVerifiedInstallerRunsFromAPrivateFolderAndTheProgramEnds) {
  auto owner = NewForm();
  TfrmUpdate& form = *owner;
  const std::string note = App.Path("note");
  // The 300000-byte installer is large enough to fill the progress bar in several steps.
  Offer("9.0.0.0", MarkerInstaller(note, 300000));
  Check(form);

  QSignalSpy finished(&form, &TfrmUpdate::DownloadFinished);
  QSignalSpy terminate(&form, &TfrmUpdate::Terminate);
  // Clicking Install updates swaps the button for the progress bar.
  form.btnAction->click();
  EXPECT_TRUE(form.pbDownload->isVisibleTo(&form));
  EXPECT_FALSE(form.btnAction->isVisibleTo(&form));
  ASSERT_TRUE(finished.wait(20000));
  // Exactly one private download folder exists, and the installer inside it is the path the form
  // reports.
  ASSERT_EQ(DownloadFolders().size(), 1u);
  const std::string installer = DownloadFolders()[0] + "/ZV_Start.exe";
  EXPECT_EQ(form.UpdateFileName(), installer);
  EXPECT_EQ(ReadFileText(installer), ReadFileText(Updates("ZV_Start.exe")));
  std::string folder = App.Folder();
  // Drops the folder's last character, its trailing separator, because /DIR= carries the folder
  // without it.
  folder.pop_back();
  // The installer ran as its owner's program only, from a folder only its owner can enter.
  EXPECT_THAT(WaitForNote(note), ElementsAre(installer, "700", "700", "/SILENT", "/DIR=" + folder));
  // Terminate may have been emitted already, or it may still arrive within two seconds.
  EXPECT_TRUE(terminate.count() == 1 || terminate.wait(2000));
  EXPECT_EQ(form.pbDownload->value(), form.pbDownload->maximum());
  EXPECT_THAT(LogLines("TUpdateDownloadThread"),
              ElementsAre("Download started...", "Downloaded 300000 bytes",
                          "The signature of ZV_Start.exe is valid"));
  // The started command line quotes the /DIR value.
  EXPECT_THAT(LogLines("TfrmUpdate"),
              ElementsAre("Started " + installer + " /SILENT /DIR=\"" + folder + "\""));
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());
  EXPECT_THAT(App.Platform().ShellOpens(), IsEmpty());
}

TEST_F(UpdateTest, AnInstallerThatIsNotTheSignedOneNeverRuns) {
  const TKeyPair stranger = NewEd25519Key();
  const std::string mismatch =
      "ESignatureError: ZV_Start.exe is not signed by a trusted key: its signature does not match";
  const std::string note = App.Path("note");
  const std::string installer = MarkerInstaller(note, 5000);
  struct {
    const char* Case;
    std::function<void()> Tamper;
    std::string Logged;
  } cases[] = {
      {"unsigned", [] { std::filesystem::remove(Updates("ZV_Start.exe.sig")); },
       "ESignatureError: ZV_Start.exe.sig cannot be fetched: HTTP/1.0 404 Not Found"},
      {"signed by another key",
       [&] {
         WriteFileText(Updates("ZV_Start.exe.sig"), SignEd25519(stranger.Private, installer));
       },
       mismatch},
      {"one byte flipped",
       [&] {
         std::string changed = installer;
         // Byte 4000 lies in the padding and the size stays 5000, so only the signature can reveal
         // the change.
         changed[4000] = static_cast<char>(changed[4000] ^ 0x01);
         WriteFileText(Updates("ZV_Start.exe"), changed);
       },
       mismatch},
      {"swapped signatures",
       [] { WriteFileText(Updates("ZV_Start.exe.sig"), ReadFileText(Updates("version.txt.sig"))); },
       mismatch},
      {"cut short on the server",
       [&] { WriteFileText(Updates("ZV_Start.exe"), installer.substr(0, 3000)); }, mismatch},
      {"a signature with a line break",
       [] {
         // The added line break makes the signature 65 bytes instead of 64.
         WriteFileText(Updates("ZV_Start.exe.sig"),
                       ReadFileText(Updates("ZV_Start.exe.sig")) + "\n");
       },
       "ESignatureError: The signature of ZV_Start.exe is 65 bytes long, not 64"},
  };
  // Tampering comes after the check, so the version check succeeds and only the installer is
  // affected.
  for (const auto& c : cases) {
    auto owner = NewForm();
    TfrmUpdate& form = *owner;
    Offer("9.0.0.0", installer);
    Check(form);
    c.Tamper();
    QSignalSpy finished(&form, &TfrmUpdate::DownloadFinished);
    QSignalSpy terminate(&form, &TfrmUpdate::Terminate);
    form.btnAction->click();
    ASSERT_TRUE(finished.wait(20000)) << c.Case;
    EXPECT_EQ(LogLines("TUpdateDownloadThread").back(), c.Logged) << c.Case;
    EXPECT_EQ(form.lblComment->text(), UnverifiedUpdateText) << c.Case;
    EXPECT_TRUE(form.isVisible()) << c.Case;
    // Nothing ran, nothing of it stays, and the program goes on.
    EXPECT_THAT(DownloadFolders(), IsEmpty()) << c.Case;
    EXPECT_FALSE(FileExists(note)) << c.Case;
    EXPECT_EQ(terminate.count(), 0) << c.Case;
    EXPECT_THAT(App.Platform().Questions(), IsEmpty()) << c.Case;
    EXPECT_THAT(LogLines("TfrmUpdate"), IsEmpty()) << c.Case;
  }
  EXPECT_THAT(App.Platform().ShellOpens(), IsEmpty());
}

// In both cases the installer is correctly signed but cannot be executed; the reasons are the
// system's texts for the exec failures.
TEST_F(UpdateTest, AVerifiedInstallerThatCannotStartIsReported) {
  struct {
    const char* Case;
    std::string Installer;
    std::string Reason;
  } cases[] = {
      {"no program",
       std::string("\x7f"
                   "ELF garbage\0\1\2",
                   15),
       "Exec format error"},
      {"a missing interpreter", "#!/nonexistent/interpreter\n", "No such file or directory"},
  };
  // The message reaches both the comment label and the log, the download folder is removed, and no
  // Terminate follows within 300 ms.
  for (const auto& c : cases) {
    auto owner = NewForm();
    TfrmUpdate& form = *owner;
    Offer("9.0.0.0", c.Installer);
    Check(form);
    QSignalSpy finished(&form, &TfrmUpdate::DownloadFinished);
    QSignalSpy terminate(&form, &TfrmUpdate::Terminate);
    form.btnAction->click();
    ASSERT_TRUE(finished.wait(20000)) << c.Case;
    const std::string text =
        "The update was not installed: could not start the installer: " + c.Reason;
    EXPECT_EQ(form.lblComment->text().toStdString(), text) << c.Case;
    EXPECT_TRUE(form.isVisible()) << c.Case;
    EXPECT_EQ(LogLines("TfrmUpdate").back(), text) << c.Case;
    EXPECT_EQ(LogLines("TUpdateDownloadThread").back(), "The signature of ZV_Start.exe is valid")
        << c.Case;
    EXPECT_THAT(DownloadFolders(), IsEmpty()) << c.Case;
    EXPECT_FALSE(terminate.wait(300)) << c.Case;
  }
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());
}

TEST_F(UpdateTest, AFailedDownloadOffersTheManualDownload) {
  // No installer on the server, or one whose connection closes half way.
  struct {
    // Offered: the installer exists but its connection is faulted; Answer: the reply queued for
    // the question; Opened: whether the manual download URL gets opened.
    bool Offered;
    int Answer;
    bool Opened;
    const char* Error;
  } cases[] = {{false, IDYES, true, "EHttpError: HTTP/1.0 404 Not Found"},
               {true, IDNO, false, "EHttpError: transfer closed with 1000 bytes remaining"}};
  const std::string note = App.Path("note");
  for (const auto& c : cases) {
    auto owner = NewForm();
    TfrmUpdate& form = *owner;
    Offer("9.0.0.0", MarkerInstaller(note, 2000));
    if (c.Offered)
      Service->ArmFault("GET", "ZV_Start.exe", 0, 1);
    else
      std::filesystem::remove(Updates("ZV_Start.exe"));
    Check(form);
    // Baselines are taken after the check, so only what the download adds is counted.
    const size_t questions = App.Platform().Questions().size();
    const size_t opened = App.Platform().ShellOpens().size();
    const size_t logged = LogLines("TUpdateDownloadThread").size();
    // The platform answers the next question with this queued value.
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
    // MB_DEFBUTTON2 makes No the default answer.
    EXPECT_EQ(asked.back().Style, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    const auto opens = App.Platform().ShellOpens();
    if (c.Opened) {
      ASSERT_EQ(opens.size(), opened + 1);
      EXPECT_EQ(opens.back(), Service->HttpURL() + "/update/ZV_Start.exe");
    } else {
      EXPECT_EQ(opens.size(), opened);
    }
    // The window stays as the download left it and says so; what came is gone, nothing
    // ran, and the program goes on.
    EXPECT_TRUE(form.pbDownload->isVisibleTo(&form));
    EXPECT_FALSE(form.btnAction->isVisibleTo(&form));
    EXPECT_EQ(form.lblComment->text(), UnverifiedUpdateText);
    EXPECT_THAT(DownloadFolders(), IsEmpty());
    EXPECT_FALSE(FileExists(note));
    EXPECT_FALSE(terminate.wait(300));
    const auto lines = LogLines("TUpdateDownloadThread");
    // The download adds exactly two log lines: its start and the error.
    ASSERT_EQ(lines.size(), logged + 2);
    EXPECT_EQ(lines[logged], "Download started...");
    EXPECT_THAT(lines[logged + 1], HasSubstr(c.Error));
  }
}

// An upload followed by a pickup whose chunk stalls keeps the transfer manager busy downloading
// while an update is asked for.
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
  // The loop waits up to 30 seconds for the upload to finish, so the file ID is known.
  TransferManager->StartUpload(info);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TransferManager->Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string fileID = TransferManager->GetFileID();
  ASSERT_FALSE(fileID.empty());
  // Arms a stall on the chunk fetch, so the download started next never completes.
  Service->ArmFault("RETR", "CHUNK0", 0, -1, "stall");
  TransferManager->StartDownload(fileID);
  // Waits until the manager leaves idle, sharing the upload's 30-second deadline.
  while (TransferManager->GetState() == tmsIdle && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(TransferManager->GetState(), tmsDwnoading);

  auto owner = NewForm();
  TfrmUpdate& form = *owner;
  Offer("9.0.0.0", MarkerInstaller(App.Path("note")));
  Check(form);
  form.btnAction->click();
  // Shutting down and clearing the faults come before the assertions, so a failing ASSERT cannot
  // leave the stalled transfer running.
  TransferManager->Shutdown();
  Service->ClearFaults();
  // The click raises one OK warning and starts nothing: the bar stays hidden, the button stays
  // visible and the download thread logs nothing.
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text,
            "Zorvane is currently transferring a file\r\nPlease, wait until transfer finished "
            "and try again");
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_OK | MB_ICONWARNING);
  EXPECT_FALSE(form.pbDownload->isVisibleTo(&form));
  EXPECT_TRUE(form.btnAction->isVisibleTo(&form));
  EXPECT_THAT(DownloadFolders(), IsEmpty());
  EXPECT_FALSE(FileExists(App.Path("note")));
  EXPECT_THAT(LogLines("TUpdateDownloadThread"), IsEmpty());
}

TEST_F(UpdateTest, ClosingTheProgramEndsAStalledDownload) {
  Offer("9.0.0.0", MarkerInstaller(App.Path("note"), 100000));
  // The stall fault makes the server stop sending part way through the installer.
  Service->ArmFault("GET", "ZV_Start.exe", 0, 1, "stall");
  std::chrono::steady_clock::time_point closed;
  {
    auto owner = NewForm();
    TfrmUpdate& form = *owner;
    Check(form);
    form.btnAction->click();
    // Half of the installer arrives, then nothing more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The maximum is 100000 bytes in whole kilobytes, 100000 / 1024 = 97; about half arrives, and
    // 50000 / 1024 gives 48.
    while (form.pbDownload->value() < 48 && std::chrono::steady_clock::now() < deadline)
      QTest::qWait(50);
    EXPECT_EQ(form.pbDownload->maximum(), 97);  // kilobytes
    EXPECT_EQ(form.pbDownload->value(), 48);
    // The time is taken just before the block ends and the form is destroyed.
    closed = std::chrono::steady_clock::now();
  }
  // Destroying the form has to end the stalled download within three seconds and remove its folder
  // with the partial data.
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(3));
  EXPECT_THAT(LogLines("TUpdateDownloadThread").back(), HasSubstr("EHttpError: "));
  // The half that came is gone with its folder.
  EXPECT_THAT(DownloadFolders(), IsEmpty());
}
}  // namespace

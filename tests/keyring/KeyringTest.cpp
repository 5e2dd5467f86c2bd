// The account password in a real keyring: gnome-keyring-daemon, unlocked on a private
// session bus by scripts/with-keyring.sh. The desktop program's side runs here (QtKeychain,
// the wizard, the settings window); zorvane-cli runs as its own process, and secret-tool
// looks at the keyring as any other program would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "UiTestSupport.h"
#include "core/uAppSettings.h"
#include "core/uKeyringAppSettingsProvider.h"
#include "core/uReg.h"
#include "engine/uStartup.h"
#include "services/uIniAddressBook.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "ui/uFirstRun.h"
#include "ui/uQtKeychainStore.h"
#include "ui/uResImageProvider.h"
#include "ui/uSettings.h"
#include "webservice/uUserInfo.h"
#include "webservice/uWebService.h"

namespace {
using ::testing::HasSubstr;
using ::testing::Not;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs a shell command; its standard error goes through a file.
TRun Shell(const std::string& command) {
  TTempFolder folder;
  const std::string errors = folder.Path("stderr");
  TRun run;
  FILE* pipe = ::popen((command + " < /dev/null 2> " + Quote(errors)).c_str(), "r");
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.Out.append(buffer.data(), n);
  run.Status = WEXITSTATUS(::pclose(pipe));
  run.Err = ReadFileText(errors);
  return run;
}

// zorvane-cli with the application folder Home; Environment, when given, is put before it
// ("env -u DISPLAY ...").
TRun Cli(const std::string& home, const std::vector<std::string>& args,
         const std::string& environment = "") {
  std::string command = environment + " " + Quote(ZORVANE_CLI) + " --home " + Quote(home);
  for (const auto& a : args) command += " " + Quote(a);
  return Shell(command);
}

// What the session's keyring holds for Account at Service, found by the attributes alone.
std::string KeyringLookup(const std::string& service, const std::string& account) {
  return Shell("secret-tool lookup user " + Quote(account) + " server " + Quote(service) +
               " type plaintext")
      .Out;
}

// Every entry of Account as secret-tool describes it: its label, schema and attributes, by
// name; the times and the secret are left out.
std::vector<std::map<std::string, std::string>> KeyringEntries(const std::string& account) {
  std::vector<std::map<std::string, std::string>> entries;
  // Its lines come on both outputs, in order when written at once.
  std::istringstream lines(
      Shell("{ stdbuf -o0 secret-tool search --all user " + Quote(account) + " 2>&1; }").Out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[/", 0) == 0) {
      entries.emplace_back();
      continue;
    }
    const size_t equals = line.find(" = ");
    if (entries.empty() || equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    if (name != "secret" && name != "created" && name != "modified")
      entries.back()[name] = line.substr(equals + 3);
  }
  return entries;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Settings.ini of the application folder Home, made with the folder.
void WriteSettings(const std::string& home, const std::string& text) {
  std::filesystem::create_directories(home);
  WriteFileText(home + "/Settings.ini", text);
}

int FileMode(const std::string& fileName) {
  struct stat status {};
  return ::stat(fileName.c_str(), &status) == 0 ? status.st_mode & 0777 : -1;
}

constexpr const char* NoKeyringLine = "[TKeyringAppSettingsProvider]: No keyring is available (";
constexpr const char* MovedLine =
    "[TKeyringAppSettingsProvider]: The account password was moved from Settings.ini into the "
    "keyring";
// A session with no bus to find a keyring on, as on a server.
constexpr const char* NoSessionBus =
    "env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent";

class KeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() {
    delete Service;
    Service = nullptr;
  }
  inline static TReferenceService* Service = nullptr;

  // The desktop program's settings, its password in the session's keyring.
  TDesktopTestApp App{std::make_shared<TQtKeychainStore>()};
  TTempFolder Folder;

  [[nodiscard]] std::string KeyringService() const { return "Zorvane " + Service->HttpURL(); }
  // The desktop program starts again in the same folder, as after an exit.
  void Restart() {
    FinalizeModules();
    InitializeModules();
    RegisterServices(std::make_shared<TQtKeychainStore>());
    ImageProvider = std::make_shared<TResImageProvider>();
    RegisterAddressBook();
  }
  // Signs in as a person does on the first start; false when the wizard did not finish.
  bool SignInWithTheWizard(const char* user, const char* password, const char* email) {
    TfrmWizard wizard;
    wizard.show();
    QTest::mouseClick(wizard.rbExistingAccount, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    wizard.edUserName->setText(user);
    wizard.edPassword->setText(password);
    wizard.edEMail->setText(email);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
    QTest::mouseClick(wizard.btnNext, Qt::LeftButton);  // "Finish"
    return wizard.Result() == frrRegistered;
  }
  // An account refresh of the settings window, with the stored name and password.
  static bool SignsIn() {
    UserInfoService->SyncRefresh();
    return UserInfoService->Ready();
  }
};

// Both programs file the password under the same schema and attributes, so that each finds
// and replaces what the other stored.
TEST_F(KeyringTest, TheDesktopProgramAndTheCommandLineFindTheSameEntry) {
  const std::string home = Folder.Path("cli");
  const std::string service = "Zorvane http://127.0.0.1:9";
  WriteSettings(home, "[Zorvane]\nServiceURL=http://127.0.0.1:9/\nUserName=anna\n");
  TQtKeychainStore desktop;
  desktop.WriteSecret(service, "anna", "fr\u00fch 'quoted' = 1");
  EXPECT_EQ(KeyringLookup(service, "anna"), "fr\u00fch 'quoted' = 1");
  EXPECT_EQ(Cli(home, {"get", "Password"}).Out, "fr\u00fch 'quoted' = 1\n");

  // The command line replaces the desktop's entry instead of adding one beside it.
  ASSERT_EQ(Cli(home, {"set", "Password", "from the terminal"}).Status, 0);
  EXPECT_EQ(desktop.ReadSecret(service, "anna"), "from the terminal");
  EXPECT_EQ(KeyringEntries("anna").size(), 1u);
  EXPECT_THAT(ReadFileText(Folder.Path("cli/Settings.ini")), Not(HasSubstr("terminal")));

  // An entry written by each program, side by side: the same label, schema and attributes.
  desktop.WriteSecret(service, "carl", "c");
  WriteSettings(home, "[Zorvane]\nServiceURL=http://127.0.0.1:9\nUserName=bob\n");
  ASSERT_EQ(Cli(home, {"set", "Password", "b"}).Status, 0);
  auto fromDesktop = KeyringEntries("carl");
  auto fromCli = KeyringEntries("bob");
  ASSERT_EQ(fromDesktop.size(), 1u);
  ASSERT_EQ(fromCli.size(), 1u);
  EXPECT_EQ(fromDesktop[0]["attribute.user"], "carl");
  EXPECT_EQ(fromCli[0]["attribute.user"], "bob");
  fromDesktop[0].erase("attribute.user");
  fromCli[0].erase("attribute.user");
  EXPECT_EQ(fromDesktop[0], fromCli[0]);
  EXPECT_EQ(fromCli[0]["label"], service);
  EXPECT_EQ(fromCli[0]["attribute.server"], service);

  // Forgotten by one, gone for the other.
  desktop.DeleteSecret(service, "bob");
  EXPECT_EQ(Cli(home, {"get", "Password"}).Out, "\n");
  EXPECT_EQ(desktop.ReadSecret(service, "bob"), std::nullopt);
  desktop.DeleteSecret(service, "bob");  // nothing left to forget
}

TEST_F(KeyringTest, SigningInStoresNothingSecretInSettingsIniAndTheNextStartSignsInFromTheKeyring) {
  AppSettings->SetString("ServiceURL", Service->HttpURL());
  ASSERT_TRUE(SignInWithTheWizard("demo", "demo", "demo@example.com"));
  const std::string settings = ReadFileText(App.Path("Settings.ini"));
  EXPECT_THAT(settings, HasSubstr("UserName=demo"));
  EXPECT_THAT(settings, HasSubstr("EMail=demo@example.com"));
  EXPECT_THAT(settings, Not(HasSubstr("Password")));
  EXPECT_EQ(KeyringLookup(KeyringService(), "demo"), "demo");

  Restart();
  EXPECT_TRUE(SignsIn()) << UserInfoService->LastError();
  EXPECT_EQ(UserInfoService->Account().CreditsCount, 100);
  // zorvane-cli, on the same settings, signs in from the same keyring.
  const TRun account = Cli(App.Folder(), {"account"});
  EXPECT_EQ(account.Status, 0) << account.Err;
  EXPECT_THAT(account.Out, HasSubstr("Credits: 100\n"));
  EXPECT_EQ(account.Err, "");
  EXPECT_THAT(App.LogFileText(), Not(HasSubstr(NoKeyringLine)));

  // The settings window has nothing to warn about.
  TfrmSettings form;
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return form.lblCreditsCount->text() == "100"; }));
  EXPECT_FALSE(form.lblPasswordStorage->isVisible());
}

// A password left in clear in Settings.ini moves into the keyring at the first start of
// either program, and leaves the file.
TEST_F(KeyringTest, AClearTextPasswordInSettingsIniMovesIntoTheKeyring) {
  const std::string clearText = "[Zorvane]\nServiceURL=" + Service->HttpURL() +
                                "\nUserName=demo\nPassword=demo\nEMail=demo@example.com\n";
  {
    SCOPED_TRACE("the desktop program");
    WriteFileText(App.Path("Settings.ini"), clearText);
    Restart();
    EXPECT_THAT(ReadFileText(App.Path("Settings.ini")), Not(HasSubstr("Password")));
    EXPECT_EQ(KeyringLookup(KeyringService(), "demo"), "demo");
    EXPECT_EQ(Count(App.LogFileText(), MovedLine), 1u);
    EXPECT_TRUE(SignsIn()) << UserInfoService->LastError();
  }
  TQtKeychainStore().DeleteSecret(KeyringService(), "demo");
  {
    SCOPED_TRACE("zorvane-cli");
    const std::string home = Folder.Path("cli");
    WriteSettings(home, clearText);
    const TRun account = Cli(home, {"account"});
    EXPECT_EQ(account.Status, 0) << account.Err;
    EXPECT_THAT(account.Out, HasSubstr("Credits: 100\n"));
    EXPECT_THAT(ReadFileText(home + "/Settings.ini"), Not(HasSubstr("Password")));
    EXPECT_EQ(KeyringLookup(KeyringService(), "demo"), "demo");
    EXPECT_EQ(Count(ReadFileText(home + "/Zorvane.log"), MovedLine), 1u);
  }
}

// On a server there is no session bus, so no keyring; elsewhere a Secret Service may answer
// with no keyring to keep an entry in (nobody there to create one). zorvane-cli keeps the
// password in Settings.ini, readable by its owner only, says so on login, and signs in from
// the file.
TEST_F(KeyringTest, WithoutAKeyringTheCommandLineKeepsThePasswordInSettingsIniAndSaysSo) {
  const std::string keyringFiles = Folder.Path("empty-keyring");
  const struct {
    const char* Name;
    std::string Environment;
  } places[] = {
      {"no session bus", NoSessionBus},
      {"a Secret Service without a keyring", "env -u DISPLAY XDG_DATA_HOME=" + Quote(keyringFiles) +
                                                 " XDG_RUNTIME_DIR=" + Quote(keyringFiles) +
                                                 " dbus-run-session --"},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.Name);
    const std::string home = Folder.Path(place.Name);
    WriteSettings(home, "[Zorvane]\nServiceURL=" + Service->HttpURL() + "\n");
    ::chmod((home + "/Settings.ini").c_str(), 0644);
    const TRun login = Cli(home, {"login", "demo", "demo"}, place.Environment);
    EXPECT_EQ(login.Status, 0) << login.Err;
    EXPECT_THAT(login.Err, HasSubstr(std::string("zorvane-cli: ") +
                                     TKeyringAppSettingsProvider::FileNotice + "\n"));
    EXPECT_EQ(Count(login.Err, TKeyringAppSettingsProvider::FileNotice), 1u);
    EXPECT_THAT(ReadFileText(home + "/Settings.ini"), HasSubstr("Password=demo"));
    EXPECT_EQ(FileMode(home + "/Settings.ini"), 0600);
    EXPECT_EQ(Count(ReadFileText(home + "/Zorvane.log"), NoKeyringLine), 1u);

    const TRun account = Cli(home, {"account"}, place.Environment);
    EXPECT_EQ(account.Status, 0) << account.Err;
    EXPECT_THAT(account.Out, HasSubstr("Credits: 100\n"));
    EXPECT_THAT(account.Err, Not(HasSubstr(TKeyringAppSettingsProvider::FileNotice)));
    // Said on login; the log has it once for each run that needed the password.
    EXPECT_EQ(Count(ReadFileText(home + "/Zorvane.log"), NoKeyringLine), 2u);
  }
  // Nothing reached the session's keyring meanwhile.
  EXPECT_EQ(KeyringLookup(KeyringService(), "demo"), "");
}

// The desktop program without a keyring runs in a process of its own (below), since a
// process finds its session bus once.
TEST_F(KeyringTest, WithoutAKeyringTheDesktopProgramKeepsThePasswordInSettingsIniAndSaysSo) {
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const TRun child = Shell(std::string(NoSessionBus) + " " + Quote(self) +
                           " --gtest_also_run_disabled_tests"
                           " --gtest_filter=KeyringTest.DISABLED_DesktopWithoutAKeyring 2>&1");
  EXPECT_EQ(child.Status, 0) << child.Out;
  EXPECT_THAT(child.Out, HasSubstr("[  PASSED  ] 1 test"));
}

TEST_F(KeyringTest, DISABLED_DesktopWithoutAKeyring) {
  AppSettings->SetString("ServiceURL", Service->HttpURL());
  ASSERT_TRUE(SignInWithTheWizard("demo", "demo", "demo@example.com"));
  EXPECT_THAT(ReadFileText(App.Path("Settings.ini")), HasSubstr("Password=demo"));
  EXPECT_EQ(FileMode(App.Path("Settings.ini")), 0600);

  // The account page signs in from the file and says where the password is.
  TfrmSettings form;
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return form.lblCreditsCount->text() == "100"; }));
  EXPECT_TRUE(form.lblPasswordStorage->isVisible());
  EXPECT_EQ(form.lblPasswordStorage->text().toStdString(), TKeyringAppSettingsProvider::FileNotice);
  EXPECT_EQ(Count(App.LogFileText(), NoKeyringLine), 1u);
}
}  // namespace

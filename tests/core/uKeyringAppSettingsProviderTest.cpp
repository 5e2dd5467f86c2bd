#include "core/uKeyringAppSettingsProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "core/uReg.h"
#include "support/TestApp.h"

namespace {
using ::testing::HasSubstr;
using ::testing::Not;

// A keyring in memory. Reads, writes or both can be refused, as where no Secret Service
// answers, or where one answers but has no keyring to keep an entry in.
class TMemoryKeyring : public ISecretStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> Entries;
  bool RefuseReads = false;
  bool RefuseWrites = false;
  int Calls = 0;

  std::optional<std::string> ReadSecret(const std::string& service,
                                        const std::string& account) override {
    Touch(RefuseReads);
    const auto found = Entries.find({service, account});
    if (found == Entries.end()) return std::nullopt;
    return found->second;
  }
  void WriteSecret(const std::string& service, const std::string& account,
                   const std::string& secret) override {
    Touch(RefuseWrites);
    Entries[{service, account}] = secret;
  }
  void DeleteSecret(const std::string& service, const std::string& account) override {
    Touch(RefuseWrites);
    Entries.erase({service, account});
  }

 private:
  void Touch(bool refuse) {
    ++Calls;
    if (refuse) throw EKeyringUnavailable("Cannot autolaunch D-Bus without X11 $DISPLAY");
  }
};

class KeyringSettingsTest : public ::testing::Test {
 protected:
  TTestApp App;
  std::string FileName = App.Path("Settings.ini");
  std::shared_ptr<TMemoryKeyring> Keyring = std::make_shared<TMemoryKeyring>();
  std::string Address = "https://zorvane.example";

  // The settings as a program sees them after its start.
  std::shared_ptr<TKeyringAppSettingsProvider> Start(const std::string& fileText) {
    WriteFileText(FileName, fileText);
    auto provider = std::make_shared<TKeyringAppSettingsProvider>(
        std::make_shared<TIniAppSettingsProvider>(FileName, "Zorvane"), Keyring,
        [this] { return Address; });
    provider->MovePasswordToKeyring();
    return provider;
  }
  [[nodiscard]] std::string File() const { return ReadFileText(FileName); }
  [[nodiscard]] int FileMode() const {
    struct stat status {};
    EXPECT_EQ(::stat(FileName.c_str(), &status), 0);
    return status.st_mode & 0777;
  }
  [[nodiscard]] size_t LogCount(const std::string& text) const {
    const std::string log = App.LogFileText();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
};

constexpr const char* NoKeyringLine =
    "[TKeyringAppSettingsProvider]: No keyring is available (Cannot autolaunch D-Bus without "
    "X11 $DISPLAY): the account password is kept in Settings.ini";

TEST_F(KeyringSettingsTest, ThePasswordGoesToTheKeyringUnderTheServiceAndTheAccount) {
  auto provider = Start("[Zorvane]\nUserName=anna\n");
  TAppSettings settings(provider);
  settings.SetString("Password", "s3cret");
  settings.SetString("EMail", "anna@example.com");
  EXPECT_EQ(Keyring->Entries.at({"Zorvane https://zorvane.example", "anna"}), "s3cret");
  EXPECT_THAT(File(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(File(), Not(HasSubstr("Password")));
  EXPECT_THAT(File(), HasSubstr("EMail=anna@example.com"));
  EXPECT_EQ(settings.GetString("Password"), "s3cret");
  EXPECT_EQ(settings.PasswordStorageNotice(), "");

  // Another account, or the same account at another service, has a password of its own.
  settings.SetString("UserName", "bob");
  EXPECT_EQ(settings.GetString("Password"), "");
  settings.SetString("Password", "bobs");
  Address = "http://127.0.0.1:8080";
  EXPECT_EQ(settings.GetString("Password"), "");
  Address = "https://zorvane.example";
  EXPECT_EQ(settings.GetString("Password"), "bobs");
  EXPECT_EQ(Keyring->Entries.size(), 2u);

  // An empty password forgets the entry.
  settings.SetString("Password", "");
  EXPECT_EQ(Keyring->Entries.count({"Zorvane https://zorvane.example", "bob"}), 0u);
  EXPECT_THAT(File(), Not(HasSubstr("Password")));
}

// A password left in the file by an older version, or written where no keyring answered,
// is the latest one: it replaces what the keyring holds and leaves the file.
TEST_F(KeyringSettingsTest, APasswordInTheFileMovesIntoTheKeyringAtTheStart) {
  Keyring->Entries[{"Zorvane https://zorvane.example", "anna"}] = "older";
  auto provider = Start("[Zorvane]\nUserName=anna\nPassword=newer\nEMail=anna@example.com\n");
  EXPECT_EQ(Keyring->Entries.at({"Zorvane https://zorvane.example", "anna"}), "newer");
  EXPECT_THAT(File(), Not(HasSubstr("Password")));
  EXPECT_THAT(File(), Not(HasSubstr("newer")));
  EXPECT_THAT(File(), HasSubstr("UserName=anna"));
  EXPECT_THAT(File(), HasSubstr("EMail=anna@example.com"));
  EXPECT_EQ(LogCount("[TKeyringAppSettingsProvider]: The account password was moved from "
                     "Settings.ini into the keyring"),
            1u);
  EXPECT_EQ(TAppSettings(provider).GetString("Password"), "newer");
}

// Where no keyring answers, the password stays in the file, readable by its owner only, and
// the program says so once in the log and from then on to whoever asks.
TEST_F(KeyringSettingsTest, WithoutAKeyringThePasswordStaysInTheFileAndTheProgramSaysSoOnce) {
  Keyring->RefuseReads = Keyring->RefuseWrites = true;
  auto provider = Start("[Zorvane]\nUserName=anna\nPassword=s3cret\n");
  ::chmod(FileName.c_str(), 0644);  // as an older version, or a person, may have left it
  TAppSettings settings(provider);
  EXPECT_EQ(settings.GetString("Password"), "s3cret");
  EXPECT_EQ(settings.PasswordStorageNotice(), TKeyringAppSettingsProvider::FileNotice);
  settings.SetString("Password", "changed");
  EXPECT_EQ(settings.GetString("Password"), "changed");
  EXPECT_THAT(File(), HasSubstr("Password=changed"));
  EXPECT_EQ(FileMode(), 0600);
  EXPECT_EQ(LogCount(NoKeyringLine), 1u);
  EXPECT_EQ(Keyring->Calls, 1) << "the keyring is not asked again in this run";
}

// A Secret Service that answers but keeps nothing (no keyring to put an entry in): the
// password is not lost from the file.
TEST_F(KeyringSettingsTest, AKeyringThatRefusesToStoreLeavesThePasswordInTheFile) {
  Keyring->RefuseWrites = true;
  auto provider = Start("[Zorvane]\nUserName=anna\nPassword=s3cret\n");
  EXPECT_THAT(File(), HasSubstr("Password=s3cret"));
  EXPECT_EQ(FileMode(), 0600);
  TAppSettings settings(provider);
  EXPECT_EQ(settings.GetString("Password"), "s3cret");
  settings.SetString("Password", "changed");
  EXPECT_THAT(File(), HasSubstr("Password=changed"));
  EXPECT_EQ(settings.PasswordStorageNotice(), TKeyringAppSettingsProvider::FileNotice);
  EXPECT_EQ(LogCount(NoKeyringLine), 1u);

  // At the next start the keyring takes it, and the file lets it go.
  Keyring->RefuseWrites = false;
  auto next = Start(File());
  EXPECT_EQ(Keyring->Entries.at({"Zorvane https://zorvane.example", "anna"}), "changed");
  EXPECT_THAT(File(), Not(HasSubstr("Password")));
  EXPECT_EQ(next->PasswordStorageNotice(), "");
}

// Without an account name there is nothing to file a password under: the keyring is not
// asked, and a person is not asked to unlock it, before an account exists.
TEST_F(KeyringSettingsTest, WithoutAnAccountNameTheKeyringIsNotAsked) {
  auto provider = Start("[Zorvane]\nPassword=stray\n");
  TAppSettings settings(provider);
  EXPECT_EQ(settings.GetString("Password"), "stray");
  EXPECT_EQ(settings.GetString("UserName"), "");
  EXPECT_EQ(Keyring->Calls, 0);
  EXPECT_EQ(settings.PasswordStorageNotice(), "");
}
}  // namespace

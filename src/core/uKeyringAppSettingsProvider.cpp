/*
 * Passes every setting but the password to the file provider, and keeps the password in the
 * keyring under KeyringService() and the file's UserName value. A password read prefers a copy
 * found in the file, moving it into the keyring, and otherwise asks the keyring. The first
 * EKeyringUnavailable sets FKeepInFile; from then on the password is read from and written to the
 * file, which is first made readable by its owner only. FLock puts password reads, writes and
 * moves in turn, while FKeepInFile is an atomic that PasswordStorageNotice reads without the lock.
 */
#include "core/uKeyringAppSettingsProvider.h"

#include <sys/stat.h>

#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"

namespace {
constexpr std::string_view PasswordKey = "Password";
constexpr std::string_view UserNameKey = "UserName";

void Log(std::string_view line) {
  // Tests may use the provider without a logger.
  if (LoggerService) CreateLogger("TKeyringAppSettingsProvider")->Print(line);
}
}  // namespace

TKeyringAppSettingsProvider::TKeyringAppSettingsProvider(
    std::shared_ptr<TIniAppSettingsProvider> file, std::shared_ptr<ISecretStore> keyring,
    std::function<std::string()> serviceAddress)
    : FFile(std::move(file)),
      FKeyring(std::move(keyring)),
      FServiceAddress(std::move(serviceAddress)) {}

std::string TKeyringAppSettingsProvider::GetValue(std::string_view key,
                                                  std::string_view defaultValue) {
  // Only the key matching PasswordKey by SameText takes the keyring path; every other key goes
  // straight to the file.
  if (SameText(key, PasswordKey)) return ReadPassword(defaultValue);
  return FFile->GetValue(key, defaultValue);
}

void TKeyringAppSettingsProvider::SetValue(std::string_view key, std::string_view value) {
  if (SameText(key, PasswordKey)) return WritePassword(value);
  FFile->SetValue(key, value);
}

std::string TKeyringAppSettingsProvider::PasswordStorageNotice() {
  // Reads the atomic without FLock, so the notice answers even while a keyring prompt holds the
  // lock.
  return FKeepInFile ? FileNotice : "";
}

std::string TKeyringAppSettingsProvider::KeyringService() const {
  // The address is fetched on each call, so a different address names a different keyring entry.
  return "Zorvane " + FServiceAddress();
}

void TKeyringAppSettingsProvider::MovePasswordToKeyring() {
  std::lock_guard lock(FLock);
  const std::string account = FFile->GetValue(UserNameKey, "");
  const std::string password = FFile->GetValue(PasswordKey, "");
  // Nothing moves once the keyring failed, without an account name to file it under, or when the
  // file holds no password.
  if (!FKeepInFile && !account.empty() && !password.empty()) MoveToKeyring(account, password);
}

std::string TKeyringAppSettingsProvider::ReadPassword(std::string_view defaultValue) {
  std::lock_guard lock(FLock);
  const std::string account = FFile->GetValue(UserNameKey, "");
  // Without an account name there is nothing to look up.
  if (FKeepInFile || account.empty()) return FFile->GetValue(PasswordKey, defaultValue);
  // A password in the file is the latest one: written by an older version, or where no
  // keyring answered.
  const std::string inFile = FFile->GetValue(PasswordKey, "");
  // MoveToKeyring handles a keyring failure itself, so the file's password is returned either way.
  if (!inFile.empty()) {
    MoveToKeyring(account, inFile);
    return inFile;
  }
  try {
    const auto secret = FKeyring->ReadSecret(KeyringService(), account);
    // A keyring that answers but has no entry gives the default, not the file's value.
    return secret ? *secret : std::string(defaultValue);
  } catch (const EKeyringUnavailable& e) {
    KeepInFile(e);
    return FFile->GetValue(PasswordKey, defaultValue);
  }
}

void TKeyringAppSettingsProvider::WritePassword(std::string_view password) {
  std::lock_guard lock(FLock);
  const std::string account = FFile->GetValue(UserNameKey, "");
  if (!FKeepInFile && !account.empty()) {
    try {
      // An empty password removes the keyring entry instead of storing an empty secret.
      if (password.empty())
        FKeyring->DeleteSecret(KeyringService(), account);
      else
        FKeyring->WriteSecret(KeyringService(), account, std::string(password));
      FFile->DeleteValue(PasswordKey);  // an older copy must not come back
      return;
    } catch (const EKeyringUnavailable& e) {
      // Falls through, so this write and every later one goes to the file.
      KeepInFile(e);
    }
  }
  // Private before the password is in it; a new file is created private.
  if (!password.empty()) MakeFilePrivate();
  FFile->SetValue(PasswordKey, password);
}

void TKeyringAppSettingsProvider::MoveToKeyring(const std::string& account,
                                                const std::string& password) {
  try {
    // The keyring gets the password before the file loses it, so a failure leaves it in the file
    // rather than nowhere.
    FKeyring->WriteSecret(KeyringService(), account, password);
  } catch (const EKeyringUnavailable& e) {
    KeepInFile(e);
    MakeFilePrivate();
    // The copy stays in the file, now private.
    return;
  }
  try {
    FFile->DeleteValue(PasswordKey);
    Log("The account password was moved from Settings.ini into the keyring");
  } catch (const EInOutError& e) {
    // The keyring has it; the copy in the file moves again at the next start.
    Log(
        Format("The account password is in the keyring but could not be removed from "
               "Settings.ini: %s",
               e.Message()));
  }
}

void TKeyringAppSettingsProvider::KeepInFile(const EKeyringUnavailable& reason) {
  // exchange lets only the first caller, on any thread, log the reason.
  if (FKeepInFile.exchange(true)) return;
  Log(Format("No keyring is available (%s): the account password is kept in Settings.ini",
             reason.Message()));
}

void TKeyringAppSettingsProvider::MakeFilePrivate() {
  struct stat status {};
  const std::string& name = FFile->FileName();
  // 077 is the group and other bits; for mode 0644, 0644 & 0700 gives 0600.
  if (::stat(name.c_str(), &status) == 0 && (status.st_mode & 077) != 0)
    (void)::chmod(name.c_str(), status.st_mode & 0700);  // failing, the notice still holds
}

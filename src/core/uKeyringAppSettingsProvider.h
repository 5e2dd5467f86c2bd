#pragma once
// The settings of Settings.ini with the account password kept in a keyring instead, under
// the service's address and the account name. Where no keyring can be used the password
// stays in the file, readable by its owner only, and the program says so once.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/uAppSettings.h"
#include "core/uIniAppSettingsProvider.h"
#include "core/uSecretStore.h"

// Any thread: password operations take turns under one lock.
class TKeyringAppSettingsProvider : public IAppSettingsProvider {
 public:
  // File holds every other setting, and the password when the keyring cannot be used.
  // ServiceAddress gives the address of the service that the account belongs to.
  TKeyringAppSettingsProvider(std::shared_ptr<TIniAppSettingsProvider> file,
                              std::shared_ptr<ISecretStore> keyring,
                              std::function<std::string()> serviceAddress);

  [[nodiscard]] std::string GetValue(std::string_view key, std::string_view defaultValue) override;
  void SetValue(std::string_view key, std::string_view value) override;
  [[nodiscard]] std::string PasswordStorageNotice() override;

  // Moves a password found in the file into the keyring and removes it from the file;
  // does nothing when the file holds none.
  void MovePasswordToKeyring();

  // The name of the keyring's entries: the program's name and the service's address.
  [[nodiscard]] std::string KeyringService() const;

  // The line for the user once the password is kept in the file.
  static constexpr const char* FileNotice =
      "No keyring is available, so the account password is kept in Settings.ini, readable "
      "only by you.";

 private:
  [[nodiscard]] std::string ReadPassword(std::string_view defaultValue);
  void WritePassword(std::string_view password);
  // Into the keyring first, then out of the file.
  void MoveToKeyring(const std::string& account, const std::string& password);
  // From now on the password is kept in the file; the first call logs why.
  void KeepInFile(const EKeyringUnavailable& reason);
  // The file holds a password: only its owner may read it.
  void MakeFilePrivate();

  std::shared_ptr<TIniAppSettingsProvider> FFile;
  std::shared_ptr<ISecretStore> FKeyring;
  std::function<std::string()> FServiceAddress;
  std::mutex FLock;  // one password operation at a time
  // No keyring answered in this run; read without the lock, which a keyring may hold while
  // it asks the user to unlock it.
  std::atomic<bool> FKeepInFile{false};
};

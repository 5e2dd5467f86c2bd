#pragma once
// Typed access to the program's settings, read and written value by value with no cache.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class IAppSettingsProvider {
 public:
  virtual ~IAppSettingsProvider() = default;
  // The text of Key, or DefaultValue when the file, section or key does not exist.
  [[nodiscard]] virtual std::string GetValue(std::string_view key,
                                             std::string_view defaultValue) = 0;
  // Stores Value under Key, creating the file, section or key as needed.
  virtual void SetValue(std::string_view key, std::string_view value) = 0;
  // A line for the user when the account password is kept less safely than it should be
  // (no keyring could be used); empty otherwise.
  [[nodiscard]] virtual std::string PasswordStorageNotice() { return {}; }
};

// Any thread: every call reads or writes the file under its locks.
class TAppSettings {
 public:
  explicit TAppSettings(std::shared_ptr<IAppSettingsProvider> appSettingsProvider)
      : FAppSettingsProvider(std::move(appSettingsProvider)) {}

  [[nodiscard]] std::string GetString(std::string_view key);
  // True for "TRUE" and "YES" in any letter case and for exactly "1".
  [[nodiscard]] bool GetBool(std::string_view key);
  // The stored integer, 0 when absent or not an integer.
  [[nodiscard]] int64_t GetInt(std::string_view key);
  // The stored integer; DefValue when absent, not an integer, or outside Min..Max.
  [[nodiscard]] int64_t GetIntEx(std::string_view key, int64_t minValue, int64_t maxValue,
                                 int64_t defValue);
  void SetString(std::string_view key, std::string_view value);
  void SetBool(std::string_view key, bool value);
  void SetInt(std::string_view key, int64_t value);
  // The provider's line about where the account password is kept; empty when all is well.
  [[nodiscard]] std::string PasswordStorageNotice() {
    return FAppSettingsProvider->PasswordStorageNotice();
  }

 private:
  std::shared_ptr<IAppSettingsProvider> FAppSettingsProvider;
};

// Fills the settings that are written rather than computed when they are still empty:
// the download folder (created), and the sounds of the three events.
void WriteMissingDefaults(TAppSettings& settings);

#pragma once
// Settings stored in one section of a profile file.

#include "core/uAppSettings.h"
#include "core/uIniFile.h"

class TIniAppSettingsProvider : public IAppSettingsProvider {
 public:
  TIniAppSettingsProvider(std::string fileName, std::string section)
      : FFile(std::move(fileName)), FSection(std::move(section)) {}

  [[nodiscard]] std::string GetValue(std::string_view key, std::string_view defaultValue) override {
    return FFile.ReadString(FSection, key, defaultValue);
  }
  void SetValue(std::string_view key, std::string_view value) override {
    FFile.WriteString(FSection, key, value);
  }
  // Removes Key from the section, so that the file no longer holds it at all.
  void DeleteValue(std::string_view key) { FFile.DeleteKey(FSection, key); }
  [[nodiscard]] const std::string& FileName() const { return FFile.FileName(); }

 private:
  TIniFile FFile;
  std::string FSection;
};

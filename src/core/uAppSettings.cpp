/*
 * Converts setting text to booleans and integers over the provider and fills first-run defaults.
 * Every getter goes through GetString, which asks for an empty default, so an absent key and an
 * empty value read alike.
 */
#include "core/uAppSettings.h"

#include <sys/stat.h>

#include "core/uUtils.h"

std::string TAppSettings::GetString(std::string_view key) {
  return FAppSettingsProvider->GetValue(key, "");
}

bool TAppSettings::GetBool(std::string_view key) {
  const std::string value = GetString(key);
  // SetBool writes "True" or "False", and "True" passes SameText, so booleans round-trip.
  return value == "1" || SameText(value, "TRUE") || SameText(value, "YES");
}

int64_t TAppSettings::GetInt(std::string_view key) {
  int64_t value = 0;
  return TryStrToInt64(GetString(key), value) ? value : 0;
}

int64_t TAppSettings::GetIntEx(std::string_view key, int64_t minValue, int64_t maxValue,
                               int64_t defValue) {
  int64_t value = 0;
  if (!TryStrToInt64(GetString(key), value)) return defValue;
  // An out-of-range value yields DefValue, not the nearest bound: 0 with range 1..86400 and
  // default 120 gives 120.
  if (value < minValue) return defValue;
  if (value > maxValue) return defValue;
  return value;
}

void TAppSettings::SetString(std::string_view key, std::string_view value) {
  FAppSettingsProvider->SetValue(key, value);
}

void TAppSettings::SetBool(std::string_view key, bool value) {
  SetString(key, value ? "True" : "False");
}

void TAppSettings::SetInt(std::string_view key, int64_t value) {
  SetString(key, std::to_string(value));
}

void WriteMissingDefaults(TAppSettings& settings) {
  // Only an empty value is replaced, so a folder the user chose stays.
  if (settings.GetString("DownloadDir").empty())
    settings.SetString("DownloadDir", GetDocumentsFolder() + "/My Downloads");
  // One level only; an existing folder, or a failure, changes nothing.
  (void)::mkdir(settings.GetString("DownloadDir").c_str(), 0755);
  const std::pair<const char*, const char*> sounds[] = {{"SndStartup", "success"},
                                                        {"SndTransferStarted", "camera_click"},
                                                        {"SndTransferFinished", "rollover"}};
  // Each sound is filled on its own, so sounds the user already set are kept.
  for (const auto& [key, sound] : sounds)
    if (settings.GetString(key).empty()) settings.SetString(key, sound);
}

#pragma once
// Helpers of the tests of the settings window, the proxy dialog and the first-run wizard:
// a record of every settings write in its order, and a look for text that does not fit.

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/uAppSettings.h"

// A service address where nothing listens: account requests fail at once.
inline constexpr const char* UnreachableService = "http://127.0.0.1:1";

// Puts itself between the settings object and the settings file, and keeps the keys
// written, in order. A key in FailOn raises as an unwritable file would.
class TSettingsRecorder : public IAppSettingsProvider {
 public:
  // Installs a new settings object over a recorder in the AppSettings slot.
  static std::shared_ptr<TSettingsRecorder> Install();

  std::string GetValue(std::string_view key, std::string_view defaultValue) override;
  void SetValue(std::string_view key, std::string_view value) override;

  std::vector<std::string> Writes;
  std::string FailOn;

 private:
  std::shared_ptr<IAppSettingsProvider> FFile;
};

// Every visible label, button and box of Root whose text does not fit its width or
// height ("<class> '<text>' <width>x<height> < <needed width>x<needed height>"), and
// every visible widget whose laid-out contents need more room than it has.
[[nodiscard]] std::vector<std::string> CutOffTexts(QWidget& root);

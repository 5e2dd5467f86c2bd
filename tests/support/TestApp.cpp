/*
 * Builds a test application around a fresh temporary folder and a scripted platform, installs them
 * and fills the services, then undoes all of it in reverse at destruction. Also holds the file
 * helpers and the core-service fill and empty used by lower-layer definitions.
 */
#include "support/TestApp.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/uAppSettings.h"
#include "core/uFileLogger.h"
#include "core/uFormsUserInteractions.h"
#include "core/uIniAppSettingsProvider.h"
#include "core/uReg.h"
#include "core/uSecretStore.h"
#include "core/uThreadTimeCounter.h"

namespace {
std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zvtest.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the returned path is the folder it created.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}
}  // namespace

TTestApp::TTestApp(std::shared_ptr<ISecretStore> keyring)
    : FFolder(MakeTempFolder()), FPlatform(std::make_shared<TScriptedPlatform>(Folder())) {
  InstallPlatform(FPlatform);
  FillTestServices(std::move(keyring));
}

TTestApp::~TTestApp() {
  // Services are emptied while the scripted platform is still installed; only then is a plain
  // platform put back and the folder removed, with errors ignored.
  EmptyTestServices();
  InstallPlatform(std::make_shared<TPlatformBase>());
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
}

std::string TTestApp::LogFileText() const {
  return ReadFileText(Path("Zorvane.log"));
}

void FillCoreServices() {
  MutedModules.clear();
  LoggerService = std::make_shared<TFileLoggerService>(LogFileName());
  AppSettings = std::make_shared<TAppSettings>(
      std::make_shared<TIniAppSettingsProvider>(SettingsFileName(), "Zorvane"));
  TimeCounter = std::make_shared<TThreadTimeCounter>();
  UserInteractions = std::make_shared<TFormsUserInteractions>();
}

void EmptyCoreServices() {
  UserInteractions.reset();
  TimeCounter.reset();
  MutedModules.clear();
  LoggerService.reset();
}

std::string ReadFileText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileText(const std::string& fileName, const std::string& text) {
  std::ofstream(fileName, std::ios::binary) << text;
}

TTempFolder::TTempFolder() : FFolder(MakeTempFolder()) {}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
}

#pragma once
// A program in a fresh temporary application folder, with a scripted platform and its
// services in their slots.

#include <filesystem>
#include <memory>
#include <string>

#include "support/ScriptedPlatform.h"

class ISecretStore;

class TTestApp {
 public:
  // Fills the slots with FillTestServices. With a Keyring, the account password is kept
  // there, as the programs keep it.
  explicit TTestApp(std::shared_ptr<ISecretStore> keyring = nullptr);
  ~TTestApp();
  TTestApp(const TTestApp&) = delete;
  TTestApp& operator=(const TTestApp&) = delete;

  // The application folder, with a trailing separator.
  [[nodiscard]] std::string Folder() const { return FFolder.string() + "/"; }
  [[nodiscard]] std::string Path(const std::string& name) const { return Folder() + name; }
  [[nodiscard]] TScriptedPlatform& Platform() { return *FPlatform; }
  // The log file's whole text.
  [[nodiscard]] std::string LogFileText() const;

 private:
  std::filesystem::path FFolder;
  std::shared_ptr<TScriptedPlatform> FPlatform;
};

// The services that a TTestApp fills when it starts and empties when it ends. Each test
// program links one definition: the programs' own start-up (support/EngineServices.cpp, in
// zvtestsupport) for the tests of the transfer engine and above; the tests of a lower layer
// define it in their folder with the services of that layer and below, so that their program
// links nothing above the layer it tests.
void FillTestServices(std::shared_ptr<ISecretStore> keyring);
void EmptyTestServices();
// The core's services (logger, settings, time counter, user interactions), for the
// definitions of the lower layers.
void FillCoreServices();
void EmptyCoreServices();

// Reads a whole file; empty when it does not exist.
[[nodiscard]] std::string ReadFileText(const std::string& fileName);
void WriteFileText(const std::string& fileName, const std::string& text);
// A fresh temporary folder that is removed with the object.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  [[nodiscard]] std::string Path(const std::string& name = "") const {
    return FFolder.string() + "/" + name;
  }

 private:
  std::filesystem::path FFolder;
};

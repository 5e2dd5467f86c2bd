#pragma once
// A registered program in a fresh temporary application folder, with a scripted platform.

#include <filesystem>
#include <memory>
#include <string>

#include "core/uScriptedPlatform.h"

class ISecretStore;

class TTestApp {
 public:
  // With a Keyring, the account password is kept there, as the programs keep it.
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

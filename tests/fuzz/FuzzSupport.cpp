/*
 * Sets up the fuzz targets' shared engine once per process through function-local statics: a fresh
 * temporary folder, a scripted platform rooted in it, initialized modules and registered services,
 * then three modules muted. The folder's removal is registered with atexit only after the folder
 * exists. The cleanup then reads the cached folder back without starting anything again.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/uFileLogger.h"
#include "core/uReg.h"
#include "engine/uStartup.h"
#include "support/ScriptedPlatform.h"

namespace {
std::string MakeAppFolder() {
  // A memory file system where there is one: some targets read and write files per input.
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "zvfuzz.XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the pattern's own buffer ends up holding the created
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) FuzzFailure("cannot create a temporary folder");
  return pattern + "/";
}

void RemoveAppFolder() {
  std::error_code ignored;  // leaving a temporary folder behind is no reason to fail
  std::filesystem::remove_all(StartFuzzApp(), ignored);
}
}  // namespace

const std::string& StartFuzzApp() {
  static const std::string folder = [] {
    std::string path = MakeAppFolder();
    InstallPlatform(std::make_shared<TScriptedPlatform>(path));
    InitializeModules();
    RegisterServices();
    MutedModules.push_back("TLZipChunkProcessor");
    MutedModules.push_back("TAES256Encryptor");
    MutedModules.push_back("TIniFile");
    return path;
  }();
  static const bool cleanup = std::atexit(RemoveAppFolder) == 0;
  (void)cleanup;
  return folder;
}

void FuzzFailure(std::string_view what) {
  // The %.*s form is needed because a string_view need not end in a NUL.
  std::fprintf(stderr, "\nFUZZ PROPERTY BROKEN: %.*s\n", static_cast<int>(what.size()),
               what.data());
  std::abort();
}

// zorvane-cli: Zorvane on the command line, on the same engine, settings and log.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"

namespace {
// The terminal's platform: the application folder may be given with --home.
class TCliPlatform : public TPlatformBase {
 public:
  explicit TCliPlatform(std::string home) : FHome(std::move(home)) {}
  std::string GetAppFolder() override {
    // An empty home falls back to the base platform's folder. The trailing delimiter lets callers
    // append file names directly.
    return FHome.empty() ? TPlatformBase::GetAppFolder() : IncludeTrailingPathDelimiter(FHome);
  }

 private:
  std::string FHome;
};

int Usage() {
  std::cerr << "usage: zorvane-cli [--home DIR] COMMAND\n"
               "  get KEY            print a setting\n"
               "  set KEY VALUE      store a setting\n"
               "  version            print the program's version\n";
  // Exit code 2 marks misuse, apart from 1 for a command that failed.
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string home;
  // --home is only recognised as the first two arguments.
  if (args.size() >= 2 && args[0] == "--home") {
    home = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // Without a command, the program ends before any platform or module is set up.
  if (args.empty()) return Usage();
  InstallPlatform(std::make_shared<TCliPlatform>(home));
  InitializeModules();
  RegisterServices();
  int status = 0;
  try {
    // Each command needs its exact argument count; for example, "get" with two keys prints the
    // usage.
    if (args[0] == "get" && args.size() == 2) {
      std::cout << AppSettings->GetString(args[1]) << "\n";
    } else if (args[0] == "set" && args.size() == 3) {
      AppSettings->SetString(args[1], args[2]);
    } else if (args[0] == "version" && args.size() == 1) {
      std::cout << GetFileVersionText(Platform().GetExecutablePath()) << "\n";
    } else {
      status = Usage();
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    status = 1;
  }
  FinalizeModules();
  return status;
}

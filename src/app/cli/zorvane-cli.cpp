// zorvane-cli: sends and picks up files on the command line, through the same engine,
// Settings.ini and log as the desktop program.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/uCliPlatform.h"
#include "app/cli/uLibSecretStore.h"
#include "chunks/uChunkProcessor.h"
#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormsUserInteractions.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "engine/uStartup.h"
#include "transfer/uTransferManager.h"
#include "transfer/uTransferSpeed.h"
#include "webservice/uWebService.h"

namespace {
std::atomic<bool> Interrupted{false};       // Ctrl-C, or a signal to end: cancel what runs
std::atomic<bool> InterruptedAgain{false};  // a second one: stop waiting for anything
std::atomic<int> InterruptSignal{0};        // the first signal, for the exit status

// Ctrl-C (SIGINT), a request to end (SIGTERM) and a lost terminal (SIGHUP) all end the
// program the same way: what runs is cancelled, a transfer still tells the service, and
// a password prompt gives the terminal its echo back at once.
void OnInterrupt(int signal) {
  RestoreTerminalEcho();
  if (Interrupted) InterruptedAgain = true;
  if (InterruptSignal == 0) InterruptSignal = signal;
  Interrupted = true;
}

const char* const UsageText =
    "usage: zorvane-cli [--home DIR] COMMAND [ARGUMENTS]\n"
    "  login USER [PASSWORD] [--email ADDRESS] [--password-file FILE]\n"
    "                                          check an account and store it\n"
    "  register USER PASSWORD EMAIL FIRSTNAME LASTNAME [--password-file FILE]\n"
    "                                          create an account and store it\n"
    "  account                                 show the stored account's credits\n"
    "  send FILE --to ADDRESS [--to ADDRESS ...] [--subject TEXT] [--message TEXT]\n"
    "       [--ask-password | --password-file FILE | --password TEXT]\n"
    "                                          send a file; prints its File ID\n"
    "  pickup FILEID [--password-file FILE | --password TEXT] [--overwrite | --keep-both]\n"
    "                                          pick a file up; prints where it went\n"
    "  get KEY | set KEY VALUE                 read or write a setting\n"
    "  version                                 print the program's version\n"
    "--home DIR is the folder of Settings.ini and the log (default: the program's folder).\n"
    "Passwords: prefer the prompt on the terminal (login without PASSWORD, register with\n"
    "PASSWORD \"-\", send --ask-password, pickup asks by itself) or --password-file (its\n"
    "first line): a password on the command line is visible to every user of the machine.\n";

// Text from the service or from files on its way to the terminal: control characters
// (C0, DEL and C1) become "?", so that no name or message can drive the terminal.
std::string ForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += '?';
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The first line of a file that holds a password.
std::string ReadPasswordFile(const std::string& fileName) {
  if (!FileExists(fileName)) throw EUserError("Password file not found: " + fileName);
  const auto file = OpenFileWithRetry(fileName, fmOpenRead);
  TMemoryStream text;
  text.CopyFrom(*file, std::min<int64_t>(file->GetSize(), 65536));
  const std::vector<std::string> lines = SplitLines(text.AsString());
  return lines.empty() ? std::string() : lines[0];
}

class EUsage : public Exception {
 public:
  EUsage() : Exception("usage") {}
};

// Positional arguments and --name value options (a name may repeat).
struct TArguments {
  std::vector<std::string> Positional;
  std::multimap<std::string, std::string> Options;
  std::vector<std::string> Flags;

  [[nodiscard]] std::string Option(const std::string& name) const {
    const auto found = Options.find(name);
    return found == Options.end() ? std::string() : found->second;
  }
  [[nodiscard]] bool Has(const std::string& name) const {
    return Options.count(name) > 0 || std::find(Flags.begin(), Flags.end(), name) != Flags.end();
  }
};

TArguments Parse(const std::vector<std::string>& args, const std::vector<std::string>& flags) {
  TArguments parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      parsed.Positional.push_back(a);
    } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      parsed.Flags.push_back(a);
    } else if (i + 1 < args.size()) {
      parsed.Options.emplace(a, args[++i]);
    } else {
      throw EUsage();
    }
  }
  return parsed;
}

void Expect(const TArguments& args, size_t count) {
  if (args.Positional.size() != count) throw EUsage();
}

// Waits for the transfer, answering password requests, drawing progress on a terminal,
// and cancelling on Ctrl-C. True when it ended well.
bool RunTransfer(TCliPlatform& platform, const std::atomic<bool>& finished) {
  auto& interactions = static_cast<TFormsUserInteractions&>(*UserInteractions);
  TTransferSpeedMeter meter;
  meter.Start();
  const bool terminal = ::isatty(STDERR_FILENO);
  bool cancelled = false;
  for (int tick = 0; TransferManager->Running(); ++tick) {
    interactions.Idle();
    if (Interrupted && !cancelled) {
      TransferManager->Cancel();
      platform.AbortQuestions();  // a question on the terminal no longer holds the transfer
      cancelled = true;
    }
    // A cancelled transfer still tells the service; a second Ctrl-C does not wait for that.
    if (InterruptedAgain) TransferManager->Shutdown();
    if (terminal && tick % 20 == 0 && TransferManager->GetState() != tmsIdle) {
      const int64_t total = TransferManager->GetTotalBytes();
      const int64_t done = std::clamp<int64_t>(TransferManager->GetTransferred(), 0, total);
      std::fprintf(stderr, "\r%3d%%  %s  %s\033[K", total > 0 ? int(done * 100 / total) : 0,
                   meter.GetSpeedAsStr().c_str(), meter.GetTimeRemainingAsStr().c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (terminal) std::fprintf(stderr, "\r\033[K");
  if (finished) return true;
  CheckAbort();  // what a cancel made fail is no error of its own
  const std::string error = platform.FirstError();
  const std::string refusal = platform.PasswordRefusal();
  throw Exception(!error.empty()     ? error
                  : cancelled        ? "Cancelled"
                  : !refusal.empty() ? refusal
                                     : "The transfer did not end");
}

void StoreAccount(const std::string& user, const std::string& password, const std::string& email) {
  AppSettings->SetString("UserName", user);
  AppSettings->SetString("Password", password);
  AppSettings->SetString("EMail", email);
  std::cout << "Account information saved\n";
  const std::string notice = AppSettings->PasswordStorageNotice();
  if (!notice.empty()) std::cerr << "zorvane-cli: " << notice << "\n";
}

int Send(TCliPlatform& platform, const TArguments& args) {
  Expect(args, 1);
  if (AppSettings->GetString("UserName").empty())
    throw EUserError("No account is stored: run zorvane-cli login or register first");
  TUploadFileInfo info;
  info.FileName = args.Positional[0];
  if (!FileExists(info.FileName)) throw EUserError("File not found: " + info.FileName);
  // Before anything opens it: a named pipe would hold the open until someone writes.
  RefuseWhatIsNotAFile(info.FileName);
  for (auto [it, end] = args.Options.equal_range("--to"); it != end; ++it)
    info.Recipients += (info.Recipients.empty() ? "" : "\r\n") + it->second;
  if (info.Recipients.empty()) throw EUsage();
  info.Subject = args.Option("--subject");
  info.Message = args.Option("--message");
  if (args.Has("--password-file")) {
    info.Password = ReadPasswordFile(args.Option("--password-file"));
  } else if (args.Has("--ask-password")) {
    if (!platform.AskOnTerminal("Password for the file: ", info.Password)) {
      CheckAbort();
      throw EUserError("No password");
    }
  } else {
    info.Password = args.Option("--password");
  }
  info.UsePassword =
      args.Has("--password") || args.Has("--password-file") || args.Has("--ask-password");
  info.ChunkProcessorName = info.UsePassword ? LZipAES256ProcessorName : LZipProcessorName;
  info.FileSize = FileSizeOf(info.FileName);
  std::atomic<bool> finished{false};
  TransferManager->SetOnFinishUpload(
      [&](ITransferManager&, const TUploadFileInfo&) { finished = true; });
  TransferManager->StartUpload(info);
  RunTransfer(platform, finished);
  std::cout << "File ID: " << ForTerminal(TransferManager->GetFileID()) << "\n";
  return 0;
}

int Pickup(TCliPlatform& platform, const TArguments& args) {
  Expect(args, 1);
  if (args.Has("--overwrite") && args.Has("--keep-both")) throw EUsage();
  if (args.Has("--overwrite")) platform.OverwriteAnswer = IDYES;
  if (args.Has("--keep-both")) platform.OverwriteAnswer = IDNO;
  if (args.Has("--password")) platform.Password = args.Option("--password");
  if (args.Has("--password-file"))
    platform.Password = ReadPasswordFile(args.Option("--password-file"));
  std::atomic<bool> finished{false};
  std::string received;
  TransferManager->SetOnFinishDownload([&](ITransferManager&, const std::string& fileName) {
    received = fileName;
    finished = true;
  });
  TransferManager->StartDownload(args.Positional[0]);
  RunTransfer(platform, finished);
  std::cout << ForTerminal(received) << "\n";
  return 0;
}

int Run(TCliPlatform& platform, const std::string& command, const std::vector<std::string>& rest) {
  const TArguments args = Parse(rest, {"--overwrite", "--keep-both", "--ask-password"});
  // A password given in a file, or typed on the terminal when none is given at all.
  auto accountPassword = [&](const std::string& given) {
    if (args.Has("--password-file")) return ReadPasswordFile(args.Option("--password-file"));
    if (!given.empty() && given != "-") return given;
    std::string typed;
    if (!platform.AskOnTerminal("Password: ", typed)) {
      CheckAbort();
      throw EUserError("No password");
    }
    return typed;
  };
  if (command == "get") {
    Expect(args, 1);
    std::cout << AppSettings->GetString(args.Positional[0]) << "\n";
  } else if (command == "set") {
    Expect(args, 2);
    AppSettings->SetString(args.Positional[0], args.Positional[1]);
  } else if (command == "version") {
    Expect(args, 0);
    std::cout << GetFileVersionText(Platform().GetExecutablePath()) << "\n";
  } else if (command == "login") {
    if (args.Positional.size() != 1) Expect(args, 2);
    const std::string password =
        accountPassword(args.Positional.size() == 2 ? args.Positional[1] : "");
    (void)WebService->GetAccountInfo(args.Positional[0], password);
    StoreAccount(args.Positional[0], password, args.Option("--email"));
  } else if (command == "register") {
    Expect(args, 5);
    const auto& p = args.Positional;
    const std::string password = accountPassword(p[1]);
    WebService->RegisterNewAccount({p[3], p[4], p[0], p[2], password});
    StoreAccount(p[0], password, p[2]);
  } else if (command == "account") {
    Expect(args, 0);
    const TZVAccountInfo info = WebService->GetAccountInfo(AppSettings->GetString("UserName"),
                                                           AppSettings->GetString("Password"));
    std::cout << "User name: " << AppSettings->GetString("UserName") << "\n"
              << "E-mail: " << AppSettings->GetString("EMail") << "\n"
              << "Signed up: " << ForTerminal(info.SignupDateStr) << "\n"
              << "Credits: " << info.CreditsCount << "\n";
  } else if (command == "send" || command == "pickup") {
    WriteMissingDefaults(*AppSettings);
    return command == "send" ? Send(platform, args) : Pickup(platform, args);
  } else {
    throw EUsage();
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string home;
  if (args.size() >= 2 && args[0] == "--home") {
    home = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) {
    std::cerr << UsageText;
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);

  auto platform = std::make_shared<TCliPlatform>(home);
  InstallPlatform(platform);
  InitializeModules();
  RegisterServices(std::make_shared<TLibSecretStore>());
  int status = 0;
  try {
    // Ctrl-C ends a request to the service at once; transfers have their own cancel.
    const TAbortScope interrupt(Interrupted);
    status = Run(*platform, args[0], {args.begin() + 1, args.end()});
  } catch (const EUsage&) {
    std::cerr << UsageText;
    status = 2;
  } catch (const EAbort&) {
    std::cerr << "zorvane-cli: Cancelled\n";
    status = 1;
  } catch (const std::exception& e) {
    std::cerr << "zorvane-cli: " << ForTerminal(e.what()) << "\n";
    status = 1;
  }
  // As a shell reports a program that a signal ended: 130 for Ctrl-C, 143 for SIGTERM.
  if (Interrupted && status == 1) status = 128 + InterruptSignal;
  FinalizeModules();
  return status;
}

// zorvane-cli and what ends it from outside: Ctrl-C, a request to end and a lost terminal
// all cancel what runs the same way, even at a password prompt, whose terminal gets its
// echo back; special files never hold it for ever; and a service reached in clear is
// named as such.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "CliTestSupport.h"
#include "support/CannedHttpServer.h"

namespace {
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The exit status of Child once it ended within Bound (1000 + the signal when a signal
// ended it), else -1 after killing it.
int WaitForExit(
    pid_t child, std::chrono::milliseconds bound, const std::function<void()>& meanwhile = [] {}) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    meanwhile();
    std::this_thread::sleep_for(5ms);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

class CliSignalTest : public CliTest {
 protected:
  void SetUp() override {
    Prepare("sender");
    Prepare("recipient");
    ASSERT_EQ(Cli("sender", {"login", "demo", "demo"}).Status, 0);
  }
  void TearDown() override { Service->ClearFaults(); }

  // The uploads of the service whose file is named Name.
  std::vector<nlohmann::json> UploadsOf(const std::string& name) const {
    std::vector<nlohmann::json> found;
    const auto state = nlohmann::json::parse(ReadFileText(Service->DataPath("state.json")));
    for (const auto& [id, upload] : state["uploads"].items())
      if (upload["filename"] == name) found.push_back(upload);
    return found;
  }
};

// A request to end (SIGTERM, as a service manager or kill sends it) and a lost terminal
// (SIGHUP) during a send cancel it as Ctrl-C does: the service hears that the upload is
// cancelled, and the exit status names the signal.
TEST_F(CliSignalTest, ASignalToEndCancelsASendOnTheService) {
  ASSERT_EQ(Cli("sender", {"set", "ChunkSize", "65536"}).Status, 0);
  ASSERT_EQ(Cli("sender", {"set", "ThreadsCount", "1"}).Status, 0);
  std::string data(8 << 20, '\0');
  std::mt19937 random(3);
  for (char& c : data) c = static_cast<char>(random());
  struct {
    const char* Name;
    int Signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = std::string("big-") + c.Name + ".bin";
    WriteFileText(Folder.Path(name), data);
    const std::string home = Folder.Path("sender");
    const std::string log = home + "/Zorvane.log";
    const size_t logBefore = ReadFileText(log).size();
    const std::string errors = Folder.Path(std::string("stderr-") + c.Name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen(errors.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      const std::string file = Folder.Path(name);
      ::execl(ZORVANE_CLI, ZORVANE_CLI, "--home", home.c_str(), "send", file.c_str(), "--to",
              "bob@example.com", nullptr);
      ::_exit(127);
    }
    // The upload is under way once chunks go out.
    const auto started = std::chrono::steady_clock::now() + 20s;
    while (ReadFileText(log).find("PUT CHUNK", logBefore) == std::string::npos &&
           std::chrono::steady_clock::now() < started)
      std::this_thread::sleep_for(5ms);
    ASSERT_NE(ReadFileText(log).find("PUT CHUNK", logBefore), std::string::npos);
    ::kill(child, c.Signal);
    EXPECT_EQ(WaitForExit(child, 20s), 128 + c.Signal);
    EXPECT_EQ(ReadFileText(errors), "zorvane-cli: Cancelled\n");
    const std::string lines = ReadFileText(log).substr(logBefore);
    EXPECT_THAT(lines, HasSubstr("[TZVUploader]: Upload is cancelled by user"));
    EXPECT_THAT(lines, HasSubstr("upload_complete.php"));
    const std::vector<nlohmann::json> uploads = UploadsOf(name);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["state"], "cancelled");
  }
}

// zorvane-cli on a terminal of its own, as a person runs it.
class CliTerminalTest : public CliSignalTest {
 protected:
  pid_t Child = -1;
  int Terminal = -1;
  std::string Screen;

  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZORVANE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    Screen.clear();
    Child = ::forkpty(&Terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      std::vector<char*> pointers;
      for (auto& a : argv) pointers.push_back(a.data());
      pointers.push_back(nullptr);
      ::execv(ZORVANE_CLI, pointers.data());
      ::_exit(127);
    }
  }
  // Reads what the program writes on its terminal for a moment.
  void Drain() {
    pollfd out{Terminal, POLLIN, 0};
    if (::poll(&out, 1, 20) <= 0) return;
    char buffer[256];
    const ssize_t n = ::read(Terminal, buffer, sizeof buffer);
    if (n > 0) Screen.append(buffer, static_cast<size_t>(n));
  }
  bool WaitForScreen(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (Screen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
      Drain();
    return Screen.find(text) != std::string::npos;
  }
  [[nodiscard]] bool Echoes() const {
    termios settings{};
    EXPECT_EQ(::tcgetattr(Terminal, &settings), 0);
    return (settings.c_lflag & ECHO) != 0;
  }
  void TearDown() override {
    if (Child > 0) {
      ::kill(Child, SIGKILL);
      ::waitpid(Child, nullptr, 0);
    }
    if (Terminal >= 0) ::close(Terminal);
    CliSignalTest::TearDown();
  }
};

// Ctrl-C at a password prompt ends the prompt and the program; Ctrl-C, a request to end
// and a lost terminal all give the terminal its echo back.
TEST_F(CliTerminalTest, APasswordPromptEndsOnCtrlCAndTheEchoComesBack) {
  WriteFileText(Folder.Path("secret.txt"), "protected contents");
  const TRun sent = Cli("sender", {"send", Folder.Path("secret.txt"), "--to", "bob@example.com",
                                   "--password", "Pickup-Pw1"});
  ASSERT_EQ(sent.Status, 0) << sent.Err;
  const std::string fileID = sent.Out.substr(9, sent.Out.size() - 10);
  const std::string sender = Folder.Path("sender");
  const std::string recipient = Folder.Path("recipient");
  WriteFileText(Folder.Path("note.txt"), "note");
  struct {
    const char* Name;
    std::vector<std::string> Args;
    const char* Prompt;
    std::function<void(pid_t, int)> End;  // what the person or the system does
    int Status;
  } cases[] = {
      {"Ctrl-C at the pickup's prompt",
       {"--home", recipient, "pickup", fileID},
       "This file is protected with password. Password: ",
       [](pid_t, int terminal) { ASSERT_EQ(::write(terminal, "\x03", 1), 1); },
       130},
      {"Ctrl-C at send --ask-password",
       {"--home", sender, "send", Folder.Path("note.txt"), "--to", "bob@example.com",
        "--ask-password"},
       "Password for the file: ",
       [](pid_t, int terminal) { ASSERT_EQ(::write(terminal, "\x03", 1), 1); },
       130},
      {"SIGTERM at send --ask-password",
       {"--home", sender, "send", Folder.Path("note.txt"), "--to", "bob@example.com",
        "--ask-password"},
       "Password for the file: ",
       [](pid_t child, int) { ::kill(child, SIGTERM); },
       128 + SIGTERM},
      {"SIGHUP at the pickup's prompt",
       {"--home", recipient, "pickup", fileID},
       "This file is protected with password. Password: ",
       [](pid_t child, int) { ::kill(child, SIGHUP); },
       128 + SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Args);
    ASSERT_TRUE(WaitForScreen(c.Prompt)) << Screen;
    std::this_thread::sleep_for(100ms);  // the prompt has turned the echo off
    EXPECT_FALSE(Echoes());
    c.End(Child, Terminal);
    EXPECT_EQ(WaitForExit(Child, 5s, [this] { Drain(); }), c.Status) << Screen;
    Child = -1;
    EXPECT_TRUE(Echoes()) << "the terminal is left without echo";
    Drain();
    EXPECT_THAT(Screen, HasSubstr("zorvane-cli: Cancelled"));
    ::close(Terminal);
    Terminal = -1;
  }
  EXPECT_FALSE(std::filesystem::exists(Folder.Path("recipient/received/secret.txt")));
}

// A pickup cut off by Ctrl-C and run again with --keep-both or --overwrite: a file of that
// name that appeared meanwhile stays beside the received one, or is replaced by it.
TEST_F(CliSignalTest, AResumedPickupKeepsOrReplacesAFileThatAppearedMeanwhile) {
  ASSERT_EQ(Cli("sender", {"set", "ChunkSize", "65536"}).Status, 0);
  ASSERT_EQ(Cli("recipient", {"set", "ThreadsCount", "2"}).Status, 0);
  std::string data(12 * 65536, '\0');
  std::mt19937 random(5);
  for (char& c : data) c = static_cast<char>(random());
  WriteFileText(Folder.Path("plan.bin"), data);
  const TRun sent = Cli("sender", {"send", Folder.Path("plan.bin"), "--to", "bob@example.com"});
  ASSERT_EQ(sent.Status, 0) << sent.Err;
  const std::string fileID = sent.Out.substr(9, sent.Out.size() - 10);
  const std::string home = Folder.Path("recipient");
  const std::string log = home + "/Zorvane.log";
  const std::string received = home + "/received/plan.bin";
  const std::string newer = "a newer plan";
  for (const std::string flag : {"--keep-both", "--overwrite"}) {
    SCOPED_TRACE(flag);
    // CHUNK5 never comes; once CHUNK11 arrived, its slot's earlier chunks are written.
    Service->ArmFault("RETR", "CHUNK5", 0, -1, "stall", 0);
    const size_t logBefore = ReadFileText(log).size();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execl(ZORVANE_CLI, ZORVANE_CLI, "--home", home.c_str(), "pickup", fileID.c_str(), nullptr);
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (ReadFileText(log).find("Download CHUNK11 complete", logBefore) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ::kill(child, SIGINT);
    EXPECT_EQ(WaitForExit(child, 20s), 128 + SIGINT);
    Service->ClearFaults();
    ASSERT_FALSE(std::filesystem::exists(received));
    WriteFileText(received, newer);

    const size_t resumed = ReadFileText(log).size();
    const TRun again = Cli("recipient", {"pickup", fileID, flag});
    ASSERT_EQ(again.Status, 0) << again.Err;
    EXPECT_THAT(ReadFileText(log).substr(resumed), HasSubstr("[TZVDownloader]: Continuing "));
    const std::string kept = home + "/received/plan (1).bin";
    EXPECT_EQ(again.Out, (flag == "--keep-both" ? kept : received) + "\n");
    EXPECT_TRUE(ReadFileText(flag == "--keep-both" ? kept : received) == data);
    if (flag == "--keep-both") {
      EXPECT_TRUE(ReadFileText(received) == newer);
      std::filesystem::remove(kept);
    }
    std::filesystem::remove(received);
  }
}

// A named pipe where zorvane-cli expects a file, to send or as its settings, does not hold
// it until someone writes into the pipe: it says what is wrong and ends.
TEST_F(CliSignalTest, ANamedPipeIsRefusedAtOnce) {
  const std::string pipe = Folder.Path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directories(Folder.Path("piped"));
  const std::string settings = Folder.Path("piped/Settings.ini");
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  struct {
    const char* Name;
    std::string Home;
    std::vector<std::string> Args;
    int Status;
    std::string Error;
  } cases[] = {
      {"the file to send",
       "sender",
       {"send", pipe, "--to", "bob@example.com"},
       1,
       "zorvane-cli: \"" + pipe + "\" is not a regular file and cannot be sent\n"},
      {"Settings.ini, read",
       "piped",
       {"get", "UserName"},
       0,
       "Unable to read " + settings +
           ": it is not a regular file but a named pipe, a socket or a device\n"},
      {"Settings.ini, written",
       "piped",
       {"set", "UserName", "bob"},
       1,
       "zorvane-cli: Unable to write to " + settings + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun run = Cli(c.Home, c.Args, "timeout -s KILL 10");
    // A program that waits on a pipe is let go, so that none is left behind.
    for (const std::string& fifo : {pipe, settings}) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(c.Error));
  }
}

// A service on another host over plain http: the user reads on standard error, once,
// that the account's password and the file list travel in clear. The request goes through
// a proxy on this host, so that nothing leaves it.
TEST_F(CliTest, PlainHttpToAnotherHostIsNamedOnStandardError) {
  TCannedHttpServer proxy;
  proxy.Answer("HTTP/1.0 200 OK", "text/plain", "errorno=0\r\ncredits=3\r\nsignup_date=2011");
  std::filesystem::create_directories(Folder.Path("clear"));
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"ServiceURL", "http://files.zorvane.invalid"},
        {"UseProxy", "True"},
        {"ProxyHost", "127.0.0.1"},
        {"ProxyPort", std::to_string(proxy.Port())}})
    ASSERT_EQ(Cli("clear", {"set", key, value}).Status, 0);
  const TRun login = Cli("clear", {"login", "demo", "demo"});
  EXPECT_EQ(login.Status, 0) << login.Err;
  const std::string warning =
      "The service address http://files.zorvane.invalid is not encrypted (http): your "
      "account password and the list of your files travel over the network in clear, where "
      "others can read them. Use an https address for the service if it has one.\n";
  // Said once, first; the keyring's own notice may follow it.
  EXPECT_THAT(login.Err, ::testing::StartsWith(warning));
  EXPECT_EQ(login.Err.find(warning, 1), std::string::npos) << login.Err;
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_THAT(proxy.Requests()[0],
              ::testing::StartsWith("POST http://files.zorvane.invalid/ftpusers/"));
}

}  // namespace

// zorvane-cli as a user runs it: a separate process with its own application folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "CliTestSupport.h"

namespace {
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// zorvane-cli on a terminal of its own, read and typed on as a person does.
class TOnTerminal {
 public:
  explicit TOnTerminal(const std::vector<std::string>& args) {
    FChild = ::forkpty(&FTerminal, nullptr, nullptr, nullptr);
    if (FChild == 0) {
      std::vector<char*> argv{const_cast<char*>(ZORVANE_CLI)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(ZORVANE_CLI, argv.data());
      ::_exit(127);
    }
  }
  ~TOnTerminal() {
    if (FChild > 0) {
      ::kill(FChild, SIGKILL);
      ::waitpid(FChild, nullptr, 0);
    }
    if (FTerminal >= 0) ::close(FTerminal);
  }
  TOnTerminal(const TOnTerminal&) = delete;
  TOnTerminal& operator=(const TOnTerminal&) = delete;

  [[nodiscard]] bool Started() const { return FChild > 0; }
  [[nodiscard]] pid_t Pid() const { return FChild; }
  // What the program wrote on its terminal so far.
  [[nodiscard]] const std::string& Screen() const { return FScreen; }
  // Reads what the program writes until Text shows after the first From bytes, or 20 s pass.
  bool WaitFor(const std::string& text, size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FScreen.find(text, from) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      if (!ReadSome()) break;
    return FScreen.find(text, from) != std::string::npos;
  }
  void Type(const std::string& keys) const { (void)!::write(FTerminal, keys.data(), keys.size()); }
  // The exit status once the program ended within Bound (reading its terminal meanwhile);
  // -1 when it still runs, 1000 + the signal when a signal ended it.
  int WaitForExit(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(FChild, &status, WNOHANG) == FChild) {
        FChild = -1;
        while (ReadSome()) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      ReadSome();
    }
    return -1;
  }

 private:
  // Reads what is there within 50 ms; false once the terminal is closed.
  bool ReadSome() {
    pollfd out{FTerminal, POLLIN, 0};
    if (::poll(&out, 1, 50) <= 0) return true;
    char buffer[256];
    const ssize_t n = ::read(FTerminal, buffer, sizeof buffer);
    if (n <= 0) return false;
    FScreen.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t FChild = -1;
  int FTerminal = -1;
  std::string FScreen;
};

TEST_F(CliTest, AccountsAndSettings) {
  Prepare("a");
  TRun wrong = Cli("a", {"login", "demo", "nope"});
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_THAT(wrong.Err,
              HasSubstr("Authentication error. Make sure your login/password are correct!"));
  EXPECT_EQ(Cli("a", {"get", "UserName"}).Out, "\n");
  EXPECT_EQ(Cli("a", {"register", "zed", "pw", "zed@example.com", "Zed", "Lee"}).Status, 0);
  const TRun account = Cli("a", {"account"});
  EXPECT_EQ(account.Status, 0);
  EXPECT_THAT(account.Out, HasSubstr("User name: zed\nE-mail: zed@example.com\n"));
  EXPECT_THAT(account.Out, HasSubstr("Credits: 10\n"));
  EXPECT_EQ(Cli("a", {"frobnicate"}).Status, 2);
  EXPECT_EQ(Cli("a", {"send", Folder.Path("missing"), "--to", "x@y.z"}).Status, 1);
}

TEST_F(CliTest, SendsAndPicksUpByteForByte) {
  Prepare("sender");
  Prepare("recipient");
  ASSERT_EQ(Cli("sender", {"login", "demo", "demo"}).Status, 0);
  std::string data;
  for (int i = 0; i < 30000; ++i) data += "line " + std::to_string(i * 7919 % 10007) + "\r\n";
  WriteFileText(Folder.Path("report.txt"), data);

  const TRun sent =
      Cli("sender", {"send", Folder.Path("report.txt"), "--to", "bob@example.com", "--to",
                     "carol@example.com", "--subject", "Report", "--password", "s3cret"});
  ASSERT_EQ(sent.Status, 0) << sent.Err;
  ASSERT_THAT(sent.Out, StartsWith("File ID: "));
  const std::string fileID = sent.Out.substr(9, sent.Out.size() - 10);
  EXPECT_THAT(ReadFileText(Service->DataPath("outbox/" + fileID + ".txt")),
              HasSubstr("Cc: carol@example.com"));

  const TRun noPassword = Cli("recipient", {"pickup", fileID});
  EXPECT_EQ(noPassword.Status, 1);
  EXPECT_THAT(noPassword.Err, HasSubstr("No password"));

  const std::string target = Folder.Path("recipient/received/report.txt");
  const TRun picked = Cli("recipient", {"pickup", fileID, "--password", "s3cret"});
  ASSERT_EQ(picked.Status, 0) << picked.Err;
  EXPECT_EQ(picked.Out, target + "\n");
  EXPECT_TRUE(ReadFileText(target) == data);

  // With no terminal to ask on, an existing file is kept and the new one numbered.
  const TRun again = Cli("recipient", {"pickup", fileID, "--password", "s3cret"});
  EXPECT_EQ(again.Out, Folder.Path("recipient/received/report (1).txt") + "\n");
  EXPECT_EQ(Cli("recipient", {"pickup", fileID, "--password", "s3cret", "--overwrite"}).Out,
            target + "\n");
  EXPECT_THAT(ReadFileText(Folder.Path("recipient/Zorvane.log")),
              HasSubstr("[TZVDownloader]: Done."));
}

// Ctrl-C while the program waits on the terminal for an answer ends it at once, whichever
// thread asked.
TEST_F(CliTest, CtrlCWhileAQuestionWaitsEndsTheProgram) {
  Prepare("asked");
  const std::string fileID = SendNote("note.txt", "hello");
  ASSERT_FALSE(fileID.empty());
  WriteFileText(Folder.Path("asked/received/note.txt"), "mine");  // the overwrite question

  TOnTerminal terminal({"--home", Folder.Path("asked"), "pickup", fileID});
  ASSERT_TRUE(terminal.Started());
  EXPECT_TRUE(terminal.WaitFor("Do you want to overwrite it?")) << terminal.Screen();
  ::kill(terminal.Pid(), SIGINT);
  EXPECT_EQ(terminal.WaitForExit(std::chrono::seconds(5)), 130)
      << "zorvane-cli still waits after Ctrl-C";
  EXPECT_EQ(ReadFileText(Folder.Path("asked/received/note.txt")), "mine");
}

// A download folder that cannot be made: on a terminal the program asks whether to try
// again, and "y" after the cause is mended receives the file; "n" ends with the reason.
TEST_F(CliTest, AFolderThatCannotBeMadeIsAskedAboutOnATerminal) {
  const std::string fileID = SendNote("note.txt", "hello");
  ASSERT_FALSE(fileID.empty());
  ASSERT_EQ(Cli("recipient", {"set", "DownloadDir", Folder.Path("blocker/in")}).Status, 0);
  const std::string question = "Would you like to try again? [y/n] ";
  for (const char* answer : {"n\n", "y\n"}) {
    SCOPED_TRACE(answer);
    WriteFileText(Folder.Path("blocker"), "a file, not a folder");
    TOnTerminal terminal({"--home", Folder.Path("recipient"), "pickup", fileID});
    ASSERT_TRUE(terminal.WaitFor(question)) << terminal.Screen();
    EXPECT_THAT(terminal.Screen(), HasSubstr("is a file, not a folder."));
    if (answer[0] == 'y') std::filesystem::remove(Folder.Path("blocker"));
    terminal.Type(answer);
    if (answer[0] == 'y') {
      EXPECT_EQ(terminal.WaitForExit(std::chrono::seconds(20)), 0) << terminal.Screen();
      EXPECT_EQ(ReadFileText(Folder.Path("blocker/in/note.txt")), "hello");
    } else {
      EXPECT_EQ(terminal.WaitForExit(std::chrono::seconds(20)), 1) << terminal.Screen();
      EXPECT_THAT(terminal.Screen(),
                  HasSubstr("zorvane-cli: Received files cannot be saved in the download folder"));
    }
  }
}

// A wrong password: on a terminal the program says so and asks again; given on the command
// line, or declined, the pickup ends with a plain message and leaves nothing behind.
TEST_F(CliTest, AWrongPasswordIsSaidAndAskedAgain) {
  Prepare("sender");
  Prepare("recipient");
  ASSERT_EQ(Cli("sender", {"login", "demo", "demo"}).Status, 0);
  std::string data;
  for (int i = 0; i < 40000; ++i) data += "entry " + std::to_string(i * 31 % 977) + "\n";
  WriteFileText(Folder.Path("ledger.txt"), data);
  const TRun sent = Cli("sender", {"send", Folder.Path("ledger.txt"), "--to", "bob@example.com",
                                   "--password", "s3cret"});
  ASSERT_EQ(sent.Status, 0) << sent.Err;
  const std::string fileID = sent.Out.substr(9, sent.Out.size() - 10);
  const std::string received = Folder.Path("recipient/received");

  const TRun wrong = Cli("recipient", {"pickup", fileID, "--password", "guess"});
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_EQ(wrong.Err, "zorvane-cli: The password is not correct.\n");
  EXPECT_EQ(wrong.Out, "");
  const TRun none = Cli("recipient", {"pickup", fileID});  // no terminal to ask on
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(none.Err,
            "zorvane-cli: No password: the file is protected with one; give it with "
            "--password-file, or run zorvane-cli on a terminal to type it\n");
  EXPECT_TRUE(std::filesystem::is_empty(received));

  // On a terminal: declined with Ctrl-D.
  {
    TOnTerminal terminal({"--home", Folder.Path("recipient"), "pickup", fileID});
    ASSERT_TRUE(terminal.WaitFor("Password: ")) << terminal.Screen();
    terminal.Type("\x04");
    EXPECT_EQ(terminal.WaitForExit(std::chrono::seconds(20)), 1) << terminal.Screen();
    EXPECT_THAT(terminal.Screen(),
                HasSubstr("zorvane-cli: No password was given: the file was not picked up"));
    EXPECT_TRUE(std::filesystem::is_empty(received));
  }
  // Wrong, then right.
  TOnTerminal terminal({"--home", Folder.Path("recipient"), "pickup", fileID});
  ASSERT_TRUE(terminal.WaitFor("Password: ")) << terminal.Screen();
  terminal.Type("guess\n");
  ASSERT_TRUE(terminal.WaitFor("The password is not correct.")) << terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor("Password: ", terminal.Screen().find("not correct")))
      << terminal.Screen();
  terminal.Type("s3cret\n");
  EXPECT_EQ(terminal.WaitForExit(std::chrono::seconds(20)), 0) << terminal.Screen();
  EXPECT_THAT(terminal.Screen(), HasSubstr(received + "/ledger.txt"));
  EXPECT_TRUE(ReadFileText(received + "/ledger.txt") == data);
  // What was typed never showed.
  EXPECT_THAT(terminal.Screen(), Not(HasSubstr("guess")));
  EXPECT_THAT(terminal.Screen(), Not(HasSubstr("s3cret")));
}

// A File ID given with the blanks and line break of a paste is taken without them; an
// empty one is refused with a plain message.
TEST_F(CliTest, AFileIDIsTakenWithoutTheBlanksAroundIt) {
  const std::string fileID = SendNote("memo.txt", "memo");
  ASSERT_FALSE(fileID.empty());
  const TRun picked = Cli("recipient", {"pickup", " " + fileID + "\n"});
  EXPECT_EQ(picked.Status, 0) << picked.Err;
  EXPECT_EQ(ReadFileText(Folder.Path("recipient/received/memo.txt")), "memo");
  const TRun empty = Cli("recipient", {"pickup", " \n"});
  EXPECT_EQ(empty.Status, 1);
  EXPECT_EQ(empty.Err,
            "zorvane-cli: No File ID was given. It is in the notice that told you about the "
            "file.\n");
}

// The service answers the send's final notice with an error number: the file is stored and
// the recipients may have been told, so the send succeeds with its File ID and a warning.
// A blank answer is no news at all.
TEST_F(CliTest, ANoticeAnsweredWithAnErrorStillSends) {
  Prepare("sender");
  ASSERT_EQ(Cli("sender", {"login", "demo", "demo"}).Status, 0);
  WriteFileText(Folder.Path("plan.txt"), "plan");
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "errorno=9" : "blank");
    Service->ArmFault("HTTP", "upload_complete.php", 0, 1, refused ? "refuse" : "blank");
    const TRun sent = Cli("sender", {"send", Folder.Path("plan.txt"), "--to", "bob@example.com"});
    EXPECT_EQ(sent.Status, 0) << sent.Err;
    ASSERT_THAT(sent.Out, StartsWith("File ID: "));
    const std::string fileID = sent.Out.substr(9, sent.Out.size() - 10);
    EXPECT_EQ(sent.Err, refused ? "The file was sent as File ID " + fileID +
                                      ", but the service reported an error on its notice, so "
                                      "the recipients may not have been told: Error (9): The "
                                      "notice could not be confirmed\n"
                                : "");
    EXPECT_THAT(ReadFileText(Service->DataPath("outbox/" + fileID + ".txt")),
                HasSubstr("File-ID: " + fileID));
  }
  Service->ClearFaults();
}

// Passwords need not stand on the command line, and a file's name cannot drive the
// recipient's terminal.
TEST_F(CliTest, PasswordsFromAFileAndNamesMadeSafeForTheTerminal) {
  Prepare("sender");
  Prepare("recipient");
  WriteFileText(Folder.Path("account.pw"), "demo\n");
  ASSERT_EQ(Cli("sender", {"login", "demo", "--password-file", Folder.Path("account.pw")}).Status,
            0);
  EXPECT_EQ(Cli("sender", {"get", "Password"}).Out, "demo\n");
  EXPECT_EQ(Cli("sender", {"login", "demo"}).Status, 1);  // no terminal to ask on

  const std::string evil = Folder.Path("evil\x1b[2J\x07.txt");
  WriteFileText(evil, "contents");
  WriteFileText(Folder.Path("file.pw"), "s3cret\r\nignored");
  const TRun sent = Cli("sender", {"send", evil, "--to", "bob@example.com", "--password-file",
                                   Folder.Path("file.pw")});
  ASSERT_EQ(sent.Status, 0) << sent.Err;
  const std::string fileID = sent.Out.substr(9, sent.Out.size() - 10);
  EXPECT_EQ(Cli("recipient", {"pickup", fileID}).Status, 1);  // encrypted: no password, no file
  const TRun picked =
      Cli("recipient", {"pickup", fileID, "--password-file", Folder.Path("file.pw")});
  ASSERT_EQ(picked.Status, 0) << picked.Err;
  // The name's control characters never reach the service, the recipient, or a terminal.
  EXPECT_EQ(picked.Out, Folder.Path("recipient/received/evil [2J .txt") + "\n");
  EXPECT_EQ(ReadFileText(Folder.Path("recipient/received/evil [2J .txt")), "contents");
}

// No password reaches the log, which goes with every bug report: not the account's, sent
// with each login and send, nor the file's, nor the FTP account's that the service hands out
// for each file and that the program logs in with on every connection.
TEST_F(CliTest, TheLogKeepsNoPassword) {
  Prepare("sender");
  Prepare("recipient");
  // A quote and a comma in a password cannot make a log line show a part of it.
  const std::string account = "Acc0unt\", Pw4rd";
  const std::string filePassword = "F1le-Secr3t";
  ASSERT_EQ(
      Cli("sender", {"register", "keeper", account, "keeper@example.com", "Kim", "Lee"}).Status, 0);
  ASSERT_EQ(Cli("sender", {"login", "keeper", account}).Status, 0);
  ASSERT_EQ(Cli("sender", {"account"}).Status, 0);
  WriteFileText(Folder.Path("ledger.txt"), std::string(300000, 'l'));
  const TRun sent = Cli("sender", {"send", Folder.Path("ledger.txt"), "--to", "bob@example.com",
                                   "--password", filePassword});
  ASSERT_EQ(sent.Status, 0) << sent.Err;
  const std::string fileID = sent.Out.substr(9, sent.Out.size() - 10);
  ASSERT_EQ(Cli("recipient", {"pickup", fileID, "--password", filePassword}).Status, 0);

  const auto state = nlohmann::json::parse(ReadFileText(Service->DataPath("state.json")));
  const std::string ftpPassword = state["uploads"][fileID]["ftppassword"];
  ASSERT_GE(ftpPassword.size(), 8u);
  for (const char* home : {"sender", "recipient"}) {
    SCOPED_TRACE(home);
    const std::string log = ReadFileText(Folder.Path(std::string(home) + "/Zorvane.log"));
    EXPECT_THAT(log, HasSubstr("[FILTERED]"));  // the lines that held them are there
    for (const std::string& secret :
         {std::string("Acc0unt"), std::string("Pw4rd"), filePassword, ftpPassword})
      EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
  }
}

// A service that accepts and never answers, or drips its answer, ends a login within the
// time-out, with a message that says so; nothing is stored.
TEST_F(CliTest, ASilentServiceEndsALoginWithinTheTimeOut) {
  Prepare("slow");
  ASSERT_EQ(Cli("slow", {"set", "HttpTimeout", "1"}).Status, 0);
  for (const char* kind : {"silent", "drip"}) {
    SCOPED_TRACE(kind);
    Service->ArmFault("HTTP", "user_information.php", 0, 1, kind);
    const auto started = std::chrono::steady_clock::now();
    const TRun login = Cli("slow", {"login", "demo", "demo"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(login.Status, 1);
    EXPECT_EQ(login.Err, "zorvane-cli: " + Service->HttpURL() +
                             "/ftpusers/user_information.php did not answer within 1 seconds\n");
    EXPECT_EQ(Cli("slow", {"get", "UserName"}).Out, "\n");
  }
}

// zorvane-cli started in the background with its output in files, and Ctrl-C sent to it.
class CliInterruptTest : public CliTest {
 protected:
  pid_t Child = -1;
  std::string Home;

  void Start(const std::string& home, const std::vector<std::string>& args) {
    Home = Folder.Path(home);
    std::vector<std::string> argv = {ZORVANE_CLI, "--home", Home};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string errors = Folder.Path("stderr");
    Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      std::freopen(errors.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      std::vector<char*> pointers;
      for (auto& a : argv) pointers.push_back(a.data());
      pointers.push_back(nullptr);
      ::execv(ZORVANE_CLI, pointers.data());
      ::_exit(127);
    }
  }
  // Waits until the program's log holds Text, or 20 s pass.
  void WaitForLog(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFileText(Home + "/Zorvane.log").find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // what follows it has begun
  }
  // Sends Ctrl-C; the exit status if the program ended within Bound, else -1.
  int Interrupt(std::chrono::milliseconds bound) {
    ::kill(Child, SIGINT);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(Child, &status, WNOHANG) == Child) {
        Child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  void TearDown() override {
    if (Child <= 0) return;
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
  }
};

// Ctrl-C ends a login that waits for the service's answer at once.
TEST_F(CliInterruptTest, CtrlCEndsALoginAtOnce) {
  Prepare("waiting");
  Service->ArmFault("HTTP", "user_information.php", 0, 1, "silent");
  Start("waiting", {"login", "demo", "demo"});
  WaitForLog(">>> username");
  EXPECT_EQ(Interrupt(std::chrono::milliseconds(1000)), 130);
  EXPECT_EQ(ReadFileText(Folder.Path("stderr")), "zorvane-cli: Cancelled\n");
}

// Ctrl-C cancels a send, which still tells the service; a second Ctrl-C does not wait for
// a service that does not answer that notice.
TEST_F(CliInterruptTest, ASecondCtrlCDoesNotWaitForTheCancelNotice) {
  Prepare("sender");
  ASSERT_EQ(Cli("sender", {"login", "demo", "demo"}).Status, 0);
  ASSERT_EQ(Cli("sender", {"set", "ChunkSize", "65536"}).Status, 0);
  ASSERT_EQ(Cli("sender", {"set", "ThreadsCount", "1"}).Status, 0);
  std::string data(12 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  WriteFileText(Folder.Path("big.bin"), data);
  Service->ArmFault("HTTP", "upload_complete.php", 0, -1, "silent");
  Start("sender", {"send", Folder.Path("big.bin"), "--to", "bob@example.com"});
  WaitForLog("PUT CHUNK");
  EXPECT_EQ(Interrupt(std::chrono::milliseconds(1000)), -1);  // the notice waits
  WaitForLog("upload_complete.php");
  EXPECT_EQ(Interrupt(std::chrono::milliseconds(1000)), 130);
  EXPECT_EQ(ReadFileText(Folder.Path("stderr")), "zorvane-cli: Cancelled\n");
  EXPECT_THAT(ReadFileText(Folder.Path("sender/Zorvane.log")),
              HasSubstr("[TZVUploader]: Upload is cancelled by user"));
  Service->ClearFaults();
}

}  // namespace

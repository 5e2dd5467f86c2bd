#pragma once
// zorvane-cli as a user runs it: a separate process with its own application folder,
// against the reference service.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Servers.h"
#include "support/TestApp.h"

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
  int64_t PeakKiB = 0;  // the program's largest resident size, as GNU time saw it
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() {
    delete Service;
    Service = nullptr;
  }
  inline static TReferenceService* Service = nullptr;
  TTempFolder Folder;

  // Runs zorvane-cli with the application folder Home and Args; Wrapper, when given, is a
  // shell command that runs the program given to it as its arguments (in a namespace of
  // its own, say).
  TRun Cli(const std::string& home, const std::vector<std::string>& args,
           const std::string& wrapper = "") {
    std::string command = wrapper.empty() ? "" : wrapper + " ";
    // GNU time waits for the program itself, so its figure is the program's own.
    const std::string peak = Folder.Path(home + ".peak");
    command += "/usr/bin/time -q -f %M -o " + Quote(peak) + " ";
    command += Quote(ZORVANE_CLI) + " --home " + Quote(Folder.Path(home));
    for (const auto& a : args) command += " " + Quote(a);
    // One file per application folder, so that two programs may run at once.
    const std::string errors = Folder.Path(home + ".stderr");
    command += " < /dev/null 2> " + Quote(errors);
    TRun run{};
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      run.Out.append(buffer.data(), n);
    run.Status = WEXITSTATUS(::pclose(pipe));
    run.Err = ReadFileText(errors);
    // A program that a signal ended leaves a line before the figure.
    const std::string figures = ReadFileText(peak);
    const size_t last = figures.find_last_not_of("\n");
    if (last != std::string::npos) {
      const size_t begin = figures.find_last_of('\n', last);
      run.PeakKiB = std::atoll(figures.c_str() + (begin == std::string::npos ? 0 : begin + 1));
    }
    return run;
  }
  void Prepare(const std::string& home) {
    std::filesystem::create_directories(Folder.Path(home + "/received"));
    ASSERT_EQ(Cli(home, {"set", "ServiceURL", Service->HttpURL()}).Status, 0);
    ASSERT_EQ(Cli(home, {"set", "DownloadDir", Folder.Path(home + "/received")}).Status, 0);
  }
  // Prepares "sender" signed in with the demo account and "recipient", then sends a file
  // of that Name and Text to bob@example.com; the File ID, or empty (a failure) when the
  // send failed.
  std::string SendNote(const std::string& name, const std::string& text) {
    Prepare("sender");
    Prepare("recipient");
    EXPECT_EQ(Cli("sender", {"login", "demo", "demo"}).Status, 0);
    WriteFileText(Folder.Path(name), text);
    const TRun sent = Cli("sender", {"send", Folder.Path(name), "--to", "bob@example.com"});
    EXPECT_EQ(sent.Status, 0) << sent.Err;
    if (sent.Status != 0 || sent.Out.rfind("File ID: ", 0) != 0) return {};
    return sent.Out.substr(9, sent.Out.size() - 10);
  }
};

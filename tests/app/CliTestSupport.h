#pragma once
// zorvane-cli as a user runs it: a separate process with its own application folder,
// against the reference service.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Servers.h"
#include "support/TestApp.h"

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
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
    return run;
  }
  void Prepare(const std::string& home) {
    std::filesystem::create_directories(Folder.Path(home + "/received"));
    ASSERT_EQ(Cli(home, {"set", "ServiceURL", Service->HttpURL()}).Status, 0);
    ASSERT_EQ(Cli(home, {"set", "DownloadDir", Folder.Path(home + "/received")}).Status, 0);
  }
};

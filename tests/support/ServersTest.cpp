// The servers that tests start must not outlive a test program that crashes or is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/Servers.h"

namespace {
// Whether Pid names a process that still runs (a zombie has ended).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(ChildProcessTest, ServersEndWithATestProgramThatDies) {
  struct {
    const char* How;
    int Signal;
  } cases[] = {{"aborts", SIGABRT}, {"is killed", SIGKILL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    // A test program that starts the reference service and a proxy, then dies.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      ::close(pids[0]);
      TReferenceService service;
      TProxy proxy;
      const pid_t started[2] = {service.Pid(), proxy.Pid()};
      if (::write(pids[1], started, sizeof started) != sizeof started) ::_exit(1);
      if (c.Signal == SIGABRT) std::abort();
      ::kill(::getpid(), SIGKILL);
      ::_exit(1);
    }
    ::close(pids[1]);
    pid_t started[2] = {0, 0};
    const bool reported = ::read(pids[0], started, sizeof started) == sizeof started;
    ::close(pids[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(reported) << "the program did not start its servers";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal);
    for (const pid_t server : started) {
      EXPECT_TRUE(EndsWithin(server, std::chrono::seconds(5)))
          << "server " << server << " lives on";
      if (Running(server)) ::kill(server, SIGKILL);  // leave nothing behind either way
    }
  }
}
}  // namespace

#pragma once
// Real servers on loopback for the tests: the reference service and an HTTP proxy.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TestApp.h"

// A child process that is ended (SIGTERM, then waited for) with the object, and killed
// by the system when the test program dies first, crashed or killed, so that no server
// outlives the test that started it. The system ties the child to the thread that starts
// it: create it on a thread that outlives the object (the main thread, as a rule).
class TChildProcess {
 public:
  // Starts Argv; returns once the child printed its first line, which it keeps.
  explicit TChildProcess(const std::vector<std::string>& argv, bool waitForLine = true);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  [[nodiscard]] const std::string& FirstLine() const { return FFirstLine; }
  [[nodiscard]] pid_t Pid() const { return FPid; }

 private:
  void Stop();

  pid_t FPid = -1;
  std::string FFirstLine;
};

// The reference service in a temporary data folder.
class TReferenceService {
 public:
  TReferenceService();
  [[nodiscard]] const std::string& HttpURL() const { return FHttpURL; }
  [[nodiscard]] const std::string& FtpAddress() const { return FFtpAddress; }
  [[nodiscard]] std::string DataPath(const std::string& name) const { return FData.Path(name); }
  [[nodiscard]] pid_t Pid() const { return FProcess.Pid(); }
  // Arms a fault: Op is STOR, RETR or LOGIN; Name a file name or empty for any; the
  // first Skip matching operations pass, the next Times fail (-1: all). Kind "drop" closes
  // the data connection; "stall" starts a RETR that never sends a byte.
  void ArmFault(const std::string& op, const std::string& name, int skip, int times,
                const std::string& kind = "drop") const;
  void ClearFaults() const { (void)Post("/_test/fault", "op=CLEAR"); }
  // A counter of the service: logins, failed_logins, stor, retr, pickups, faults.
  [[nodiscard]] int Stat(const std::string& name) const;
  // A new upload account of the demo user, as the service hands it out.
  [[nodiscard]] std::vector<std::string> Post(const std::string& path,
                                              const std::string& body) const;

 private:
  TTempFolder FData;
  TChildProcess FProcess;
  std::string FHttpURL;
  std::string FFtpAddress;
};

// tinyproxy on a free loopback port, logging what it does.
class TProxy {
 public:
  // ExtraConfig: further lines of tinyproxy's configuration, such as its rules.
  explicit TProxy(const std::string& extraConfig = "");
  [[nodiscard]] int Port() const { return FPort; }
  [[nodiscard]] pid_t Pid() const { return FProcess.Pid(); }
  // The proxy's log so far.
  [[nodiscard]] std::string Log() const;

 private:
  TTempFolder FFolder;
  int FPort;
  TChildProcess FProcess;
};

// A loopback port that was free a moment ago.
[[nodiscard]] int FreePort();

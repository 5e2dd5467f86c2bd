#pragma once
// Real servers on loopback for the tests: the reference service and an HTTP proxy.

#include <sys/types.h>

#include <cstdint>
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
  // Sends Signal to the child: SIGSTOP freezes it, SIGCONT thaws it, SIGKILL ends it.
  void Signal(int signal) const;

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
  // The help desk's https address, and the certificate of the test authority that signed
  // its certificate.
  [[nodiscard]] const std::string& HelpDeskURL() const { return FHelpDeskURL; }
  [[nodiscard]] const std::string& CAFile() const { return FCAFile; }
  [[nodiscard]] std::string DataPath(const std::string& name) const { return FData.Path(name); }
  [[nodiscard]] pid_t Pid() const { return FProcess.Pid(); }
  // Arms a fault: Op is STOR, RETR, LOGIN, HTTP or GET; Name a file name, an endpoint's
  // file name ("upload.php") or empty for any; the first Skip matching operations pass, the
  // next Times fail (-1: all). Kind, for STOR and RETR: "drop" closes the data connection,
  // "stall" moves Bytes bytes and then nothing, "silent" answers nothing; for HTTP: "drop"
  // answers 500, "silent" nothing, "drip" a byte a second, "huge" announces 1 GiB and
  // "endless" no size, each sending Bytes bytes (0: 1 GiB), "late" answers after Seconds;
  // for GET of an update file: "drop" and "stall" send half of it, then close or go quiet.
  // Seconds also bounds "silent" (0: 60 s).
  void ArmFault(const std::string& op, const std::string& name, int skip, int times,
                const std::string& kind = "drop", int64_t bytes = 0, double seconds = 0) const;
  void ClearFaults() const { (void)Post("/_test/fault", "op=CLEAR"); }
  // A counter of the service: logins, failed_logins, stor, retr, pickups, faults.
  [[nodiscard]] int Stat(const std::string& name) const;
  // A new upload account of the demo user, as the service hands it out.
  [[nodiscard]] std::vector<std::string> Post(const std::string& path,
                                              const std::string& body) const;
  // Sends Signal to the service's process (see TChildProcess::Signal).
  void Signal(int signal) const { FProcess.Signal(signal); }

 private:
  TTempFolder FData;
  TChildProcess FProcess;
  std::string FHttpURL;
  std::string FFtpAddress;
  std::string FHelpDeskURL;
  std::string FCAFile;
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

// A loopback port whose listener has its one place in the queue taken and accepts
// nothing: a connection to it is neither made nor refused, as with a host that is gone.
class TUnacceptingPort {
 public:
  TUnacceptingPort();
  ~TUnacceptingPort();
  TUnacceptingPort(const TUnacceptingPort&) = delete;
  TUnacceptingPort& operator=(const TUnacceptingPort&) = delete;
  [[nodiscard]] int Port() const { return FPort; }

 private:
  int FListener = -1;
  int FQueued = -1;  // the connection that fills the queue
  int FPort = 0;
};

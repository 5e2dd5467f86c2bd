/*
 * Starts real servers on loopback for tests: a child-process wrapper, the reference service script
 * and tinyproxy, plus helpers for free and unaccepting ports. TChildProcess forks and execs,
 * optionally reading the first stdout line. TReferenceService parses its addresses from that line
 * and drives the service's test endpoints over libcurl. TProxy writes a configuration into its
 * temporary folder, starts tinyproxy and waits for the port to open.
 */
#include "support/Servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>

TChildProcess::TChildProcess(const std::vector<std::string>& argv, bool waitForLine) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  // Made before the fork: the child of a program with threads may not allocate.
  std::vector<char*> args;
  // args[0] is used as the program path, so Argv must start with a full path; execv does not
  // search PATH.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  FPid = ::fork();
  if (FPid == 0) {
    // Dies with the test program, whatever ends it; if it ended already, so do we.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (waitForLine) {
    FILE* out = ::fdopen(pipeFds[0], "r");
    char line[512] = {};
    if (std::fgets(line, sizeof line, out) == nullptr) {
      std::fclose(out);
      Stop();  // the destructor does not run for a constructor that throws
      throw std::runtime_error("no first line from " + argv[0]);
    }
    FFirstLine = line;
    while (!FFirstLine.empty() && FFirstLine.back() == '\n') FFirstLine.pop_back();
    // The rest of its output is of no interest; closing our end is harmless for a
    // child that prints nothing more.
    std::fclose(out);
  } else {
    ::close(pipeFds[0]);
  }
}

void TChildProcess::Signal(int signal) const {
  ::kill(FPid, signal);
}

TChildProcess::~TChildProcess() {
  Stop();
}

void TChildProcess::Stop() {
  // FPid is -1 after a Stop, so a second Stop, as from the destructor, does nothing.
  if (FPid <= 0) return;
  ::kill(FPid, SIGCONT);  // a frozen child would never see the SIGTERM
  ::kill(FPid, SIGTERM);
  int status = 0;
  ::waitpid(FPid, &status, 0);
  FPid = -1;
}

namespace {
std::string Field(const std::string& line, const std::string& key) {
  // For a line such as http=A ftp=B, the key http matches at 0, so the value starts at 5 and ends
  // at the next space, giving A. For the last field, find returns npos and substr takes the rest
  // of the line. A missing key throws.
  const size_t at = line.find(key + "=");
  if (at == std::string::npos) throw std::runtime_error("unexpected line: " + line);
  const size_t start = at + key.size() + 1;
  return line.substr(start, line.find(' ', start) - start);
}

size_t Collect(char* data, size_t size, size_t count, void* text) {
  // This is the libcurl write callback; returning less than size * count would abort the transfer.
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}
}  // namespace

// FData is declared before FProcess, so its folder exists when the script receives its path; every
// address then comes from the script's first line.
TReferenceService::TReferenceService()
    : FProcess({"/usr/bin/python3", ZV_SERVICE_SCRIPT, "--data", FData.Path()}),
      FHttpURL(Field(FProcess.FirstLine(), "http")),
      FFtpAddress(Field(FProcess.FirstLine(), "ftp")),
      FHelpDeskURL(Field(FProcess.FirstLine(), "helpdesk")),
      FCAFile(Field(FProcess.FirstLine(), "ca")) {}

std::vector<std::string> TReferenceService::Post(const std::string& path,
                                                 const std::string& body) const {
  CURL* curl = curl_easy_init();
  std::string text;
  const std::string url = FHttpURL + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // An empty body to a /_test/stats path is sent as a GET; every other request is a POST, even
  // with an empty body.
  if (!body.empty() || path.rfind("/_test/stats", 0) != 0)
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) throw std::runtime_error("service request failed: " + path);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Seconds is sent only when positive, formatted by std::to_string, so 2.5 travels as 2.500000.
void TReferenceService::ArmFault(const std::string& op, const std::string& name, int skip,
                                 int times, const std::string& kind, int64_t bytes,
                                 double seconds) const {
  (void)Post("/_test/fault", "op=" + op + "&name=" + name + "&skip=" + std::to_string(skip) +
                                 "&times=" + std::to_string(times) + "&kind=" + kind +
                                 "&bytes=" + std::to_string(bytes) +
                                 (seconds > 0 ? "&seconds=" + std::to_string(seconds) : ""));
}

int TReferenceService::Stat(const std::string& name) const {
  // Counters come back as name=value lines: for logins=3, Stat("logins") returns 3, and a counter
  // absent from the reply counts as 0.
  for (const std::string& line : Post("/_test/stats", ""))
    if (line.rfind(name + "=", 0) == 0) return std::stoi(line.substr(name.size() + 1));
  return 0;
}

// Binds port 0 to let the system pick a port, then closes it; another process may take the port
// before the caller binds it.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TUnacceptingPort::TUnacceptingPort() {
  FListener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListener, 0) != 0)
    throw std::runtime_error("no listener");
  socklen_t length = sizeof address;
  ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
  FPort = ntohs(address.sin_port);
  // A backlog of 0 holds one connection; further ones wait for a place that never frees.
  FQueued = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(FQueued, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("the queue could not be filled");
}

TUnacceptingPort::~TUnacceptingPort() {
  ::close(FQueued);
  ::close(FListener);
}

namespace {
// Extra comes first, so its lines precede the fixed settings; the log and pid files go into
// Folder, which is removed with the proxy.
std::string WriteProxyConfig(const TTempFolder& folder, int port, const std::string& extra) {
  const std::string config = folder.Path("tinyproxy.conf");
  WriteFileText(config, extra + "\nPort " + std::to_string(port) +
                            "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 100\n"
                            "LogLevel Connect\nLogFile \"" +
                            folder.Path("tinyproxy.log") + "\"\nPidFile \"" +
                            folder.Path("tinyproxy.pid") + "\"\n");
  return config;
}

void WaitForPort(int port) {
  // 200 attempts 25 ms apart give the proxy about 5 seconds to accept a connection.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("the proxy did not start");
}
}  // namespace

// Members are built in declaration order (FFolder, FPort, FProcess), so the folder and port exist
// before the configuration is written and tinyproxy starts. Passing false skips waiting for
// output, since readiness is checked by connecting instead.
TProxy::TProxy(const std::string& extraConfig)
    : FPort(FreePort()),
      FProcess({"/usr/bin/tinyproxy", "-d", "-c", WriteProxyConfig(FFolder, FPort, extraConfig)},
               false) {
  WaitForPort(FPort);
}

std::string TProxy::Log() const {
  return ReadFileText(FFolder.Path("tinyproxy.log"));
}

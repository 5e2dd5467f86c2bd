#include "transfer/uIndyFtpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/CannedHttpServer.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {
using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::vector<uint8_t> Noise(size_t n) {
  std::mt19937 random(3);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// A fresh upload account of the demo user.
TFTPAccountInfo NewAccount(const TReferenceService& service) {
  TFTPAccountInfo account;
  for (const std::string& line :
       service.Post("/ftpusers/upload.php", "username=demo&password=demo&to=a%40b.c")) {
    const std::string value = line.substr(line.find('=') + 1);
    if (line.rfind("ftpserver=", 0) == 0) account.FTPServer = value;
    if (line.rfind("ftpuser=", 0) == 0) account.FTPUser = value;
    if (line.rfind("ftppassword=", 0) == 0) account.FTPPassword = value;
  }
  return account;
}

// The lines that the connections logged, without their timestamps.
std::vector<std::string> ConnectionLines() {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(LoggerService->GetContent())) {
    const size_t at = line.find("[TIndyFtpConnection]: ");
    if (at != std::string::npos) lines.push_back(line.substr(at + 22));
  }
  return lines;
}

class FtpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() { delete Service; }
  static TReferenceService* Service;
  TTestApp App;
  TFTPAccountInfo Account = NewAccount(*Service);
};
TReferenceService* FtpTest::Service = nullptr;

struct TReport {
  int64_t Total, Count;
};

TEST_F(FtpTest, StoresAndFetchesOverOneLogin) {
  const int loginsBefore = Service->Stat("logins");
  const auto commands = [] {
    return std::vector<int>{Service->Stat("command_EPSV") + Service->Stat("command_PASV"),
                            Service->Stat("command_SIZE"), Service->Stat("command_CWD")};
  };
  const std::vector<int> commandsBefore = commands();
  auto connection = FtpClient->Connect(Account);
  const auto data = Noise(1 << 20);
  TMemoryStream source(data);
  source.SetPosition(12345);  // the whole stream goes, whatever its position
  std::vector<TReport> puts;
  connection->Put("CHUNK0", source, [&](int64_t t, int64_t c) { puts.push_back({t, c}); });
  ASSERT_GE(puts.size(), 2u);
  EXPECT_EQ(puts.front().Total, 1 << 20);
  EXPECT_EQ(puts.front().Count, 0);
  EXPECT_EQ(puts.back().Count, 1 << 20);
  for (size_t i = 1; i < puts.size(); ++i) EXPECT_GE(puts[i].Count, puts[i - 1].Count);

  std::vector<TReport> gets;
  TMemoryStream fetched;
  connection->Get("CHUNK0", fetched, [&](int64_t t, int64_t c) { gets.push_back({t, c}); });
  EXPECT_EQ(fetched.Bytes(), data);
  ASSERT_GE(gets.size(), 3u);
  EXPECT_EQ(gets.front().Count, 0);
  EXPECT_EQ(gets.back().Count, 0);
  EXPECT_GT(gets[gets.size() - 2].Count, 0);
  for (const auto& report : gets) EXPECT_EQ(report.Total, 0);

  // A second store of the same name replaces the first.
  TMemoryStream replacement(std::vector<uint8_t>{'n', 'e', 'w'});
  connection->Put("CHUNK0", replacement, nullptr);
  TMemoryStream again;
  connection->Get("CHUNK0", again, nullptr);
  EXPECT_EQ(again.AsString(), "new");
  EXPECT_EQ(ReadFileText(Service->DataPath("ftp/" + Account.FTPUser + "/CHUNK0")), "new");
  EXPECT_EQ(Service->Stat("logins") - loginsBefore, 1);
  // Each of the four transfers costs one passive-mode command besides its own: no SIZE, no
  // change of folder, each of which would add a round trip per chunk.
  const std::vector<int> commandsAfter = commands();
  EXPECT_EQ(commandsAfter[0] - commandsBefore[0], 4);
  EXPECT_EQ(commandsAfter[1] - commandsBefore[1], 0);
  EXPECT_EQ(commandsAfter[2] - commandsBefore[2], 0);

  connection.reset();
  // The account's password stays out of the log, which goes along with bug reports.
  EXPECT_THAT(LoggerService->GetContent(), ::testing::Not(HasSubstr(Account.FTPPassword)));
  EXPECT_THAT(App.LogFileText(), ::testing::Not(HasSubstr(Account.FTPPassword)));
  EXPECT_EQ(
      ConnectionLines(),
      (std::vector<std::string>{
          "CONNECT " + Account.FTPServer + ", UN = " + Account.FTPUser + ", PWD = [FILTERED]",
          "PUT CHUNK0, 1048576", "Upload CHUNK0 complete", "GET CHUNK0",
          "Download CHUNK0 complete, 1048576 bytes", "PUT CHUNK0, 3", "Upload CHUNK0 complete",
          "GET CHUNK0", "Download CHUNK0 complete, 3 bytes", "DISCONNECT"}));
}

TEST_F(FtpTest, CallbackErrorAbortsTheTransfer) {
  auto connection = FtpClient->Connect(Account);
  TMemoryStream source(Noise(4 << 20));
  int64_t last = 0;
  EXPECT_THROW(connection->Put("CHUNK1", source,
                               [&](int64_t, int64_t count) {
                                 last = count;
                                 if (count > 0) throw EAbort();
                               }),
               EAbort);
  EXPECT_LT(last, 4 << 20);
  EXPECT_THAT(LoggerService->GetContent(), ::testing::Not(HasSubstr("Upload CHUNK1 complete")));
  // The next transfer starts without the old callback.
  TMemoryStream small(std::vector<uint8_t>{'x'});
  connection->Put("CHUNK1", small, nullptr);
  TMemoryStream fetched;
  connection->Get("CHUNK1", fetched, nullptr);
  EXPECT_EQ(fetched.AsString(), "x");
}

TEST_F(FtpTest, FailuresRaise) {
  TFTPAccountInfo wrong = Account;
  wrong.FTPPassword = "wrong";
  EXPECT_THROW((void)FtpClient->Connect(wrong), EFtpError);
  auto connection = FtpClient->Connect(Account);
  TMemoryStream nothing;
  EXPECT_THROW(connection->Get("NOSUCHFILE", nothing, nullptr), EFtpError);
  EXPECT_THAT(LoggerService->GetContent(),
              ::testing::Not(HasSubstr("Download NOSUCHFILE complete")));
  // A stream that refuses more data ends the fetch with its own error.
  TMemoryStream data(Noise(100000)), limited;
  connection->Put("CHUNK2", data, nullptr);
  limited.SetLimit(1000);
  EXPECT_THROW(connection->Get("CHUNK2", limited, nullptr), EWriteError);
}

TEST_F(FtpTest, ThroughAnHttpProxy) {
  TProxy proxy;
  AppSettings->SetBool("UseProxy", true);
  AppSettings->SetString("ProxyHost", "127.0.0.1");
  AppSettings->SetInt("ProxyPort", proxy.Port());
  {
    auto connection = FtpClient->Connect(Account);
    const auto data = Noise(300000);
    TMemoryStream source(data), fetched;
    connection->Put("CHUNK0", source, nullptr);
    connection->Get("CHUNK0", fetched, nullptr);
    EXPECT_EQ(fetched.Bytes(), data);
  }
  EXPECT_EQ(ConnectionLines().front(),
            "Using proxy-server 127.0.0.1:" + std::to_string(proxy.Port()) + " for FTP");
  const std::string ftpPort = Account.FTPServer.substr(Account.FTPServer.find(':') + 1);
  EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT"));
  EXPECT_THAT(proxy.Log(), HasSubstr(ftpPort));

  // A port that is not a number means 8080.
  AppSettings->SetString("ProxyPort", "proxy");
  AppSettings->SetString("ProxyHost", "127.0.0.2");
  EXPECT_THROW((void)FtpClient->Connect(Account), EFtpError);
  EXPECT_THAT(LoggerService->GetContent(), HasSubstr("Using proxy-server 127.0.0.2:8080 for FTP"));

  // Without UseProxy the host is ignored.
  AppSettings->SetBool("UseProxy", false);
  EXPECT_NO_THROW((void)FtpClient->Connect(Account));
}

// A proxy that refuses the tunnel fails the connection with its own status line. The
// tunnel is asked for with the request line and an empty line, nothing else.
TEST_F(FtpTest, ProxyRefusalNamesTheProxysStatusLine) {
  TCannedHttpServer refusing;
  refusing.Answer("HTTP/1.0 403 Forbidden", "", "");
  TProxy restricted("ConnectPort 443");  // tinyproxy's rule: tunnels to port 443 only
  struct {
    const char* Name;
    int Port;
    const char* StatusLine;
  } cases[] = {
      {"canned", refusing.Port(), "HTTP/1.0 403 Forbidden"},
      {"tinyproxy", restricted.Port(), "HTTP/1.0 403 Access violation"},
  };
  AppSettings->SetBool("UseProxy", true);
  AppSettings->SetString("ProxyHost", "127.0.0.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    AppSettings->SetInt("ProxyPort", c.Port);
    try {
      (void)FtpClient->Connect(Account);
      ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
      EXPECT_EQ(e.Message(), c.StatusLine);
    }
  }
  EXPECT_EQ(refusing.Requests(),
            std::vector<std::string>{"CONNECT " + Account.FTPServer + " HTTP/1.0\r\n\r\n"});
  EXPECT_THAT(restricted.Log(), HasSubstr("CONNECT " + Account.FTPServer + " HTTP/1.0"));
}

// A server that stops moving data, or stops answering, after some bytes or before any:
// the transfer ends once nothing has moved for the stall time, with a message that says so.
TEST_F(FtpTest, AStalledTransferEndsWithinTheStallTime) {
  const auto data = Noise(16 << 20);  // more than the sockets' buffers hold
  {
    auto connection = FtpClient->Connect(Account);
    TMemoryStream source(data);
    connection->Put("CHUNK0", source, nullptr);
  }
  AppSettings->SetInt("FtpStallTimeout", 1);
  struct {
    const char* Op;
    const char* Kind;
    int64_t Bytes;
  } cases[] = {
      {"RETR", "stall", 0},      {"RETR", "stall", 300000},   {"RETR", "silent", 0},
      {"STOR", "stall", 300000}, {"STOR", "stall", 16 << 20}, {"STOR", "silent", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Op) + " " + c.Kind + " " + std::to_string(c.Bytes));
    Service->ArmFault(c.Op, c.Op == std::string("RETR") ? "CHUNK0" : "CHUNK1", 0, 1, c.Kind,
                      c.Bytes);
    auto connection = FtpClient->Connect(Account);
    TMemoryStream stream(c.Op == std::string("RETR") ? std::vector<uint8_t>() : data);
    int64_t moved = 0;
    const TProgressProc progress = [&](int64_t, int64_t count) { moved = std::max(moved, count); };
    const auto started = std::chrono::steady_clock::now();
    try {
      if (c.Op == std::string("RETR"))
        connection->Get("CHUNK0", stream, progress);
      else
        connection->Put("CHUNK1", stream, progress);
      ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
      EXPECT_EQ(e.Message(), "The FTP connection stalled: nothing moved for 1 seconds");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_GE(moved, c.Bytes);  // the bytes before the stall came through
  }
  // A connection that stalled is not used again; a new one works.
  AppSettings->SetString("FtpStallTimeout", "");
  auto connection = FtpClient->Connect(Account);
  TMemoryStream fetched;
  connection->Get("CHUNK0", fetched, nullptr);
  EXPECT_EQ(fetched.Bytes(), data);
}

// A server that takes no connection, or never greets, ends the connect within its time-out;
// the stop order of the thread's abort scope ends it sooner.
TEST_F(FtpTest, AConnectThatGetsNoAnswerEnds) {
  TUnacceptingPort gone;
  TCannedHttpServer mute;  // waits for an HTTP request, and so never greets
  AppSettings->SetInt("FtpConnectTimeout", 1);
  for (const int port : {gone.Port(), mute.Port()}) {
    TFTPAccountInfo account = Account;
    account.FTPServer = "127.0.0.1:" + std::to_string(port);
    const auto started = std::chrono::steady_clock::now();
    try {
      (void)FtpClient->Connect(account);
      ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
      EXPECT_EQ(e.Message(),
                "No connection to the FTP server " + account.FTPServer + " within 1 seconds");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  }

  AppSettings->SetInt("FtpConnectTimeout", 60);
  TFTPAccountInfo account = Account;
  account.FTPServer = "127.0.0.1:" + std::to_string(mute.Port());
  std::atomic<bool> stop{false};
  std::chrono::steady_clock::time_point stopped;
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stopped = std::chrono::steady_clock::now();
    stop = true;
  });
  std::chrono::steady_clock::time_point ended;
  {
    const TAbortScope scope(stop);
    EXPECT_THROW((void)FtpClient->Connect(account), EAbort);
    ended = std::chrono::steady_clock::now();
  }
  stopper.join();
  // Measured from the stop order itself, which a busy machine may give late.
  EXPECT_LT(ended - stopped, 700ms);
}

}  // namespace

// What a user of zorvane-cli sees when the service, the network or the disk fails: each
// fault ends in a clear error and an exit status of 1 within its bound, and leaves nothing
// behind that looks like a file it is not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <random>
#include <thread>

#include "CliTestSupport.h"

namespace {
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class CliFaultTest : public CliTest {
 protected:
  static constexpr int64_t SourceSize = 1 << 20;
  std::string Source;
  std::string FileID;

  void SetUp() override {
    Service->ClearFaults();
    for (const char* home : {"sender", "recipient", "second"}) {
      Prepare(home);
      // Short bounds, so that each fault shows within a few seconds.
      for (const auto& [key, value] : {std::pair{"HttpTimeout", "1"},
                                       {"HttpConnectTimeout", "1"},
                                       {"FtpStallTimeout", "1"},
                                       {"FtpConnectTimeout", "1"},
                                       {"ChunkSize", "65536"},
                                       {"ThreadsCount", "1"}})
        ASSERT_EQ(Cli(home, {"set", key, value}).Status, 0);
    }
    // Both pickups write into one folder.
    ASSERT_EQ(Cli("second", {"set", "DownloadDir", Folder.Path("recipient/received")}).Status, 0);
    ASSERT_EQ(Cli("sender", {"login", "demo", "demo"}).Status, 0);
    Source = Folder.Path("source.bin");
    WriteFileText(Source, RandomBytes(SourceSize));
    FileID = Send();
    ASSERT_FALSE(FileID.empty());
  }
  void TearDown() override { Service->ClearFaults(); }

  static std::string RandomBytes(size_t size) {
    std::string data(size, '\0');
    std::mt19937 random(11);
    for (char& c : data) c = static_cast<char>(random());
    return data;
  }
  // Sends Source; its File ID, or empty.
  std::string Send() {
    const TRun sent = Cli("sender", {"send", Source, "--to", "bob@example.com"});
    if (sent.Status != 0 || sent.Out.rfind("File ID: ", 0) != 0) return {};
    return sent.Out.substr(9, sent.Out.size() - 10);
  }
  // The names in the recipients' download folder.
  std::vector<std::string> Received() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path("recipient/received")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ClearReceived() const {
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path("recipient/received")))
      std::filesystem::remove_all(entry.path());
  }
  // A shell command that runs its arguments after Commands, in a mount namespace of its
  // own; empty when this system allows no such namespace.
  static std::string InOwnMount(const std::string& commands) {
    if (std::system("unshare -rm true 2>/dev/null") != 0) return {};
    return "unshare -rm sh -c " + Quote(commands + " && exec \"$0\" \"$@\"");
  }
  // The length of Home's log now.
  size_t LogSize(const std::string& home) const {
    return ReadFileText(Folder.Path(home + "/Zorvane.log")).size();
  }
  // Waits until Home's log holds Text after its first From bytes, or 20 s pass.
  void WaitForLog(const std::string& home, const std::string& text, size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (ReadFileText(Folder.Path(home + "/Zorvane.log")).find(text, from) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
  }
};

struct TFaultRow {
  std::string Fault;
  // Arranges the fault and runs the program; returns what it showed.
  std::function<TRun()> Run;
  std::string Error;                // what stderr holds
  std::vector<std::string> Left;    // the download folder afterwards
  std::chrono::milliseconds Bound;  // the run ends within this
};

TEST_F(CliFaultTest, EachFaultEndsInAClearErrorWithinItsBound) {
  const std::string fileName = "source.bin";
  const std::string http = Service->HttpURL() + "/ftpusers/";
  const std::string stalled = "The FTP connection stalled: nothing moved for 1 seconds";
  const std::string folder = Quote(Folder.Path("recipient/received"));
  const std::string noTmpfs = InOwnMount("mount -t tmpfs -o size=256k tmpfs " + folder);
  const std::string readOnly = InOwnMount("mount --bind " + folder + " " + folder +
                                          " && mount -o remount,bind,ro " + folder);
  const auto pickup = [&](const std::string& wrapper = "") {
    return Cli("recipient", {"pickup", FileID}, wrapper);
  };

  const TFaultRow rows[] = {
      {"service silent during a send",
       [&] {
         Service->ArmFault("HTTP", "upload.php", 0, 1, "silent");
         return Cli("sender", {"send", Source, "--to", "bob@example.com"});
       },
       http + "upload.php did not answer within 1 seconds",
       {},
       5s},
      {"service dripping during a pickup",
       [&] {
         Service->ArmFault("HTTP", "download.php", 0, 1, "drip");
         return pickup();
       },
       http + "download.php did not answer within 1 seconds",
       {},
       5s},
      {"data connection stalled during a send",
       [&] {
         Service->ArmFault("STOR", "", 0, -1, "stall", 1000);
         return Cli("sender", {"send", Source, "--to", "bob@example.com"});
       },
       stalled,
       {},
       10s},
      {"data connection stalled during a pickup",
       [&] {
         Service->ArmFault("RETR", "CHUNK0", 0, -1, "stall", 1000);
         return pickup();
       },
       stalled,
       {},
       10s},
      {"FTP login refused",
       [&] {
         Service->ArmFault("LOGIN", FileID, 0, -1);
         return pickup();
       },
       "Access denied",
       {},
       10s},
      {"disk full (a tmpfs of 256 KiB)",
       [&] {
         return noTmpfs.empty() ? TRun{-1, "", ""} : pickup(noTmpfs);
       },
       "There is not enough free space in \"" + Folder.Path("recipient/received") + "\" for \"" +
           fileName + "\": it needs 1024 KB",
       {},
       5s},
      {"download folder read-only",
       [&] {
         return readOnly.empty() ? TRun{-1, "", ""} : pickup(readOnly);
       },
       "Read-only file system",
       {},
       5s},
      {"source file shrinking during a send",
       [&] {
         // The fourth chunk waits a second on a stalled connection; meanwhile the file is
         // cut to less than the chunks already read.
         Service->ArmFault("STOR", "CHUNK3", 0, 1, "stall", 0);
         const size_t from = LogSize("sender");
         auto cutter = std::async(std::launch::async, [&] {
           WaitForLog("sender", "PUT CHUNK3", from);
           std::filesystem::resize_file(Source, 100000);
         });
         TRun run = Cli("sender", {"send", Source, "--to", "bob@example.com"});
         cutter.wait();
         WriteFileText(Source, RandomBytes(SourceSize));
         return run;
       },
       "The file \"" + Source + "\" changed while it was sent: it had 1048576 bytes, now 100000",
       {},
       5s},
      {"zlib bomb in a chunk",
       [&] {
         // 64 MiB of zeros compress to a chunk of a few kilobytes.
         const std::string zeros(64 << 20, '\0');
         uLongf size = compressBound(zeros.size());
         std::string bomb(size, '\0');
         compress2(reinterpret_cast<Bytef*>(bomb.data()), &size,
                   reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9);
         bomb.resize(size);
         const std::string chunk = Service->DataPath("ftp/" + FileID + "/CHUNK0");
         const std::string kept = ReadFileText(chunk);
         WriteFileText(chunk, bomb);
         TRun run = pickup();
         WriteFileText(chunk, kept);
         return run;
       },
       "Chunk CHUNK0 does not match its place in the file",
       {},
       5s},
      {"two pickups of one File ID into one folder",
       [&] {
         // The first pickup waits on its second chunk while the second one starts.
         Service->ArmFault("RETR", "CHUNK1", 0, 1, "stall", 0);
         const size_t from = LogSize("recipient");
         auto first = std::async(std::launch::async, [&] { return pickup(); });
         WaitForLog("recipient", "GET CHUNK1", from);
         TRun second = Cli("second", {"pickup", FileID});
         const TRun done = first.get();
         EXPECT_EQ(done.Status, 0) << done.Err;
         EXPECT_TRUE(ReadFileText(Folder.Path("recipient/received/" + fileName)) ==
                     ReadFileText(Source));
         return second;
       },
       "\"" + Folder.Path("recipient/received/" + fileName) +
           "\" is being picked up by another transfer",
       {fileName},
       10s},
  };

  for (const TFaultRow& row : rows) {
    SCOPED_TRACE(row.Fault);
    Service->ClearFaults();
    ClearReceived();
    const std::string before = ReadFileText(Source);
    const auto started = std::chrono::steady_clock::now();
    const TRun run = row.Run();
    const auto took = std::chrono::steady_clock::now() - started;
    if (run.Status == -1) {
      std::cout << "[ SKIPPED  ] " << row.Fault << ": no mount namespace on this system\n";
      continue;
    }
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(row.Error));
    EXPECT_EQ(run.Out, "");
    EXPECT_LT(took, row.Bound);
    EXPECT_THAT(Received(), ElementsAreArray(row.Left));
    EXPECT_TRUE(ReadFileText(Source) == before);  // the sent file is never touched
    // Memory stays bounded whatever the service sends: a few chunks' worth, far below
    // what a hostile answer, info file or chunk announces.
    EXPECT_GT(run.PeakKiB, 0);
    EXPECT_LT(run.PeakKiB, 128 * 1024);
    std::cout << "[ FAULT    ] " << row.Fault << ": exit " << run.Status << ", "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, peak "
              << run.PeakKiB / 1024 << " MiB\n";
  }
  // The service still serves the file whole after all of it.
  Service->ClearFaults();
  ClearReceived();
  const TRun whole = pickup();
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  EXPECT_TRUE(ReadFileText(Folder.Path("recipient/received/" + fileName)) == ReadFileText(Source));
}

// The download folder is made with the folders above it; "~" is the home folder; a folder
// that cannot be made or written to is named, with the reason, and nothing is left behind.
TEST_F(CliFaultTest, TheDownloadFolderIsMadeOrNamedWithTheReason) {
  const std::string received = Folder.Path("recipient/received");
  WriteFileText(Folder.Path("blocker"), "a file, not a folder");
  std::filesystem::create_directories(Folder.Path("rootonly"));
  const std::string readOnly =
      InOwnMount("mount --bind " + Quote(received) + " " + Quote(received) +
                 " && mount -o remount,bind,ro " + Quote(received));
  // Another user than root, who may write anywhere: nobody, with a home of its own.
  std::string nobody;
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  std::filesystem::permissions(Folder.Path(), std::filesystem::perms::all);
  // Only where nobody can reach the program and the test's folder (a checkout in a
  // private home folder is out of its reach).
  if (::geteuid() == 0 && std::system("command -v setpriv >/dev/null") == 0 &&
      std::system((asNobody + " test -x " + Quote(ZORVANE_CLI) + " -a -w " +
                   Quote(Folder.Path()))
                      .c_str()) == 0) {
    nobody = asNobody;
    std::filesystem::create_directories(Folder.Path("nobody"));
    EXPECT_EQ(::chown(Folder.Path("nobody").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Cli("nobody", {"set", "ServiceURL", Service->HttpURL()}, nobody).Status, 0);
  }
  const std::string refused = "zorvane-cli: Received files cannot be saved in the download folder ";
  const struct {
    std::string Case;
    std::string Home;
    std::string Setting;
    std::string Wrapper;  // empty where none can be made: the row is skipped
    std::string Landed;   // where the file lands; empty when the pickup fails
    std::string Error;    // what standard error holds then
  } rows[] = {
      {"missing folders", "recipient", Folder.Path("recipient/new/deeper"), "env",
       Folder.Path("recipient/new/deeper/source.bin"), ""},
      {"\"~\" typed", "recipient", "~/Received files", "env HOME=" + Quote(Folder.Path("home")),
       Folder.Path("home/Received files/source.bin"), ""},
      {"a file in the way", "recipient", Folder.Path("blocker/sub"), "env", "",
       refused + "\"" + Folder.Path("blocker/sub") + "\". \"" + Folder.Path("blocker") +
           "\" is a file, not a folder.\n"},
      {"a read-only file system", "recipient", received + "/sub", readOnly, "",
       refused + "\"" + received + "/sub\". Cannot create the folder \"" + received +
           "/sub\": Read-only file system.\n"},
      {"no permission to make it", "nobody", Folder.Path("rootonly/sub"), nobody, "",
       refused + "\"" + Folder.Path("rootonly/sub") + "\". Cannot create the folder \"" +
           Folder.Path("rootonly/sub") + "\": Permission denied.\n"},
      {"no permission to write in it", "nobody", Folder.Path("rootonly"), nobody, "",
       refused + "\"" + Folder.Path("rootonly") + "\". Permission denied.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Case);
    if (row.Wrapper.empty()) {
      std::cout << "[ SKIPPED  ] " << row.Case << ": not possible on this system\n";
      continue;
    }
    ASSERT_EQ(Cli(row.Home, {"set", "DownloadDir", row.Setting}, row.Wrapper).Status, 0);
    const TRun run = Cli(row.Home, {"pickup", FileID}, row.Wrapper);
    if (row.Landed.empty()) {
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Err, row.Error);
      EXPECT_EQ(run.Out, "");
    } else {
      EXPECT_EQ(run.Status, 0) << run.Err;
      EXPECT_EQ(run.Out, row.Landed + "\n");
      EXPECT_TRUE(ReadFileText(row.Landed) == ReadFileText(Source));
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path("rootonly")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Folder.Path("blocker")));
}

}  // namespace

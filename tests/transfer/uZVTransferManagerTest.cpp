// The transfer manager's promises, on whole transfers against the reference service:
// stopping, shutting down, counting, timing and the finish callbacks.
#include "transfer/uZVTransferManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "PipelineSupport.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "webservice/uWebService.h"

namespace {
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class TransferManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() { delete Service; }
  static TReferenceService* Service;
  void SetUp() override { Service->ClearFaults(); }
  TPipelineApp App{*Service};

  // Waits until the log holds a line with Text, or the transfer has ended.
  void WaitForLog(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (LoggerService->GetContent().find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
  }
  // Runs Proc on another thread and tells whether it returned within Bound: a hang shows
  // as a failure instead of a test that never ends.
  static bool EndsWithin(std::chrono::milliseconds bound, std::function<void()> proc) {
    auto done = std::async(std::launch::async, std::move(proc));
    const bool ended = done.wait_for(bound) == std::future_status::ready;
    if (!ended) ADD_FAILURE() << "still running after " << bound.count() << " ms";
    done.wait();
    return ended;
  }
  // Waits until the log holds more lines with Text than Before, or 30 s pass.
  void WaitForMoreLines(const std::string& text, size_t before) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (CountLines(text) <= before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
  }
  static size_t CountLines(const std::string& text) {
    size_t count = 0;
    for (const std::string& line : SplitLines(LoggerService->GetContent()))
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }
  std::string EndpointURL(const std::string& endpoint) const {
    return Service->HttpURL() + "/ftpusers/" + endpoint;
  }
  std::string SendFile(const std::string& kind, size_t size) {
    const std::string source = App.Path(kind + ".bin");
    MakeFile(source, kind, size);
    const std::string fileID = App.Send(source);
    EXPECT_FALSE(fileID.empty()) << ::testing::PrintToString(App.Platform().HandledErrors());
    return fileID;
  }
};
TReferenceService* TransferManagerTest::Service = nullptr;

TEST_F(TransferManagerTest, StartsIdleAndACancelWhileIdleDoesNotReachTheNextTransfer) {
  EXPECT_EQ(TransferManager->GetState(), tmsIdle);
  EXPECT_EQ(TransferManager->GetTotalBytes(), 0);
  EXPECT_EQ(TransferManager->GetTransferred(), 0);
  TransferManager->Cancel();
  const std::string source = App.Path("after-cancel.txt");
  MakeFile(source, "text", 3000);
  TUploadFileInfo info{source, "bob@example.com", "Subject", "Text", "",
                       false,  "LZip (default)",  3000};
  TUploadFileInfo received;
  TransferManager->SetOnFinishUpload([&](ITransferManager& sender, const TUploadFileInfo& record) {
    EXPECT_EQ(&sender, TransferManager.get());
    EXPECT_EQ(TransferManager->GetState(), tmsUploading);  // idle only after the callback
    received = record;
  });
  TransferManager->StartUpload(info);
  App.WaitForTransfer();
  EXPECT_EQ(received, info);
  EXPECT_EQ(TransferManager->GetState(), tmsIdle);
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// The stop order reaches a transfer that receives nothing at all.
TEST_F(TransferManagerTest, CancelEndsAStalledPickup) {
  AppSettings->SetInt("ThreadsCount", 2);
  const std::string fileID = SendFile("random", 100000);
  Service->ArmFault("RETR", "CHUNK0", 0, -1, "stall");
  TransferManager->StartDownload(fileID);
  WaitForLog("GET CHUNK0");
  std::this_thread::sleep_for(50ms);
  TransferManager->Cancel();
  EXPECT_TRUE(EndsWithin(5000ms, [this] { App.WaitForTransfer(); }));
  EXPECT_THAT(App.LogLines("TZVDownloader"), Contains("Download cancelled by user"));
  EXPECT_EQ(TransferManager->GetState(), tmsIdle);
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// Exit while a pickup waits for its password: nobody will answer, the pickup ends as
// refused, quietly, and the program ends.
TEST_F(TransferManagerTest, ShutdownAbortsAPendingPasswordPrompt) {
  const std::string source = App.Path("secret.txt");
  MakeFile(source, "text", 5000);
  const std::string fileID = App.Send(source, "s3cret");
  ASSERT_FALSE(fileID.empty());
  TransferManager->StartDownload(fileID);  // nobody runs the password dialog
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (App.Platform().PasswordDialogs() == 0 && std::chrono::steady_clock::now() < deadline &&
         LoggerService->GetContent().find("GET zv.info") == std::string::npos)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(100ms);  // the coordinator now waits for the answer
  EXPECT_TRUE(EndsWithin(1000ms, [] { TransferManager->Shutdown(); }));
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
  EXPECT_THAT(App.LogLines("TZVDownloader"),
              Contains("No password given: the pickup of " + fileID + " ends"));
  EXPECT_EQ(App.Downloads, 0);
  EXPECT_FALSE(FileExists(App.DownloadDir + "/secret.txt"));
}

TEST_F(TransferManagerTest, EachSlotLogsInOnceForAllItsChunks) {
  AppSettings->SetInt("ThreadsCount", 2);
  AppSettings->SetInt("ChunkSize", 20000);
  int logins = Service->Stat("logins");
  const std::string fileID = SendFile("random", 200000);  // ten chunks and the info file
  const int uploadLogins = Service->Stat("logins") - logins;
  EXPECT_GE(uploadLogins, 1);
  EXPECT_LE(uploadLogins, 2);
  logins = Service->Stat("logins");
  ASSERT_FALSE(App.Pickup(fileID).empty());
  const int pickupLogins = Service->Stat("logins") - logins;
  EXPECT_GE(pickupLogins, 1);
  EXPECT_LE(pickupLogins, 2);
}

// Sampled while it runs, an upload only ever grows from nothing towards the file's size
// and reaches it, whether encoding shrinks its chunks (text) or grows them (random bytes);
// a pickup ends at the file's size.
TEST_F(TransferManagerTest, ProgressGrowsToTheFileSize) {
  AppSettings->SetInt("ThreadsCount", 3);
  AppSettings->SetInt("ChunkSize", 65536);
  for (const char* kind : {"text", "random"}) {
    SCOPED_TRACE(kind);
    const std::string source = App.Path(std::string("progress.") + kind);
    const int64_t size = 3 * 1048576;
    MakeFile(source, kind, size);
    std::vector<int64_t> samples;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        if (TransferManager->GetState() == tmsUploading)
          samples.push_back(TransferManager->GetTransferred());
        std::this_thread::sleep_for(1ms);
      }
    });
    const std::string fileID = App.Send(source);
    sampling = false;
    sampler.join();
    ASSERT_FALSE(fileID.empty());
    ASSERT_FALSE(samples.empty());
    EXPECT_GE(samples.front(), 0);
    for (size_t i = 1; i < samples.size(); ++i) {
      EXPECT_GE(samples[i], samples[i - 1]) << "sample " << i;
      EXPECT_LE(samples[i], size);
    }
    EXPECT_EQ(TransferManager->GetTotalBytes(), size);
    EXPECT_EQ(TransferManager->GetTransferred(), size);

    ASSERT_FALSE(App.Pickup(fileID).empty());
    EXPECT_EQ(TransferManager->GetTotalBytes(), size);
    EXPECT_EQ(TransferManager->GetTransferred(), size);
  }
}

// The "Done." line reports the time of the whole transfer, which holds the network time.
TEST_F(TransferManagerTest, TheDoneLineReportsTheWholeTime) {
  const std::string fileID = SendFile("text", 400000);
  const uint32_t all = TimeCounter->GetTime(tgAll);
  EXPECT_LE(TimeCounter->GetTime(tgNetwork), all);
  EXPECT_THAT(App.LogLines("TZVUploader").back(),
              StartsWith(Format("Done. Uploaded 400000 bytes in %d ms @ ", all + 1)));
  ASSERT_FALSE(App.Pickup(fileID).empty());
  const uint32_t pickup = TimeCounter->GetTime(tgAll);
  EXPECT_LE(TimeCounter->GetTime(tgNetwork), pickup);
  EXPECT_LE(TimeCounter->GetTime(tgCompressing), pickup);
  EXPECT_THAT(App.LogLines("TZVDownloader").back(),
              StartsWith(Format("Done. Downloaded 400000 bytes in %d ms @ ", pickup + 1)));
}

// Cancelled before the service has handed out the upload's account, whether the request
// has left or the service is slow to answer it: the request finishes, nothing is stored,
// the service hears that the upload is withdrawn, and no message is shown.
TEST_F(TransferManagerTest, CancelWhileWaitingForTheUploadSlot) {
  const std::string source = App.Path("early.bin");
  MakeFile(source, "random", 300000);
  for (const bool slowService : {false, true}) {
    SCOPED_TRACE(slowService ? "the service answers after a second" : "at once");
    if (slowService) Service->ArmFault("HTTP", "upload.php", 0, 1, "late", 0, 1);
    const int stored = Service->Stat("stor");
    const size_t requests = CountLines(">>> POST " + EndpointURL("upload.php"));
    const size_t notices = CountLines(">>> POST " + EndpointURL("upload_complete.php"));
    const size_t cancels = CountLines("Upload is cancelled by user");
    TUploadFileInfo info{source, "bob@example.com", "", "", "", false, "LZip (default)", 300000};
    TransferManager->StartUpload(info);
    if (slowService) WaitForMoreLines(">>> POST " + EndpointURL("upload.php"), requests);
    TransferManager->Cancel();
    App.WaitForTransfer();
    EXPECT_EQ(App.Uploads, 0);
    EXPECT_EQ(Service->Stat("stor"), stored);
    EXPECT_EQ(CountLines("Upload is cancelled by user"), cancels + 1);
    const std::string fileID = TransferManager->GetFileID();
    EXPECT_FALSE(fileID.empty());
    EXPECT_EQ(CountLines(">>> POST " + EndpointURL("upload_complete.php")), notices + 1);
    TDownloadFileInfo download;
    EXPECT_THROW(WebService->GetDownloadInfo(fileID, download), EUserError);
  }
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// A chunk whose connection stalls is tried again on a new connection, and the transfer
// ends well; a chunk that stalls on every try fails the transfer within its tries' stall
// times, with a message that says what happened.
TEST_F(TransferManagerTest, AStalledChunkIsTriedAgainOrFailsWithinItsBound) {
  AppSettings->SetInt("FtpStallTimeout", 1);
  AppSettings->SetInt("ThreadsCount", 2);
  const std::string source = App.Path("stalls.bin");
  MakeFile(source, "random", 3 * 1048576);
  const std::string stalled = "The FTP connection stalled: nothing moved for 1 seconds";
  Service->ArmFault("STOR", "CHUNK1", 0, 1, "stall", 200000);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty()) << ::testing::PrintToString(App.Platform().HandledErrors());
  EXPECT_THAT(App.LogLines("TZVUploader"),
              Contains("Chunk CHUNK1 failed (EFtpError: " + stalled +
                       "), trying again on a new connection (2 of 3)"));
  Service->ArmFault("RETR", "CHUNK2", 0, 1, "stall", 200000);
  const std::string received = App.Pickup(fileID);
  ASSERT_FALSE(received.empty()) << ::testing::PrintToString(App.Platform().HandledErrors());
  EXPECT_TRUE(ReadFileText(received) == ReadFileText(source));
  EXPECT_THAT(App.LogLines("TZVDownloader"),
              Contains("Chunk CHUNK2 failed (EFtpError: " + stalled +
                       "), trying again on a new connection (2 of 3)"));

  Service->ArmFault("RETR", "CHUNK0", 0, -1, "stall", 100000);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(App.Pickup(fileID), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);  // three tries of a second each
  EXPECT_THAT(App.Platform().HandledErrors(), ElementsAre("EFtpError: " + stalled));
}

// A service that accepts and never answers, or answers a byte a second, fails a send or a
// pickup within the HTTP time-out; a final notice that is not answered leaves the file
// stored and says which File ID the recipients were not told of.
TEST_F(TransferManagerTest, ASilentServiceFailsTheTransferWithinTheTimeOut) {
  const std::string source = App.Path("quiet.txt");
  MakeFile(source, "text", 5000);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  AppSettings->SetInt("HttpTimeout", 1);
  struct {
    const char* Endpoint;
    const char* Kind;
    const char* Error;  // how the message begins
  } cases[] = {{"upload.php", "silent", "EHttpError: "},
               {"upload.php", "drip", "EHttpError: "},
               {"upload_complete.php", "silent", "EUserError: The file was stored as File ID "},
               {"download.php", "silent", "EHttpError: "},
               {"download.php", "drip", "EHttpError: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Endpoint) + " " + c.Kind);
    Service->ClearFaults();
    Service->ArmFault("HTTP", c.Endpoint, 0, -1, c.Kind);
    const size_t errors = App.Platform().HandledErrors().size();
    const auto started = std::chrono::steady_clock::now();
    if (std::string(c.Endpoint) == "download.php")
      EXPECT_EQ(App.Pickup(fileID), "");
    else
      EXPECT_EQ(App.Send(source), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
    const auto handled = App.Platform().HandledErrors();
    ASSERT_EQ(handled.size(), errors + 1);
    EXPECT_THAT(handled.back(), StartsWith(c.Error));
    EXPECT_THAT(handled.back(),
                EndsWith(EndpointURL(c.Endpoint) + " did not answer within 1 seconds"));
  }
}

// Cancel ends a pickup's post that waits for the service's answer at once, silently. (The
// request for an upload's account is let finish: see CancelWhileWaitingForTheUploadSlot.)
TEST_F(TransferManagerTest, CancelEndsAPickupsPostAtOnce) {
  const std::string source = App.Path("note.txt");
  MakeFile(source, "text", 5000);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  Service->ArmFault("HTTP", "download.php", 0, 1, "silent");
  const size_t posts = CountLines(">>> POST " + EndpointURL("download.php"));
  TransferManager->StartDownload(fileID);
  WaitForMoreLines(">>> POST " + EndpointURL("download.php"), posts);
  std::this_thread::sleep_for(100ms);  // the post now waits for its answer
  TransferManager->Cancel();
  EXPECT_TRUE(EndsWithin(1000ms, [this] { App.WaitForTransfer(); }));
  EXPECT_EQ(CountLines("Download cancelled by user"), 1u);
  EXPECT_EQ(App.Downloads, 0);
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// A cancelled upload still tells the service, whose silence only the program's end cuts
// short: exit does not wait for it.
TEST_F(TransferManagerTest, ShutdownEndsTheNoticeOfACancelledUpload) {
  AppSettings->SetInt("ThreadsCount", 2);
  AppSettings->SetInt("ChunkSize", 65536);
  const std::string source = App.Path("long.bin");
  MakeFile(source, "random", 12 * 1048576);
  Service->ArmFault("HTTP", "upload_complete.php", 0, -1, "silent");
  TransferManager->StartUpload(
      {source, "bob@example.com", "", "", "", false, "LZip (default)", 12 * 1048576});
  while (TransferManager->GetTransferred() <= 0 && TransferManager->Running())
    std::this_thread::sleep_for(1ms);
  TransferManager->Cancel();
  WaitForLog(">>> POST " + EndpointURL("upload_complete.php"));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(EndsWithin(1000ms, [] { TransferManager->Shutdown(); }));
  const auto lines = App.LogLines("TZVUploader");
  EXPECT_THAT(lines, Contains("Upload is cancelled by user"));
  EXPECT_THAT(lines, Contains("The service could not be told that the upload was abandoned: "
                              "Operation aborted"));
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

// A service that freezes in the middle of a transfer (SIGSTOP: its ports take connections
// that nothing answers) fails the transfer within the stall and connect times; one that has
// died fails it at once.
TEST_F(TransferManagerTest, AServiceThatFreezesOrDiesFailsTheTransferWithinItsBound) {
  TReferenceService own;  // the suite's service stays healthy for the other tests
  AppSettings->SetString("ServiceURL", own.HttpURL());
  AppSettings->SetInt("ThreadsCount", 2);
  AppSettings->SetInt("ChunkSize", 65536);
  AppSettings->SetInt("FtpStallTimeout", 1);
  AppSettings->SetInt("FtpConnectTimeout", 1);
  AppSettings->SetInt("HttpTimeout", 1);
  AppSettings->SetInt("HttpConnectTimeout", 1);
  const std::string source = App.Path("frozen.bin");
  MakeFile(source, "random", 12 * 1048576);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty()) << ::testing::PrintToString(App.Platform().HandledErrors());

  for (const TTransferManagerState direction : {tmsUploading, tmsDwnoading}) {
    SCOPED_TRACE(direction == tmsUploading ? "send" : "pickup");
    const size_t errors = App.Platform().HandledErrors().size();
    if (direction == tmsUploading) {
      TransferManager->StartUpload(
          {source, "bob@example.com", "", "", "", false, "LZip (default)", 12 * 1048576});
    } else {
      TransferManager->StartDownload(fileID);
    }
    while ((TransferManager->GetState() != direction || TransferManager->GetTransferred() <= 0) &&
           TransferManager->Running())
      std::this_thread::sleep_for(1ms);
    own.Signal(SIGSTOP);
    const auto started = std::chrono::steady_clock::now();
    App.WaitForTransfer();
    // A stall, two connects, and for a send the notice that withdraws it: a second each.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    own.Signal(SIGCONT);
    const auto handled = App.Platform().HandledErrors();
    ASSERT_EQ(handled.size(), errors + 1);
    EXPECT_THAT(handled.back(), StartsWith("EFtpError: "));
  }

  own.Signal(SIGKILL);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(App.Pickup(fileID), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_THAT(App.Platform().HandledErrors().back(), StartsWith("EHttpError: "));
}

}  // namespace

// The transfer manager's promises, on whole transfers against the reference service:
// stopping, shutting down, counting, timing and the finish callbacks.
#include "transfer/uZVTransferManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Exit while a pickup waits for its password: nobody will answer, the pickup fails as
// refused and the program ends.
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
  EXPECT_THAT(App.Platform().HandledErrors(), ElementsAre("Exception: No password"));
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

// Cancelled before the service has handed out the upload's account: nothing is stored,
// the service hears that the upload is withdrawn, and no message is shown.
TEST_F(TransferManagerTest, CancelWhileWaitingForTheUploadSlot) {
  const std::string source = App.Path("early.bin");
  MakeFile(source, "random", 300000);
  const int stored = Service->Stat("stor");
  TUploadFileInfo info{source, "bob@example.com", "", "", "", false, "LZip (default)", 300000};
  TransferManager->StartUpload(info);
  TransferManager->Cancel();
  App.WaitForTransfer();
  EXPECT_EQ(App.Uploads, 0);
  EXPECT_EQ(Service->Stat("stor"), stored);
  EXPECT_THAT(App.LogLines("TZVUploader"), Contains("Upload is cancelled by user"));
  TDownloadFileInfo download;
  EXPECT_THROW(WebService->GetDownloadInfo(TransferManager->GetFileID(), download), EUserError);
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

}  // namespace

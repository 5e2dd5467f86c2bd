// A pickup's part file: what it keeps, what it never touches, and continuing a pickup.
#include "transfer/uPartFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "PipelineSupport.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "transfer/uTransferManager.h"

namespace {
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(PartFileTest, KeepsChunksForTheSameFileOnlyAndCommitsByRenaming) {
  TTestApp app;
  TTempFolder folder;
  const std::string destination = folder.Path("report.txt");
  WriteFileText(destination, "the old file");
  const std::string same = PartFingerprint("ABCD2345", "{info}");
  {
    TPartFile part(destination, same, 8);
    EXPECT_EQ(part.ChunksDone(), 0u);
    part.WriteChunk(1, 4, "efgh", 4);
    EXPECT_EQ(ReadFileText(destination), "the old file");  // untouched until Commit
    EXPECT_EQ(std::filesystem::file_size(destination + ".zvpart"), 8u);
  }
  EXPECT_TRUE(TPartFile::CanContinue(destination, same));
  EXPECT_FALSE(TPartFile::CanContinue(destination, PartFingerprint("ABCD2345", "{other}")));
  {
    TPartFile part(destination, same, 8);
    EXPECT_TRUE(part.HasChunk(1));
    EXPECT_FALSE(part.HasChunk(0));
    part.WriteChunk(0, 0, "abcd", 4);
    part.Commit();
  }
  EXPECT_EQ(ReadFileText(destination), "abcdefgh");
  EXPECT_FALSE(FileExists(destination + ".zvpart"));
  EXPECT_FALSE(FileExists(destination + ".zvpart.chunks"));

  // Another file of the same name starts over.
  { TPartFile(destination, same, 8).WriteChunk(0, 0, "abcd", 4); }
  TPartFile other(destination, PartFingerprint("ZZZZ2345", "{info}"), 8);
  EXPECT_EQ(other.ChunksDone(), 0u);
}

TEST(PartFileTest, OnePickupAtATimeAndNoLinkFollowed) {
  TTestApp app;
  TTempFolder folder;
  const std::string destination = folder.Path("a.bin");
  const std::string fingerprint = PartFingerprint("ABCD2345", "{}");
  {
    TPartFile first(destination, fingerprint, 4);
    try {
      TPartFile second(destination, fingerprint, 4);
      FAIL() << "two pickups write one part file";
    } catch (const EUserError& e) {
      EXPECT_THAT(e.what(), HasSubstr("is being picked up by another transfer"));
    }
  }
  // A link planted where the part file goes leads nowhere.
  TTempFolder outside;
  const std::string planted = folder.Path("b.bin.zvpart");
  std::filesystem::create_symlink(outside.Path("stolen"), planted);
  EXPECT_THROW(TPartFile(folder.Path("b.bin"), fingerprint, 4), EInOutError);
  EXPECT_FALSE(FileExists(outside.Path("stolen")));

  // A link in the destination's place is replaced, not written through.
  const std::string link = folder.Path("c.bin");
  std::filesystem::create_symlink(outside.Path("target"), link);
  TPartFile part(link, fingerprint, 4);
  part.WriteChunk(0, 0, "wxyz", 4);
  part.Commit();
  EXPECT_FALSE(FileExists(outside.Path("target")));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileText(link), "wxyz");
}

TEST(PartFileTest, RefusesAFileLargerThanTheFreeSpace) {
  TTestApp app;
  TTempFolder folder;
  struct statvfs fs {};
  ASSERT_EQ(::statvfs(folder.Path().c_str(), &fs), 0);
  const int64_t free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  try {
    TPartFile part(folder.Path("huge.iso"), PartFingerprint("ABCD2345", "{}"), free + 1073741824LL);
    FAIL() << "no error";
  } catch (const EUserError& e) {
    const std::string file = folder.Path("huge.iso");
    EXPECT_THAT(e.what(), StartsWith("There is not enough free space in \"" +
                                     file.substr(0, file.rfind('/')) + "\" for \"huge.iso\""));
  }
  // Nothing was written to find that out, and nothing is left behind.
  EXPECT_FALSE(FileExists(folder.Path("huge.iso.zvpart")));
}

// The part of a pickup and its record are the owner's alone: a protected file's bytes are
// in the part before it becomes the received file.
TEST(PartFileTest, ThePartAndItsRecordAreTheOwnersAlone) {
  TTestApp app;
  TTempFolder folder;
  const std::string destination = folder.Path("private.pdf");
  TPartFile part(destination, PartFingerprint("ABCD2345", "{}"), 4);
  for (const std::string& name : {part.PartName(), part.PartName() + ".chunks"})
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
}

// The finished file is the user's as any new file is (the file-creation mask decides),
// unless it was sent protected: then it stays the owner's alone.
TEST(PartFileTest, TheReceivedFileGetsTheUsualPermissionsUnlessItWasProtected) {
  TTestApp app;
  TTempFolder folder;
  const mode_t old = ::umask(027);
  for (const bool keepPrivate : {false, true}) {
    const std::string destination = folder.Path(keepPrivate ? "secret.pdf" : "plain.pdf");
    TPartFile part(destination, PartFingerprint("ABCD2345", destination), 4);
    part.WriteChunk(0, 0, "abcd", 4);
    part.Commit(keepPrivate);
    struct stat st {};
    ASSERT_EQ(::stat(destination.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, keepPrivate ? 0600u : 0640u) << destination;
  }
  ::umask(old);
}

// A named pipe where the part or its record goes: asking whether a pickup can continue and
// starting it never wait for the pipe, and the user learns what to remove.
TEST(PartFileTest, ANamedPipeInThePartsPlaceIsRefusedAtOnce) {
  for (const char* suffix : {".zvpart", ".zvpart.chunks"}) {
    SCOPED_TRACE(suffix);
    TTestApp app;
    TTempFolder folder;
    const std::string destination = folder.Path("movie.mkv");
    const std::string pipe = destination + suffix;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string fingerprint = PartFingerprint("ABCD2345", "{}");
    // In a child of its own, which an alarm ends if it waits.
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(5);
      (void)TPartFile::CanContinue(destination, fingerprint);
      try {
        TPartFile part(destination, fingerprint, 4);
      } catch (...) {
        // refused: what matters here is that it returned
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "waits for the pipe";
    EXPECT_FALSE(TPartFile::CanContinue(destination, fingerprint));
    try {
      TPartFile part(destination, fingerprint, 4);
      ADD_FAILURE() << "a part over a named pipe";
    } catch (const EUserError& e) {
      EXPECT_EQ(std::string(e.what()),
                "\"" + pipe + "\" is not a regular file: remove it and pick the file up again");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  }
}

class PartFilePipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() { delete Service; }
  static TReferenceService* Service;
  void SetUp() override { Service->ClearFaults(); }
  TPipelineApp App{*Service};
};
TReferenceService* PartFilePipelineTest::Service = nullptr;

// A cancelled pickup, picked up again, fetches only the chunks it did not have.
TEST_F(PartFilePipelineTest, APickupContinuesWhereTheCancelledOneStopped) {
  AppSettings->SetInt("ThreadsCount", 2);
  AppSettings->SetInt("ChunkSize", 262144);
  const std::string source = App.Path("resume.bin");
  MakeFile(source, "random", 48 * 262144);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());

  const int fetchesBefore = Service->Stat("retr");
  TransferManager->StartDownload(fileID);
  while (TransferManager->Running() && TransferManager->GetState() != tmsDwnoading)
    std::this_thread::sleep_for(1ms);
  while (TransferManager->Running() &&
         TransferManager->GetTransferred() < TransferManager->GetTotalBytes() / 2)
    std::this_thread::sleep_for(1ms);
  TransferManager->Cancel();
  App.WaitForTransfer();
  ASSERT_EQ(App.Downloads, 0) << "the pickup ended before it could be cancelled";
  const int firstFetches = Service->Stat("retr") - fetchesBefore;

  const std::string received = App.Pickup(fileID);
  ASSERT_EQ(received, App.DownloadDir + "/resume.bin");
  const int secondFetches = Service->Stat("retr") - fetchesBefore - firstFetches;
  EXPECT_TRUE(ReadFileText(received) == ReadFileText(source));
  // Each run fetches the info file once; together they fetch each chunk about once
  // (a chunk in flight at the cancel is fetched again).
  EXPECT_LE(firstFetches - 1 + secondFetches - 1, 48 + 2);
  EXPECT_LT(secondFetches, 48);
  EXPECT_THAT(App.LogLines("TZVDownloader"), Contains(StartsWith("Continuing ")));
  EXPECT_FALSE(FileExists(received + ".zvpart"));
  EXPECT_THAT(App.Platform().Questions(), IsEmpty());  // no overwrite question on the way
}

// Overwriting is decided up front, but done only by a pickup that succeeded.
TEST_F(PartFilePipelineTest, AFailedPickupLeavesTheOldFileAlone) {
  const std::string source = App.Path("keep.txt");
  MakeFile(source, "text", 100000);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  const std::string existing = App.DownloadDir + "/keep.txt";
  WriteFileText(existing, "precious");
  App.Platform().QueueAnswer(IDYES);
  Service->ArmFault("RETR", "CHUNK0", 0, -1);
  EXPECT_EQ(App.Pickup(fileID), "");
  EXPECT_EQ(ReadFileText(existing), "precious");
  EXPECT_FALSE(FileExists(existing + ".zvpart"));  // nothing arrived, nothing kept
}

// A file that arrived whole stays, even when the service cannot be told.
TEST_F(PartFilePipelineTest, AFailedFinalNoticeKeepsTheReceivedFile) {
  const std::string source = App.Path("notice.txt");
  MakeFile(source, "text", 5000);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  Service->ArmFault("HTTP", "download_complete.php", 0, 1);
  const std::string received = App.Pickup(fileID);
  ASSERT_EQ(received, App.DownloadDir + "/notice.txt");
  EXPECT_TRUE(ReadFileText(received) == ReadFileText(source));
  const auto questions = App.Platform().Questions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_THAT(questions[0].Text,
              StartsWith("The file was received, but the service could not be told so: "));
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
}

}  // namespace

// Whole transfers through the transfer manager, against the reference service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "PipelineSupport.h"
#include "chunks/uChunkProcessor.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormsUserInteractions.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "transfer/uIndyFtpClient.h"
#include "transfer/uJSONInfoFileStorage.h"
#include "webservice/uWebService.h"

namespace {
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class PipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Service = new TReferenceService(); }
  static void TearDownTestSuite() { delete Service; }
  static TReferenceService* Service;
  void SetUp() override { Service->ClearFaults(); }
  TPipelineApp App{*Service};

  std::string StoredFile(const std::string& fileID, const std::string& name) const {
    return ReadFileText(Service->DataPath("ftp/" + fileID + "/" + name));
  }
  // The errors the application's handler was given.
  std::vector<std::string> Errors() { return App.Platform().HandledErrors(); }
};
TReferenceService* PipelineTest::Service = nullptr;

TEST_F(PipelineTest, SendsAndPicksUpByteForByte) {
  struct {
    const char* Kind;
    size_t Size;
    int Threads;
    int ChunkSize;
    const char* Password;
  } cases[] = {
      {"text", 2500000, 4, 1048576, ""},          // three chunks, the last one short
      {"random", 3 * 1048576, 16, 1048576, ""},   // an exact multiple: no empty last chunk
      {"zeros", 0, 4, 1048576, ""},               // no chunk at all
      {"text", 700, 1, 1, ""},                    // the smallest chunk size, one thread
      {"random", 3000000, 2, 52428800, ""},       // the largest: one chunk
      {"text", 1500000, 3, 262144, "Pa55 wörd"},  // compressed and encrypted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + " " + std::to_string(c.Size));
    AppSettings->SetInt("ThreadsCount", c.Threads);
    AppSettings->SetInt("ChunkSize", c.ChunkSize);
    const std::string source = App.Path(std::string("source-") + c.Kind + ".bin");
    MakeFile(source, c.Kind, c.Size);
    const std::string fileID = App.Send(source, c.Password);
    ASSERT_FALSE(fileID.empty()) << ::testing::PrintToString(Errors());

    // The info file as stored, and the chunks it lists.
    TZVInfoFile info;
    ASSERT_TRUE(InfoFileStorage->TryParse(StoredFile(fileID, "zv.info"), info));
    EXPECT_EQ(info.FileSize(), static_cast<int64_t>(c.Size));
    EXPECT_EQ(info.ChunkSize(), c.ChunkSize);
    const int64_t chunks = (static_cast<int64_t>(c.Size) + c.ChunkSize - 1) / c.ChunkSize;
    ASSERT_EQ(info.ChunksCount(), chunks);
    for (int64_t k = 0; k < chunks; ++k) {
      EXPECT_EQ(info.GetChunk(k).Name(), "CHUNK" + std::to_string(k));
      EXPECT_EQ(info.GetChunk(k).Offset(), k * c.ChunkSize);
    }
    if (*c.Password == 0 && chunks > 0) {
      EXPECT_EQ(info.Processor(), "LZip (default)");
      EXPECT_THAT(StoredFile(fileID, "CHUNK0"), StartsWith("\x78\xDA"));
    }
    if (*c.Password) {
      EXPECT_EQ(info.Processor(), "LZip_AES256");
    }
    EXPECT_THAT(ReadFileText(Service->DataPath("outbox/" + fileID + ".txt")),
                HasSubstr("File-ID: " + fileID));

    if (*c.Password) App.Platform().QueuePassword(c.Password);
    const std::string received = App.Pickup(fileID);
    ASSERT_EQ(received, App.DownloadDir + "/" + ExtractFileName(source))
        << ::testing::PrintToString(Errors());
    EXPECT_TRUE(ReadFileText(received) == ReadFileText(source));
    std::filesystem::remove(received);
  }
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_EQ(TransferManager->GetState(), tmsIdle);
}

TEST_F(PipelineTest, LogsAOneChunkTransferInOrder) {
  AppSettings->SetInt("ThreadsCount", 1);
  const std::string source = App.Path("one.txt");
  MakeFile(source, "text", 5000);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(LoggerService->GetContent())) {
    for (const char* tag : {"[TZVUploader]: ", "[TIndyFtpConnection]: "}) {
      const size_t at = line.find(tag);
      if (at != std::string::npos) lines.push_back(line.substr(at + std::string(tag).size()));
    }
  }
  ASSERT_EQ(lines.size(), 14u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "START UPLOAD. Using 1 threads, chunk size = 1048576");
  EXPECT_EQ(lines[1], "Chunklets processor: LZip (default)");
  EXPECT_EQ(lines[2], "Reading file...");
  EXPECT_EQ(lines[3], "Getting upload information...");
  EXPECT_EQ(lines[4], "Pushing next chunk");
  EXPECT_THAT(lines[5], StartsWith("CONNECT 127.0.0.1:"));
  EXPECT_THAT(lines[6], StartsWith("PUT CHUNK0, "));
  EXPECT_EQ(lines[7], "Upload CHUNK0 complete");
  EXPECT_EQ(lines[8], "Uploading info-file...");
  EXPECT_THAT(lines[9], StartsWith("PUT zv.info, "));
  EXPECT_EQ(lines[10], "Upload zv.info complete");
  EXPECT_EQ(lines[11], "Notifying we are done...");
  EXPECT_EQ(lines[12], "DISCONNECT");
  EXPECT_THAT(lines[13], StartsWith("Done. Uploaded 5000 bytes in "));

  ASSERT_FALSE(App.Pickup(fileID).empty());
  const auto down = App.LogLines("TZVDownloader");
  ASSERT_EQ(down.size(), 2u);
  EXPECT_EQ(down[0], "Downloading into " + App.DownloadDir + "/one.txt");
  EXPECT_THAT(down[1], StartsWith("Done. Downloaded 5000 bytes in "));
  const auto ftp = App.LogLines("TIndyFtpConnection");
  const std::vector<std::string> tail(ftp.end() - 6, ftp.end());
  EXPECT_THAT(tail[0], StartsWith("CONNECT "));
  EXPECT_EQ(tail[1], "GET zv.info");
  EXPECT_THAT(tail[2], StartsWith("Download zv.info complete, "));
  EXPECT_EQ(tail[3], "GET CHUNK0");
  EXPECT_THAT(tail[4], StartsWith("Download CHUNK0 complete, "));
  EXPECT_EQ(tail[5], "DISCONNECT");
}

// A wrong password is asked again in the same prompt, with the reason; declining the
// prompt ends the pickup without an error, and leaves nothing behind.
TEST_F(PipelineTest, PasswordsDecide) {
  AppSettings->SetInt("ChunkSize", 65536);
  const std::string source = App.Path("secret.txt");
  MakeFile(source, "text", 300000);
  const std::string fileID = App.Send(source, "right");
  ASSERT_FALSE(fileID.empty());
  const int pickups = Service->Stat("pickups");
  const TPasswordQuestion first{};
  const TPasswordQuestion again{"The password is not correct.", ""};

  // Twice wrong, then declined: no error for the handler, no file, no part, no notice.
  for (const char* answer : {"wrong", "Right"}) App.Platform().QueuePassword(answer);
  App.Platform().QueuePassword(std::nullopt);
  EXPECT_EQ(App.Pickup(fileID), "");
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_THAT(App.Platform().PasswordQuestions(), ElementsAre(first, again, again));
  EXPECT_FALSE(FileExists(App.DownloadDir + "/secret.txt"));
  EXPECT_FALSE(FileExists(App.DownloadDir + "/secret.txt.zvpart"));
  const auto lines = App.LogLines("TZVDownloader");
  EXPECT_THAT(lines, Contains(::testing::MatchesRegex(
                         "Chunk CHUNK[0-9] does not decode: .*: the password is not correct")));
  EXPECT_THAT(lines, Contains("No password given: the pickup of " + fileID + " ends"));
  EXPECT_THAT(lines, ::testing::Not(Contains(HasSubstr("trying again"))));  // no use in it
  EXPECT_EQ(Service->Stat("pickups"), pickups);

  // Declined at once: the same quiet end.
  App.Platform().QueuePassword(std::nullopt);
  EXPECT_EQ(App.Pickup(fileID), "");
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_EQ(App.Platform().PasswordDialogs(), 4);

  // Wrong, then right: the file arrives whole, and the service hears of it once.
  App.Platform().QueuePassword("wrong");
  App.Platform().QueuePassword("right");
  EXPECT_EQ(ReadFileText(App.Pickup(fileID)), ReadFileText(source));
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_EQ(App.Platform().PasswordQuestions().back(), again);
  EXPECT_EQ(Service->Stat("pickups"), pickups + 1);
}

// Chunks that arrived before the pickup stopped stay while the password is asked again,
// and are not fetched a second time.
TEST_F(PipelineTest, ChunksThatArrivedStayWhileThePasswordIsAskedAgain) {
  AppSettings->SetInt("ThreadsCount", 2);
  const std::string source = App.Path("film.bin");
  MakeFile(source, "random", 12 * 1048576);
  const std::string fileID = App.Send(source, "right");
  ASSERT_FALSE(fileID.empty());
  const std::string part = App.DownloadDir + "/film.bin.zvpart";

  // Cancelled once a few chunks are written (the count includes two chunks in flight at
  // most); one chunk never comes, so the pickup cannot end before.
  Service->ArmFault("RETR", "CHUNK5", 0, -1, "stall", 0);
  App.Platform().QueuePassword("right");
  TransferManager->StartDownload(fileID);
  while ((TransferManager->GetState() != tmsDwnoading ||
          TransferManager->GetTransferred() < 5 * 1048576) &&
         TransferManager->Running()) {
    static_cast<TFormsUserInteractions&>(*UserInteractions).Idle();  // the password prompt
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TransferManager->Cancel();
  App.WaitForTransfer();
  Service->ClearFaults();
  const std::string record = ReadFileText(part + ".chunks");
  const size_t arrived = SplitLines(record).size() - 1;  // the first line names the file
  ASSERT_GE(arrived, 2u);
  ASSERT_LT(arrived, 12u);

  // A wrong password, then declined: what arrived stays.
  App.Platform().QueuePassword("wrong");
  App.Platform().QueuePassword(std::nullopt);
  EXPECT_EQ(App.Pickup(fileID), "");
  const auto sorted = [](std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(sorted(SplitLines(ReadFileText(part + ".chunks"))), sorted(SplitLines(record)));
  EXPECT_EQ(FileSizeOf(part), 12 * 1048576);

  // Wrong, then right: only the missing chunks are fetched.
  const int fetched = Service->Stat("retr");
  App.Platform().QueuePassword("wrong");
  App.Platform().QueuePassword("right");
  EXPECT_TRUE(ReadFileText(App.Pickup(fileID)) == ReadFileText(source));
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_THAT(App.LogLines("TZVDownloader"),
              Contains(HasSubstr(std::to_string(arrived) + " of 12 chunks are already there")));
  // The info file and the missing chunks, and the wrong try's first chunks: one per worker.
  const int missing = static_cast<int>(12 - arrived);
  EXPECT_GE(Service->Stat("retr") - fetched, 1 + missing);
  EXPECT_LE(Service->Stat("retr") - fetched, 1 + missing + 2);
  EXPECT_FALSE(FileExists(part));
}

TEST_F(PipelineTest, ReadsTheOtherStoredForms) {
  const auto aes = Plant(Layout("AES256", 8, {0, 4}),
                         {Encode("AES256", "abcd"), Encode("AES256", "efgh")}, "aes.txt", 8);
  App.Platform().QueuePassword("nope");
  App.Platform().QueuePassword("pw");
  EXPECT_EQ(ReadFileText(App.Pickup(aes)), "abcdefgh");
  // Without compression behind the encryption a wrong key is found most of the time only
  // (as here), and the prompt says so.
  const auto questions = App.Platform().PasswordQuestions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].Problem, "");
  EXPECT_EQ(questions[0].Note,
            "This file does not show a wrong password for sure: with a wrong one it may arrive "
            "damaged.");
  EXPECT_EQ(questions[1].Problem, "The password is not correct.");
  const auto old =
      Plant(Layout("LZip", 6, {0}), {Encode("LZip (default)", "abcdef")}, "old.txt", 6);
  EXPECT_EQ(ReadFileText(App.Pickup(old)), "abcdef");
  EXPECT_EQ(App.Platform().PasswordDialogs(), 2);
  EXPECT_THAT(Errors(), IsEmpty());
}

// Once a chunk decoded, the password is right: a chunk that fails after it is damaged,
// which is an error, and nobody is asked again.
TEST_F(PipelineTest, AChunkThatFailsAfterOthersDecodedIsDamaged) {
  AppSettings->SetInt("ThreadsCount", 1);
  const std::vector<uint8_t> damaged(32, 0x5A);  // whole blocks that decode to nothing
  const auto fileID = Plant(Layout("LZip_AES256", 8, {0, 4}),
                            {Encode("LZip_AES256", "abcd"), damaged}, "damaged.txt", 8);
  App.Platform().QueuePassword("pw");
  EXPECT_EQ(App.Pickup(fileID), "");
  ASSERT_FALSE(Errors().empty());
  EXPECT_THAT(Errors().back(), StartsWith("EDamagedChunk: Chunk CHUNK1 does not decode: "));
  EXPECT_EQ(App.Platform().PasswordDialogs(), 1);
  // No later pickup would get past that chunk: nothing is kept for one.
  EXPECT_TRUE(std::filesystem::is_empty(App.DownloadDir));
}

TEST_F(PipelineTest, RefusesHostileInfoFiles) {
  const std::string pickups = std::to_string(Service->Stat("pickups"));
  const auto lzip = [](const std::string& text) { return Encode("LZip (default)", text); };
  struct {
    const char* What;
    TZVInfoFile Info;
    std::vector<std::vector<uint8_t>> Chunks;
    const char* Error;
  } cases[] = {
      {"a gap at the start",
       Layout("LZip", 8, {4}),
       {lzip("abcd")},
       "EConvertError: Invalid info file: the first chunk does not start the file"},
      {"falling offsets",
       Layout("LZip", 8, {4, 0}),
       {lzip("abcd"), lzip("efgh")},
       "Exception: Can't parse info file: zv.info"},
      {"repeated offset",
       Layout("LZip", 8, {0, 0}),
       {lzip("abcd"), lzip("efgh")},
       "Exception: Can't parse info file: zv.info"},
      {"outside the file",
       Layout("LZip", 4, {0, 4}),
       {lzip("abcd"), lzip("efgh")},
       "EConvertError: Invalid info file: a chunk lies beyond the end of the file"},
      {"no chunks",
       Layout("LZip", 4, {}),
       {},
       "EConvertError: Invalid info file: a file of bytes without chunks"},
      {"chunk too big",
       Layout("LZip", 8, {0, 4}),
       {lzip(std::string(100000, 'x')), lzip("efgh")},
       "EDamagedChunk: Chunk CHUNK0 does not match its place in the file"},
      {"chunk too small",
       Layout("LZip", 8, {0, 4}),
       {lzip("ab"), lzip("efgh")},
       "EDamagedChunk: Chunk CHUNK0 does not match its place in the file"},
      {"a range no sender makes",
       Layout("LZip", 52428802, {0, 52428801}),
       {lzip("abcd"), lzip("efgh")},
       "EConvertError: Invalid info file: a chunk is larger than any sender makes"},
      {"unknown processor",
       Layout("Zip9", 4, {0}),
       {lzip("abcd")},
       "Exception: Can't understant chunk processor \"Zip9\""},
  };
  for (const auto& c : cases) {
    const std::string fileID = Plant(c.Info, c.Chunks, "hostile.txt", c.Info.FileSize());
    EXPECT_EQ(App.Pickup(fileID), "") << c.What;
    EXPECT_EQ(Errors().back(), c.Error) << c.What;
    EXPECT_FALSE(FileExists(App.DownloadDir + "/hostile.txt")) << c.What;
  }
  EXPECT_EQ(std::to_string(Service->Stat("pickups")), pickups);

  // Whatever name the service gives, the file lands in the download folder.
  const auto escape = Plant(Layout("LZip", 4, {0}), {lzip("abcd")}, "../../escape.txt", 4);
  EXPECT_EQ(App.Pickup(escape), App.DownloadDir + "/escape.txt");
  // The info file's size counts when the service announced another.
  const auto sized = Plant(Layout("LZip", 4, {0}), {lzip("abcd")}, "sized.txt", 10);
  EXPECT_EQ(ReadFileText(App.Pickup(sized)), "abcd");
  EXPECT_THAT(
      App.LogLines("TZVDownloader"),
      Contains("The service gives the file 10 bytes and its info file 4; the info file counts"));
}

TEST_F(PipelineTest, OverwritePromptBothWays) {
  const auto fileID =
      Plant(Layout("LZip", 4, {0}), {Encode("LZip (default)", "new!")}, "same.txt", 4);
  const std::string existing = App.DownloadDir + "/same.txt";
  WriteFileText(existing, "old");
  App.Platform().QueueAnswer(IDNO);
  EXPECT_EQ(App.Pickup(fileID), App.DownloadDir + "/same (1).txt");
  EXPECT_EQ(ReadFileText(existing), "old");
  EXPECT_EQ(ReadFileText(App.DownloadDir + "/same (1).txt"), "new!");
  App.Platform().QueueAnswer(IDYES);
  EXPECT_EQ(App.Pickup(fileID), existing);
  EXPECT_EQ(ReadFileText(existing), "new!");
  EXPECT_EQ(App.Platform().Questions().size(), 2u);
}

TEST_F(PipelineTest, RetriesSurviveADroppedDataConnection) {
  AppSettings->SetInt("ChunkSize", 100000);
  const std::string source = App.Path("retry.bin");
  MakeFile(source, "random", 350000);
  Service->ArmFault("STOR", "CHUNK1", 0, 1);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty()) << ::testing::PrintToString(Errors());
  EXPECT_THAT(App.LogLines("TZVUploader"),
              Contains(StartsWith("Chunk CHUNK1 failed (EFtpError: ")));
  Service->ArmFault("RETR", "CHUNK2", 0, 2);
  EXPECT_EQ(ReadFileText(App.Pickup(fileID)), ReadFileText(source));
  EXPECT_THAT(App.LogLines("TZVDownloader"), Contains(HasSubstr("(3 of 3)")));
  EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(PipelineTest, AFaultNoRetrySurvivesFailsTheTransfer) {
  const std::string source = App.Path("doomed.bin");
  MakeFile(source, "random", 200000);
  Service->ArmFault("STOR", "CHUNK0", 0, -1);
  EXPECT_EQ(App.Send(source), "");
  const std::string fileID = TransferManager->GetFileID();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_THAT(Errors()[0], StartsWith("EFtpError: "));
  EXPECT_EQ(StoredFile(fileID, "zv.info"), "");  // no info file, and the upload is withdrawn
  TDownloadFileInfo info;
  EXPECT_THROW(WebService->GetDownloadInfo(fileID, info), EUserError);
  Service->ClearFaults();

  // A pickup whose chunk never comes leaves nothing behind and is not reported.
  const auto planted =
      Plant(Layout("LZip", 4, {0}), {Encode("LZip (default)", "abcd")}, "gone.txt", 4);
  const int pickups = Service->Stat("pickups");
  Service->ArmFault("RETR", "CHUNK0", 0, 3);
  EXPECT_EQ(App.Pickup(planted), "");
  EXPECT_THAT(Errors().back(), StartsWith("EFtpError: "));
  EXPECT_FALSE(FileExists(App.DownloadDir + "/gone.txt"));
  EXPECT_EQ(Service->Stat("pickups"), pickups);
}

TEST_F(PipelineTest, CancelWindsTransfersDown) {
  AppSettings->SetInt("ThreadsCount", 2);
  AppSettings->SetInt("ChunkSize", 65536);
  const std::string source = App.Path("long.bin");
  MakeFile(source, "random", 12 * 1048576);
  TUploadFileInfo info{source, "bob@example.com", "",          "", "",
                       false,  "LZip (default)",  12 * 1048576};
  TransferManager->StartUpload(info);
  while (TransferManager->GetTransferred() <= 0 && TransferManager->Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TransferManager->Cancel();
  App.WaitForTransfer();
  EXPECT_EQ(App.Uploads, 0);
  EXPECT_EQ(TransferManager->GetState(), tmsIdle);
  const auto lines = App.LogLines("TZVUploader");
  EXPECT_THAT(lines, Contains("Upload is cancelled by user"));
  EXPECT_THAT(lines, ::testing::Not(Contains("Uploading info-file...")));
  TDownloadFileInfo download;
  EXPECT_THROW(WebService->GetDownloadInfo(TransferManager->GetFileID(), download), EUserError);

  // And a pickup: what arrived stays in the part file, the service hears nothing.
  AppSettings->SetInt("ChunkSize", 1048576);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  const int pickups = Service->Stat("pickups");
  // Cancelled before any chunk arrived: no part is left, for it holds nothing.
  for (int k = 0; k < 12; ++k)
    Service->ArmFault("RETR", "CHUNK" + std::to_string(k), 0, -1, "stall", 0);
  TransferManager->StartDownload(fileID);
  while (!FileExists(App.DownloadDir + "/long.bin.zvpart") && TransferManager->Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TransferManager->Cancel();
  App.WaitForTransfer();
  Service->ClearFaults();
  EXPECT_TRUE(std::filesystem::is_empty(App.DownloadDir));
  TransferManager->StartDownload(fileID);
  // Until the pickup's coordinator resets it, the count is the upload's; more than two chunks
  // (those in flight) means one was written.
  while ((TransferManager->GetState() != tmsDwnoading ||
          TransferManager->GetTransferred() <= 3 * 1048576) &&
         TransferManager->Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TransferManager->Cancel();
  App.WaitForTransfer();
  EXPECT_EQ(App.Downloads, 0);
  EXPECT_THAT(App.LogLines("TZVDownloader"), Contains("Download cancelled by user"));
  EXPECT_EQ(Service->Stat("pickups"), pickups);
  EXPECT_FALSE(FileExists(App.DownloadDir + "/long.bin"));
  EXPECT_EQ(FileSizeOf(App.DownloadDir + "/long.bin.zvpart"), 12 * 1048576);
  EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(PipelineTest, UnknownProcessorFailsBeforeAnythingIsSent) {
  const std::string source = App.Path("x.txt");
  WriteFileText(source, "x");
  TUploadFileInfo info{source, "bob@example.com", "", "", "", false, "Zip9", 1};
  TransferManager->StartUpload(info);
  App.WaitForTransfer();
  EXPECT_THAT(Errors(), ElementsAre("Exception: Can't understant chunk processor \"Zip9\""));
  EXPECT_THAT(LoggerService->GetContent(), ::testing::Not(HasSubstr("upload.php")));
}

// Only a regular file with contents is sent; the rest is refused before the service hears
// of it (a pipe would block the upload for ever, a device or a kernel file send nothing).
TEST_F(PipelineTest, RefusesWhatIsNotAFileBeforeAnythingIsSent) {
  const std::string fifo = App.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path :
       {fifo, std::string("/dev/zero"), std::string("/proc/self/status"), App.Folder()}) {
    TUploadFileInfo info{path, "bob@example.com", "", "", "", false, "LZip (default)", 0};
    TransferManager->StartUpload(info);
    App.WaitForTransfer();
    ASSERT_FALSE(Errors().empty()) << path;
    EXPECT_EQ(Errors().back(),
              "EUserError: \"" + path + "\" is not a regular file and cannot be sent");
  }
  EXPECT_EQ(App.Uploads, 0);
  EXPECT_THAT(LoggerService->GetContent(), ::testing::Not(HasSubstr("upload.php")));
}

// Everything stored but the service refuses the final notice: no recipient hears of the
// file, so the upload fails and names the File ID.
TEST_F(PipelineTest, ARefusedFinalNoticeFailsTheUpload) {
  const std::string source = App.Path("unnoticed.txt");
  MakeFile(source, "text", 3000);
  Service->ArmFault("HTTP", "upload_complete.php", 0, 1);
  EXPECT_EQ(App.Send(source), "");
  const std::string fileID = TransferManager->GetFileID();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_THAT(Errors()[0], StartsWith("EUserError: The file was stored as File ID " + fileID +
                                      ", but the service did not confirm it, so no recipient "
                                      "was told: "));
}

// A subject or name with line breaks cannot add header lines to the recipients' notice.
TEST_F(PipelineTest, HeaderFieldsReachTheNoticeAsOneLine) {
  const std::string source = App.Path("plain.txt");
  MakeFile(source, "text", 100);
  TUploadFileInfo info{source,
                       "bob@example.com\r\ncarol@example.com\x1b",
                       "Hi\r\nBcc: eve@example.com",
                       "two\r\nlines",
                       "",
                       false,
                       "LZip (default)",
                       100};
  TransferManager->StartUpload(info);
  App.WaitForTransfer();
  ASSERT_EQ(App.Uploads, 1) << ::testing::PrintToString(Errors());
  const std::string notice =
      ReadFileText(Service->DataPath("outbox/" + TransferManager->GetFileID() + ".txt"));
  EXPECT_THAT(notice, HasSubstr("Subject: Hi  Bcc: eve@example.com\r\n"));
  EXPECT_THAT(notice, HasSubstr("Cc: carol@example.com \r\n"));
  EXPECT_THAT(notice, ::testing::Not(HasSubstr("\nBcc:")));
  EXPECT_THAT(notice, HasSubstr("two\r\nlines"));  // the message itself keeps its lines
}

// The service answers the final notice with an error number, or with nothing at all: the
// notice is written and the recipients may have been told, so the send stands. An error
// number reaches the sender as a warning with the File ID.
TEST_F(PipelineTest, ANoticeAnsweredWithAnErrorStillSends) {
  const std::string source = App.Path("noticed.txt");
  MakeFile(source, "text", 3000);
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "errorno=9" : "a blank answer");
    Service->ArmFault("HTTP", "upload_complete.php", 0, 1, refused ? "refuse" : "blank");
    const size_t asked = App.Platform().Questions().size();
    const std::string fileID = App.Send(source);
    ASSERT_FALSE(fileID.empty()) << ::testing::PrintToString(Errors());
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(ReadFileText(Service->DataPath("outbox/" + fileID + ".txt")),
                HasSubstr("File-ID: " + fileID));
    const auto questions = App.Platform().Questions();
    const std::string warning = "The file was sent as File ID " + fileID +
                                ", but the service reported an error on its notice, so the "
                                "recipients may not have been told: Error (9): The notice could "
                                "not be confirmed";
    if (refused) {
      ASSERT_EQ(questions.size(), asked + 1);
      EXPECT_EQ(questions.back().Text, warning);
      EXPECT_EQ(questions.back().Style, MB_ICONWARNING | MB_OK);
      EXPECT_THAT(App.LogLines("TZVUploader"), Contains(warning));
    } else {
      EXPECT_EQ(questions.size(), asked);
    }
    // The file is there for its recipients.
    const std::string received = App.Pickup(fileID);
    EXPECT_EQ(ReadFileText(received), ReadFileText(source));
    std::filesystem::remove(received);
  }
}

// A File ID pasted with blanks or line breaks around it is taken without them; an empty one
// is refused before the service is asked.
TEST_F(PipelineTest, AFileIDIsTakenWithoutTheBlanksAroundIt) {
  const auto fileID =
      Plant(Layout("LZip", 4, {0}), {Encode("LZip (default)", "abcd")}, "pasted.txt", 4);
  EXPECT_EQ(App.Pickup(" \t" + fileID + "\r\n"), App.DownloadDir + "/pasted.txt");
  const auto asked = [] {
    const std::string log = LoggerService->GetContent();
    size_t count = 0;
    for (size_t at = log.find("download.php"); at != std::string::npos;
         at = log.find("download.php", at + 1))
      ++count;
    return count;
  };
  const size_t before = asked();
  for (const char* empty : {"", " \r\n "}) {
    EXPECT_EQ(App.Pickup(empty), "");
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(),
              "EUserError: No File ID was given. It is in the notice that told you about the "
              "file.");
  }
  EXPECT_EQ(asked(), before);
}

// The download folder and the folders above it are made when missing, a leading "~" is
// the home folder, and a folder that cannot be made is named in the question whether to
// try again; "No" ends the pickup without a further message.
TEST_F(PipelineTest, TheDownloadFolderIsMadeOnDemand) {
  const auto fileID =
      Plant(Layout("LZip", 4, {0}), {Encode("LZip (default)", "abcd")}, "landed.txt", 4);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::setenv("HOME", App.Path("home").c_str(), 1);
  WriteFileText(App.Path("blocker"), "a file, not a folder");
  const std::string refused = "Received files cannot be saved in the download folder ";
  const std::string again = " Would you like to try again?";
  struct {
    std::string Setting;
    std::string Landed;  // where the file lands; empty when the pickup fails
    std::string Error;
  } cases[] = {
      {App.Path("new/deeper/still"), App.Path("new/deeper/still/landed.txt"), ""},
      {App.Path("new/deeper/still/"), App.Path("new/deeper/still/landed.txt"), ""},
      {"~/Downloads/Zorvane", App.Path("home/Downloads/Zorvane/landed.txt"), ""},
      {"~", App.Path("home/landed.txt"), ""},
      {App.Path("blocker/sub"), "",
       refused + "\"" + App.Path("blocker/sub") + "\". \"" + App.Path("blocker") +
           "\" is a file, not a folder." + again},
      {App.Path("blocker"), "",
       refused + "\"" + App.Path("blocker") + "\". \"" + App.Path("blocker") +
           "\" is a file, not a folder." + again},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Setting);
    AppSettings->SetString("DownloadDir", c.Setting);
    const std::string received = App.Pickup(fileID);
    EXPECT_EQ(received, c.Landed);
    if (!c.Landed.empty()) {
      EXPECT_EQ(ReadFileText(received), "abcd");
      std::filesystem::remove(received);
    } else {
      ASSERT_FALSE(App.Platform().Questions().empty());
      EXPECT_EQ(App.Platform().Questions().back().Text, c.Error);
      EXPECT_THAT(Errors(), IsEmpty());
    }
  }
  ::setenv("HOME", savedHome.c_str(), 1);
}

// A destination that cannot be made now is tried again once the user has mended the cause
// and said so: a file in the place of the folder, a folder in the place of the part file.
TEST_F(PipelineTest, ADestinationThatCannotBeMadeIsTriedAgain) {
  const auto fileID =
      Plant(Layout("LZip", 4, {0}), {Encode("LZip (default)", "abcd")}, "landed.txt", 4);
  struct {
    std::string Folder;
    std::string InTheWay;  // what stands where the pickup makes something
    bool IsFolder;
  } cases[] = {{App.Path("blocked/sub"), App.Path("blocked"), false},
               {App.Path("busy"), App.Path("busy/landed.txt.zvpart"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.InTheWay);
    AppSettings->SetString("DownloadDir", c.Folder);
    if (c.IsFolder)
      std::filesystem::create_directories(c.InTheWay);
    else
      WriteFileText(c.InTheWay, "in the way");
    const size_t asked = App.Platform().Questions().size();
    App.Platform().OnQuestion = [&](const TScriptedPlatform::TQuestion& question) {
      EXPECT_THAT(question.Text, EndsWith(" Would you like to try again?"));
      std::filesystem::remove_all(c.InTheWay);
    };
    App.Platform().QueueAnswer(IDYES);
    EXPECT_EQ(App.Pickup(fileID), c.Folder + "/landed.txt");
    EXPECT_EQ(ReadFileText(c.Folder + "/landed.txt"), "abcd");
    EXPECT_EQ(App.Platform().Questions().size(), asked + 1);
    EXPECT_THAT(Errors(), IsEmpty());
    App.Platform().OnQuestion = nullptr;
  }
}

}  // namespace

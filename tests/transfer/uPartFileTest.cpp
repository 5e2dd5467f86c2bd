// A pickup's part file: what it keeps, what it never touches, and continuing a pickup.
#include "transfer/uPartFile.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "PipelineSupport.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"
#include "transfer/uTransferManager.h"

namespace {
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Writes Bytes as chunk Index, with their hash as a pickup's worker makes it.
void Write(TPartFile& part, int64_t index, const std::string& bytes) {
  part.WriteChunk(index, bytes.data(), static_cast<int64_t>(bytes.size()),
                  ChunkHash(bytes.data(), bytes.size()));
}

TEST(PartFileTest, KeepsChunksForTheSameFileOnlyAndCommitsByRenaming) {
  TTestApp app;
  TTempFolder folder;
  const std::string destination = folder.Path("report.txt");
  WriteFileText(destination, "the old file");
  const std::string same = PartFingerprint("ABCD2345", "{info}");
  const std::vector<int64_t> offsets = {0, 4};
  {
    TPartFile part(destination, same, 8, offsets);
    EXPECT_EQ(part.ChunksDone(), 0u);
    Write(part, 1, "efgh");
    EXPECT_EQ(ReadFileText(destination), "the old file");  // untouched until Commit
    EXPECT_EQ(std::filesystem::file_size(destination + ".zvpart"), 8u);
  }
  {
    TPartFile part(destination, same, 8, offsets);
    EXPECT_TRUE(part.HasChunk(1));
    EXPECT_FALSE(part.HasChunk(0));
    Write(part, 0, "abcd");
    // Without leave to replace it, the old file stays, and so does the part.
    EXPECT_FALSE(part.Commit(destination, false));
    EXPECT_EQ(ReadFileText(destination), "the old file");
    EXPECT_TRUE(part.Commit(destination, true));
  }
  EXPECT_EQ(ReadFileText(destination), "abcdefgh");
  EXPECT_FALSE(FileExists(destination + ".zvpart"));
  EXPECT_FALSE(FileExists(destination + ".zvpart.chunks"));

  // Another file of the same name starts over.
  {
    TPartFile part(destination, same, 8, offsets);
    Write(part, 0, "abcd");
  }
  TPartFile other(destination, PartFingerprint("ZZZZ2345", "{info}"), 8, offsets);
  EXPECT_EQ(other.ChunksDone(), 0u);
}

std::string Hex(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// A record line for chunk Index that says it holds Bytes.
std::string Line(const std::string& index, const std::string& bytes) {
  return index + " " + Hex(ChunkHash(bytes.data(), bytes.size())) + "\n";
}

// A record counts for the chunks whose bytes in the part match their lines, whatever else
// it holds; what it names beyond that is fetched again. Once opened, it holds the lines
// that count and nothing else.
TEST(PartFileTest, TheRecordCountsWhereThePartsBytesMatchIt) {
  TTestApp app;
  const std::string fingerprint = PartFingerprint("ABCD2345", "{info}");
  const std::string head = fingerprint + "\n";
  const std::string all =
      Line("0", "aaaa") + Line("1", "bbbb") + Line("2", "cccc") + Line("3", "dddd");
  struct {
    const char* What;
    std::string Record;
    std::string Part;
    std::set<int64_t> Expected;
    bool AnotherFile = false;  // the part starts over, empty
  } cases[] = {
      {"every line right", head + all, "aaaabbbbccccdddd", {0, 1, 2, 3}},
      {"a torn last line", head + all.substr(0, all.size() - 1), "aaaabbbbccccdddd", {0, 1, 2}},
      {"a truncated hash",
       head + Line("0", "aaaa") + Line("1", "bbbb").substr(0, 17) + "\n",
       "aaaabbbbccccdddd",
       {0}},
      {"a foreign fingerprint",
       PartFingerprint("ZZZZ2345", "{info}") + "\n" + all,
       "aaaabbbbccccdddd",
       {},
       true},
      {"the earlier form: numbers alone", head + "0\n1\n2\n3\n", "aaaabbbbccccdddd", {}},
      {"the earlier form's name line",
       "zv-part 1 ABCD2345 00000000 6\n0\n1\n" + all,
       "aaaabbbbccccdddd",
       {},
       true},
      {"a wrong hash", head + Line("0", "aaaa") + Line("1", "BBBB"), "aaaabbbbccccdddd", {0}},
      {"bytes changed since they were recorded", head + all, "aaaabbbbCCCCdddd", {0, 1, 3}},
      {"bytes that never reached the disk", head + all, std::string(16, '\0'), {}},
      {"the part of another size", head + all, "aaaabbbbccccddddeeee", {}, true},
      {"chunks outside the file",
       head + Line("4", "aaaa") + Line("-1", "aaaa") + Line("99999999999999999999", "aaaa") +
           Line("0", "aaaa"),
       "aaaabbbbccccdddd",
       {0}},
      {"duplicate lines: the last of an index counts",
       head + Line("0", "aaaa") + Line("0", "aaaa") + Line("1", "xxxx") + Line("1", "bbbb") +
           Line("2", "cccc") + Line("2", "yyyy"),
       "aaaabbbbccccdddd",
       {0, 1}},
      {"lines of another shape",
       head + " " + Line("0", "aaaa") + "+" + Line("1", "bbbb") + Line("2 ", "cccc") +
           Line("3", "dddd").substr(0, 18) + " \n",
       "aaaabbbbccccdddd",
       {}},
      {"garbage", head + std::string("\0\xff\n\n 0 \n", 9), "aaaabbbbccccdddd", {}},
      {"an empty record", "", "aaaabbbbccccdddd", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempFolder folder;
    const std::string destination = folder.Path("letters.txt");
    WriteFileText(destination + ".zvpart", c.Part);
    WriteFileText(destination + ".zvpart.chunks", c.Record);
    std::set<int64_t> found;
    std::string kept = head;
    {
      TPartFile part(destination, fingerprint, 16, {0, 4, 8, 12});
      for (int64_t i = -1; i <= 5; ++i)
        if (part.HasChunk(i)) found.insert(i);
      EXPECT_EQ(part.ChunksDone(), found.size());
    }
    EXPECT_EQ(found, c.Expected);
    for (const int64_t i : c.Expected)
      kept += Line(std::to_string(i), std::string(4, static_cast<char>('a' + i)));
    EXPECT_EQ(ReadFileText(destination + ".zvpart.chunks"), kept);
    // What counted still counts, and nothing else came.
    TPartFile again(destination, fingerprint, 16, {0, 4, 8, 12});
    EXPECT_EQ(again.ChunksDone(), c.Expected.size());
    EXPECT_EQ(ReadFileText(destination + ".zvpart"),
              c.AnotherFile ? std::string(16, '\0') : c.Part);
  }
}

// A part that is closed, not committed, has every chunk written in its record, however
// soon after the writing; and a part opened afresh records what it writes too.
TEST(PartFileTest, AClosedPartRecordsEveryChunkWritten) {
  TTestApp app;
  TTempFolder folder;
  const std::string destination = folder.Path("numbers.bin");
  const std::string fingerprint = PartFingerprint("ABCD2345", "{}");
  std::vector<int64_t> offsets;
  std::string bytes;
  for (int i = 0; i < 100; ++i) {
    offsets.push_back(static_cast<int64_t>(bytes.size()));
    bytes += std::string(100 + i, static_cast<char>(i));
  }
  const auto chunk = [&](int i) {
    const size_t next = i + 1 < 100 ? static_cast<size_t>(offsets[i + 1]) : bytes.size();
    return bytes.substr(static_cast<size_t>(offsets[i]), next - static_cast<size_t>(offsets[i]));
  };
  {
    TPartFile part(destination, fingerprint, static_cast<int64_t>(bytes.size()), offsets);
    for (int i = 0; i < 100; i += 2) Write(part, i, chunk(i));
  }
  {
    TPartFile part(destination, fingerprint, static_cast<int64_t>(bytes.size()), offsets);
    EXPECT_EQ(part.ChunksDone(), 50u);
    for (int i = 1; i < 100; i += 2) Write(part, i, chunk(i));
  }
  TPartFile part(destination, fingerprint, static_cast<int64_t>(bytes.size()), offsets);
  EXPECT_EQ(part.ChunksDone(), 100u);
  EXPECT_TRUE(part.Commit(destination, false));
  EXPECT_TRUE(ReadFileText(destination) == bytes);
}

// The part and the record of a name at the file system's limit fit beside it, each part
// under a name of its own; what they are called is decided in one place.
TEST(PartFileTest, PartsOfNamesAtTheLimitFitBesideThem) {
  TTestApp app;
  TTempFolder folder;
  const std::string fingerprint = PartFingerprint("ABCD2345", "{}");
  std::string accents;
  while (accents.size() < 254) accents += "\xC3\xA9";
  for (const std::string& name : {std::string(10, 'n'), std::string(241, 'n'),
                                  std::string(242, 'n'), std::string(255, 'n'), accents}) {
    SCOPED_TRACE(name.size());
    const std::string destination = folder.Path(name);
    const TPartNames names = PartFileNames(destination);
    for (const std::string& made : {names.Part, names.Record}) {
      EXPECT_EQ(ExtractFilePath(made), folder.Path());
      EXPECT_LE(ExtractFileName(made).size(), 255u);
      EXPECT_TRUE(IsValidUtf8(made));
    }
    if (name.size() <= 241) {
      EXPECT_EQ(names.Part, destination + ".zvpart");
      EXPECT_EQ(names.Record, destination + ".zvpart.chunks");
    }
    {
      TPartFile part(destination, fingerprint, 4, {0});
      EXPECT_EQ(part.PartName(), names.Part);
      Write(part, 0, "abcd");
    }
    EXPECT_TRUE(FileExists(names.Record));
    TPartFile part(destination, fingerprint, 4, {0});
    EXPECT_TRUE(part.HasChunk(0));
    EXPECT_TRUE(part.Commit(destination, false));
    EXPECT_EQ(ReadFileText(destination), "abcd");
    EXPECT_FALSE(FileExists(names.Part));
    EXPECT_FALSE(FileExists(names.Record));
  }
  // Long names that begin alike.
  EXPECT_NE(PartFileNames(folder.Path(std::string(250, 'x') + "a")).Part,
            PartFileNames(folder.Path(std::string(250, 'x') + "b")).Part);
}

TEST(PartFileTest, RefusesAFileLargerThanTheFreeSpace) {
  TTestApp app;
  TTempFolder folder;
  struct statvfs fs {};
  ASSERT_EQ(::statvfs(folder.Path().c_str(), &fs), 0);
  const int64_t free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  try {
    TPartFile part(folder.Path("huge.iso"), PartFingerprint("ABCD2345", "{}"), free + 1073741824LL,
                   {0});
    FAIL() << "no error";
  } catch (const EUserError& e) {
    const std::string file = folder.Path("huge.iso");
    EXPECT_THAT(e.what(), StartsWith("There is not enough free space in \"" +
                                     file.substr(0, file.rfind('/')) + "\" for \"huge.iso\""));
  }
  // Nothing was written to find that out, and nothing is left behind.
  EXPECT_FALSE(FileExists(folder.Path("huge.iso.zvpart")));
  EXPECT_FALSE(FileExists(folder.Path("huge.iso.zvpart.chunks")));
}

// The part of a pickup and its record are the owner's alone: a protected file's bytes are
// in the part before it becomes the received file.
TEST(PartFileTest, ThePartAndItsRecordAreTheOwnersAlone) {
  TTestApp app;
  TTempFolder folder;
  const std::string destination = folder.Path("private.pdf");
  TPartFile part(destination, PartFingerprint("ABCD2345", "{}"), 4, {0});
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
    TPartFile part(destination, PartFingerprint("ABCD2345", destination), 4, {0});
    Write(part, 0, "abcd");
    EXPECT_TRUE(part.Commit(destination, false, keepPrivate));
    struct stat st {};
    ASSERT_EQ(::stat(destination.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, keepPrivate ? 0600u : 0640u) << destination;
  }
  ::umask(old);
}

// A named pipe where the part or its record goes: starting a pickup never waits for the
// pipe, and the user learns what to remove.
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
      try {
        TPartFile part(destination, fingerprint, 4, {0});
      } catch (...) {
        // refused: what matters here is that it returned
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "waits for the pipe";
    try {
      TPartFile part(destination, fingerprint, 4, {0});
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

// Every chunk of FileID but Stalled arrives; Stalled stalls on its first Tries tries (-1:
// all). Returns once the others are in, the pickup still waiting for Stalled.
void PickUpAllBut(const TReferenceService& service, const std::string& fileID,
                  const std::string& stalled, int tries, int64_t othersBytes) {
  service.ArmFault("RETR", stalled, 0, tries, "stall", 0);
  TransferManager->StartDownload(fileID);
  while (TransferManager->Running() && (TransferManager->GetState() != tmsDwnoading ||
                                        TransferManager->GetTransferred() < othersBytes))
    std::this_thread::sleep_for(1ms);
}

// Names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether a file of the received file's name is replaced or kept is decided for the file
// that is there when the pickup completes: one that appeared while the pickup was
// interrupted, or while it ran, is asked about and never replaced unasked.
TEST_F(PartFilePipelineTest, AFileThatAppearedMeanwhileIsKeptOrReplacedAsTheUserSays) {
  AppSettings->SetInt("ThreadsCount", 2);
  AppSettings->SetInt("ChunkSize", 65536);
  AppSettings->SetInt("FtpStallTimeout", 1);
  const std::string source = App.Path("report.bin");
  MakeFile(source, "random", 12 * 65536);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  const std::string received = App.DownloadDir + "/report.bin";
  const std::string kept = App.DownloadDir + "/report (1).bin";
  const std::string newer = "a newer file of the same name";
  struct {
    const char* What;
    bool Interrupted;
    int Answer;
  } cases[] = {
      {"appeared while the pickup was interrupted; keep both", true, IDNO},
      {"appeared while the pickup was interrupted; overwrite", true, IDYES},
      {"appeared while the pickup ran; keep both", false, IDNO},
      {"appeared while the pickup ran; overwrite", false, IDYES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const size_t questions = App.Platform().Questions().size();
    const int downloads = App.Downloads;
    // CHUNK5 stalls for good when the pickup is interrupted, else on its first try only.
    PickUpAllBut(*Service, fileID, "CHUNK5", c.Interrupted ? -1 : 1, 10 * 65536);
    if (c.Interrupted) {
      TransferManager->Cancel();
      App.WaitForTransfer();
      ASSERT_EQ(App.Downloads, downloads);
      Service->ClearFaults();
    }
    WriteFileText(received, newer);
    App.Platform().QueueAnswer(c.Answer);
    if (c.Interrupted) TransferManager->StartDownload(fileID);
    App.WaitForTransfer();
    Service->ClearFaults();
    ASSERT_EQ(App.Downloads, downloads + 1)
        << ::testing::PrintToString(App.Platform().HandledErrors());
    const std::string expected = c.Answer == IDNO ? kept : received;
    EXPECT_EQ(App.LastReceived, expected);
    EXPECT_TRUE(ReadFileText(expected) == ReadFileText(source));
    if (c.Answer == IDNO) {
      EXPECT_TRUE(ReadFileText(received) == newer);
    }
    EXPECT_EQ(App.Platform().Questions().size(), questions + 1);
    EXPECT_THAT(FolderNames(App.DownloadDir),
                ::testing::UnorderedElementsAreArray(
                    c.Answer == IDNO ? std::vector<std::string>{"report.bin", "report (1).bin"}
                                     : std::vector<std::string>{"report.bin"}));
    std::filesystem::remove(received);
    std::filesystem::remove(kept);
  }
}

// What the record beside a part says is checked against the part's bytes: a record or a
// part that was damaged, torn or written by another program costs chunks fetched again,
// never a wrong byte.
TEST_F(PartFilePipelineTest, AResumeTrustsOnlyChunksWhoseBytesMatchTheRecord) {
  AppSettings->SetInt("ThreadsCount", 2);
  AppSettings->SetInt("ChunkSize", 65536);
  const std::string source = App.Path("tampered.bin");
  MakeFile(source, "random", 12 * 65536);
  const std::string fileID = App.Send(source);
  ASSERT_FALSE(fileID.empty());
  const std::string part = App.DownloadDir + "/tampered.bin.zvpart";
  const std::string record = part + ".chunks";
  struct {
    const char* What;
    std::function<void()> Damage;
  } cases[] = {
      {"every chunk listed by its number alone, as records used to be",
       [&] {
         std::string text = SplitLines(ReadFileText(record)).at(0) + "\n";
         for (int i = 0; i < 12; ++i) text += std::to_string(i) + "\n";
         WriteFileText(record, text);
       }},
      {"the bytes of a recorded chunk overwritten",
       [&] {
         const int fd = ::open(part.c_str(), O_WRONLY);
         const std::string zeros(65536, '\0');
         EXPECT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), 65536);
         ::close(fd);
       }},
      {"a torn last line that names the missing chunk",
       [&] { WriteFileText(record, ReadFileText(record) + "5"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    PickUpAllBut(*Service, fileID, "CHUNK5", -1, 10 * 65536);
    TransferManager->Cancel();
    App.WaitForTransfer();
    Service->ClearFaults();
    ASSERT_TRUE(FileExists(record));
    c.Damage();
    const std::string received = App.Pickup(fileID);
    ASSERT_EQ(received, App.DownloadDir + "/tampered.bin")
        << ::testing::PrintToString(App.Platform().HandledErrors());
    EXPECT_TRUE(ReadFileText(received) == ReadFileText(source));
    EXPECT_THAT(FolderNames(App.DownloadDir), ElementsAre("tampered.bin"));
    std::filesystem::remove(received);
  }
}

// Names up to the longest that the folder takes are received, also where the part's
// suffixes would make them too long, and beside a file of the same name.
TEST_F(PartFilePipelineTest, NamesUpToTheLongestTheFolderTakes) {
  const std::string e = "\xC3\xA9";  // é: two bytes, never cut in two
  const std::vector<std::string> names = {
      std::string(237, 'a') + ".txt",
      std::string(238, 'b') + ".txt",
      std::string(246, 'c') + ".txt",
      std::string(251, 'd') + ".txt",
      [&] {
        std::string name;
        while (name.size() < 250) name += e;
        return name + ".txt";
      }(),
  };
  const auto chunks = {Encode("LZip (default)", "abcd"), Encode("LZip (default)", "efgh")};
  for (const std::string& name : names) {
    SCOPED_TRACE(std::to_string(name.size()) + " bytes");
    const auto fileID = Plant(Layout("LZip", 8, {0, 4}), chunks, name, 8);
    const std::string first = App.Pickup(fileID);
    EXPECT_EQ(first, App.DownloadDir + "/" + name)
        << ::testing::PrintToString(App.Platform().HandledErrors());
    EXPECT_EQ(ReadFileText(first), "abcdefgh");
    App.Platform().QueueAnswer(IDNO);
    const std::string second = App.Pickup(fileID);
    ASSERT_NE(second, "") << ::testing::PrintToString(App.Platform().HandledErrors());
    EXPECT_EQ(ReadFileText(second), "abcdefgh");
    EXPECT_THAT(second, ::testing::EndsWith(" (1).txt"));
    EXPECT_LE(ExtractFileName(second).size(), 255u);
    EXPECT_TRUE(IsValidUtf8(second));
    EXPECT_THAT(FolderNames(App.DownloadDir),
                ::testing::UnorderedElementsAre(name, ExtractFileName(second)));
    std::filesystem::remove(first);
    std::filesystem::remove(second);
  }
}

// A small file system of its own over Folder, for as long as the object lives.
class TSmallDisk {
 public:
  TSmallDisk(std::string folder, const char* size) : FFolder(std::move(folder)) {
    const std::string options = std::string("size=") + size;
    Mounted = ::mount("tmpfs", FFolder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TSmallDisk() {
    if (Mounted) ::umount2(FFolder.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Mounted = false;

 private:
  std::string FFolder;
};

// A pickup into a folder whose disk is full says so in the question whether to try again,
// and leaves no part behind while it asks, nor when the user declines; once the user made
// room, the file arrives.
TEST_F(PartFilePipelineTest, AFullDiskLeavesNoPartBehind) {
  TSmallDisk disk(App.DownloadDir, "64k");
  if (!disk.Mounted)
    GTEST_SKIP() << "no file system can be mounted here: " << SysErrorMessage(errno);
  const auto fileID =
      Plant(Layout("LZip", 8, {0, 4}),
            {Encode("LZip (default)", "abcd"), Encode("LZip (default)", "efgh")}, "full.txt", 8);
  // Filled to the last block.
  {
    const int fd = ::open((App.DownloadDir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  EXPECT_EQ(App.Pickup(fileID), "");
  ASSERT_FALSE(App.Platform().Questions().empty());
  EXPECT_THAT(
      App.Platform().Questions().back().Text,
      StartsWith("There is not enough free space in \"" + App.DownloadDir + "\" for \"full.txt\""));
  EXPECT_THAT(App.Platform().HandledErrors(), IsEmpty());
  EXPECT_THAT(FolderNames(App.DownloadDir), ElementsAre("filler"));

  App.Platform().OnQuestion = [&](const TScriptedPlatform::TQuestion&) {
    EXPECT_THAT(FolderNames(App.DownloadDir), ElementsAre("filler"));
    std::filesystem::remove(App.DownloadDir + "/filler");
  };
  App.Platform().QueueAnswer(IDYES);
  EXPECT_EQ(ReadFileText(App.Pickup(fileID)), "abcdefgh");
  App.Platform().OnQuestion = nullptr;
}

// A file that is damaged on the service cannot be picked up by any later try: the error
// names the chunk, and nothing is kept. A failure of the network keeps what arrived.
TEST_F(PartFilePipelineTest, AFileDamagedOnTheServiceIsNotKeptForLater) {
  AppSettings->SetInt("ThreadsCount", 1);
  const auto good = Encode("LZip (default)", "abcd");
  auto cut = Encode("LZip (default)", "efgh");
  cut.resize(cut.size() / 2);
  struct {
    const char* What;
    std::vector<std::vector<uint8_t>> Chunks;
    const char* Error;
  } cases[] = {
      {"cut short", {good, cut}, "EDamagedChunk: Chunk CHUNK1 does not decode: buffer error"},
      {"of another size",
       {good, Encode("LZip (default)", "ef")},
       "EDamagedChunk: Chunk CHUNK1 does not match its place in the file"},
      {"not compressed at all",
       {good, {'e', 'f', 'g', 'h'}},
       "EDamagedChunk: Chunk CHUNK1 does not decode: incorrect header check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto fileID = Plant(Layout("LZip", 8, {0, 4}), c.Chunks, "damaged.txt", 8);
    EXPECT_EQ(App.Pickup(fileID), "");
    ASSERT_FALSE(App.Platform().HandledErrors().empty());
    EXPECT_EQ(App.Platform().HandledErrors().back(), c.Error);
    EXPECT_THAT(FolderNames(App.DownloadDir), IsEmpty());
  }

  // The second chunk cannot be fetched: the first waits in the part for the next try.
  const auto fileID =
      Plant(Layout("LZip", 8, {0, 4}), {good, Encode("LZip (default)", "efgh")}, "later.txt", 8);
  Service->ArmFault("RETR", "CHUNK1", 0, -1);
  EXPECT_EQ(App.Pickup(fileID), "");
  EXPECT_THAT(App.Platform().HandledErrors().back(), StartsWith("EFtpError: "));
  EXPECT_EQ(ReadFileText(App.DownloadDir + "/later.txt.zvpart").substr(0, 4), "abcd");
  Service->ClearFaults();
  const int fetched = Service->Stat("retr");
  EXPECT_EQ(ReadFileText(App.Pickup(fileID)), "abcdefgh");
  EXPECT_EQ(Service->Stat("retr") - fetched, 2);  // the info file and the missing chunk
}

}  // namespace

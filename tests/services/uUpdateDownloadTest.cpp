/*
 * Tests TUpdateDownload, which writes an installer into its own private folder under a given
 * folder, keeps it within a maximum size, checks an Ed25519 signature against the bytes on disk,
 * and only then makes it a program and starts it apart from this process. Calls go in the order
 * Write, Verify, Start, and Start refuses any download that has not passed Verify. Destroying a
 * download that was not started removes its folder. RemoveUpdateDownloads clears folders that
 * earlier updates left behind. The fixture signs the content with the development key and checks
 * it with the matching public key.
 */
#include "services/uUpdateDownload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/uExceptions.h"
#include "core/uSignature.h"
#include "core/uUtils.h"
#include "support/TestApp.h"
#include "support/UpdateSigning.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Permission bits, including setuid, setgid and sticky, of the path itself (lstat does not follow
// links); 0 when the path is missing.
unsigned Mode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Sorted so that comparisons do not depend on the order the directory returns.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the call and returns the message of an E it throws, or "" when nothing is thrown; other
// exception types pass through.
template <typename E>
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

class UpdateDownloadTest : public ::testing::Test {
 protected:
  // Writes Content into a new download and signs it with the development key.
  std::unique_ptr<TUpdateDownload> Downloaded(const std::string& content,
                                              int64_t maxSize = 1 << 20) {
    // The default limit is 1 << 20 = 1048576 bytes.
    auto download = std::make_unique<TUpdateDownload>(Folder.Path(), "ZV_Start.exe", maxSize);
    download->Write(content.data(), content.size());
    // The signature covers the content string, not the file, so a change made later on disk no
    // longer matches it.
    Signature = SignEd25519(ReadFileText(DevelopmentKeyFile()), content);
    return download;
  }

  TTempFolder Folder;
  const TSignatureVerifier Keys{ReadFileText(DevelopmentPublicKeyFile())};
  std::string Signature;
};

TEST_F(UpdateDownloadTest, TheFileIsPrivateAndNotAProgramUntilVerified) {
  auto first = Downloaded("#!/bin/sh\nexit 0\n");
  // A second download into the same folder, to show that each one gets its own subfolder.
  TUpdateDownload second(Folder.Path(), "ZV_Start.exe", 100);
  const std::string folder = ExtractFileDir(first->FileName());
  EXPECT_EQ(ExtractFileName(first->FileName()), "ZV_Start.exe");
  EXPECT_EQ(ExtractFilePath(folder), Folder.Path());
  EXPECT_THAT(ExtractFileName(folder), ::testing::StartsWith(".zorvane-update-"));
  EXPECT_NE(ExtractFileDir(second.FileName()), folder);  // each download has its own folder
  // Folder 0700 and file 0600: only the owner can read or write, and the file cannot be run.
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(first->FileName()), 0600u);
  // "#!/bin/sh\n" is 10 bytes and "exit 0\n" is 7.
  EXPECT_EQ(first->Size(), 17);

  // Unverified, it does not start and does not become a program.
  EXPECT_EQ(MessageOf<ESignatureError>([&] { first->Start({}); }), "ZV_Start.exe is not verified");
  EXPECT_EQ(Mode(first->FileName()), 0600u);
  first->Verify(Keys, Signature);
  // Verifying alone does not make the file a program; that happens only in Start.
  EXPECT_EQ(Mode(first->FileName()), 0600u);

  // What was not started goes with its folder.
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(UpdateDownloadTest, TheSizeIsBounded) {
  TUpdateDownload download(Folder.Path(), "ZV_Start.exe", 10);
  // A length equal to the limit passes; one byte more is refused.
  download.CheckLength(10);
  const std::string tooLarge =
      "ZV_Start.exe is larger than 10 bytes, more than an installer of Zorvane may be";
  EXPECT_EQ(MessageOf<ESignatureError>([&] { download.CheckLength(11); }), tooLarge);
  download.Write("0123456789", 10);
  // Writing past the limit is refused as a whole: the size stays 10 and the file keeps its ten
  // bytes.
  EXPECT_EQ(MessageOf<ESignatureError>([&] { download.Write("x", 1); }), tooLarge);
  EXPECT_EQ(download.Size(), 10);
  EXPECT_EQ(ReadFileText(download.FileName()), "0123456789");
}

TEST_F(UpdateDownloadTest, TheBytesOnDiskAreTheOnesVerified) {
  auto download = Downloaded(std::string(100000, 'z'));
  // Another hand adds to the file after the download wrote it.
  std::ofstream(download->FileName(), std::ios::app) << "#";
  // Verify reads the 100001 bytes now on disk, not the 100000 that were signed.
  EXPECT_EQ(MessageOf<ESignatureError>([&] { download->Verify(Keys, Signature); }),
            "ZV_Start.exe changed on disk while it was downloaded");
  // After a failed Verify the download is still not verified.
  EXPECT_EQ(MessageOf<ESignatureError>([&] { download->Start({}); }),
            "ZV_Start.exe is not verified");
}

TEST_F(UpdateDownloadTest, AVerifiedInstallerStartsAsItsOwnProcessAndStays) {
  const std::string note = Folder.Path("note");
  // The script writes its parent's pid and its arguments, each followed by "|", to a ".part" file
  // and then renames it, so the test never reads a half-written note.
  auto download = Downloaded("#!/bin/sh\nprintf '%s|' \"$PPID\" \"$@\" >'" + note +
                             ".part' && mv '" + note + ".part' '" + note + "'\n");
  download->Verify(Keys, Signature);
  // A blank inside an argument and an empty argument must each arrive as one argument.
  download->Start({"/SILENT", "/DIR=/some where", ""});
  const std::string fileName = download->FileName();
  // Start makes the file 0700, runnable by its owner.
  EXPECT_EQ(Mode(fileName), 0700u);
  // Polls every 20 ms for up to 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!FileExists(note) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string ran = ReadFileText(note);
  // Its parameters arrive as they were given, and this program is not its parent.
  EXPECT_THAT(ran, ::testing::EndsWith("|/SILENT|/DIR=/some where||"));
  // The script's parent is not this process, so the installer does not run as a child of this
  // program.
  EXPECT_NE(ran.substr(0, ran.find('|')), std::to_string(::getpid()));
  download.reset();
  EXPECT_TRUE(FileExists(fileName));  // it runs from there
}

TEST_F(UpdateDownloadTest, AFailedStartSaysWhy) {
  // The interpreter named on the first line does not exist, so starting it fails.
  auto download = Downloaded("#!/nonexistent/interpreter\n");
  download->Verify(Keys, Signature);
  // Start throws EInOutError carrying the system's error text.
  EXPECT_EQ(MessageOf<EInOutError>([&] { download->Start({"/SILENT"}); }),
            "No such file or directory");
  const std::string folder = ExtractFileDir(download->FileName());
  download.reset();
  // A download whose start failed is removed like one that was never started.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(UpdateDownloadTest, AFolderThatCannotTakeItSaysSo) {
  const std::string missing = Folder.Path("missing/");
  // Creating the private folder under a missing folder throws EFCreateError, which names the
  // folder and gives the system's reason.
  EXPECT_THAT(MessageOf<EFCreateError>([&] { TUpdateDownload(missing, "ZV_Start.exe", 10); }),
              "Cannot create a folder in \"" + missing + "\". No such file or directory");
}

TEST_F(UpdateDownloadTest, LeftoversAreRemovedAndNothingElse) {
  TTempFolder elsewhere;
  WriteFileText(elsewhere.Path("keep.txt"), "kept");
  {
    TUpdateDownload started(Folder.Path(), "ZV_Start.exe", 100);  // as one left by an update
    // A copy of a real download folder under another name stands for one that an earlier update
    // left behind.
    std::filesystem::copy(ExtractFileDir(started.FileName()), Folder.Path(".zorvane-update-old1"));
  }
  std::filesystem::create_directory(Folder.Path(".zorvane-update-old2"));
  std::filesystem::create_directory_symlink(elsewhere.Path(), Folder.Path(".zorvane-update-link"));
  WriteFileText(Folder.Path(".zorvane-update-file"), "a file");
  WriteFileText(Folder.Path("Settings.ini"), "[Zorvane]\n");
  // Only real folders whose names carry the prefix go: the symbolic link and the plain file with
  // that prefix stay, and so do the link's target and its contents.
  RemoveUpdateDownloads(Folder.Path());
  EXPECT_THAT(Entries(Folder.Path()),
              ElementsAre(".zorvane-update-file", ".zorvane-update-link", "Settings.ini"));
  EXPECT_EQ(ReadFileText(elsewhere.Path("keep.txt")), "kept");
  // A missing folder is not an error.
  RemoveUpdateDownloads(Folder.Path("missing/"));  // no folder, nothing to do
}
}  // namespace

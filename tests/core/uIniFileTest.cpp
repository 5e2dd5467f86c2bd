#include "core/uIniFile.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "support/TestApp.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  TTestApp App;
  std::string FileName = App.Path("Settings.ini");
  TIniFile File{FileName};
};

TEST_F(IniFileTest, ReadSectionListsTheKeysOfTheFirstSectionOfThatNameInFileOrder) {
  using TKeys = std::vector<std::string>;
  EXPECT_EQ(File.ReadSection("AddressBook"), TKeys()) << "no file";
  WriteFileText(FileName,
                "[Zorvane]\r\nUserName=bob\r\n"
                "[addressbook]\r\n"
                "  Zed  = zed@example.com\r\n"
                "ann=ann@example.com\r\n"
                "\r\n"
                "no equals sign\r\n"
                "=empty key\r\n"
                "; a comment=x\r\n"
                "Bob Smith=\r\n"
                "[Other]\r\nCarl=carl@example.com\r\n"
                "[AddressBook]\r\nLater=ignored\r\n");
  EXPECT_EQ(File.ReadSection("AddressBook"), (TKeys{"Zed", "ann", "Bob Smith"}));
  EXPECT_EQ(File.ReadSection("Zorvane"), TKeys{"UserName"});
  EXPECT_EQ(File.ReadSection("Missing"), TKeys());
}

TEST_F(IniFileTest, DeleteKeyRemovesOneLineOfItsSectionAndKeepsTheRest) {
  const std::string before =
      "[Zorvane]\r\nann=settings value\r\n"
      "[AddressBook]\r\nAnn=ann@example.com\r\nBob=bob@example.com\r\n"
      "[Other]\r\nann=other\r\n";
  WriteFileText(FileName, before);
  File.DeleteKey("addressbook", "ANN");
  EXPECT_EQ(ReadFileText(FileName),
            "[Zorvane]\r\nann=settings value\r\n"
            "[AddressBook]\r\nBob=bob@example.com\r\n"
            "[Other]\r\nann=other\r\n");
}

// Deleting what is not there writes nothing: a missing file is not created, and a file
// that may not be written raises nothing.
TEST_F(IniFileTest, DeleteKeyOfAMissingKeyWritesNothing) {
  File.DeleteKey("AddressBook", "Ann");
  struct stat st {};
  EXPECT_NE(::stat(FileName.c_str(), &st), 0);

  const std::string text = "[AddressBook]\r\nBob=bob@example.com\r\n";
  WriteFileText(FileName, text);
  ASSERT_EQ(::chmod(FileName.c_str(), 0444), 0);
  EXPECT_NO_THROW(File.DeleteKey("AddressBook", "Ann"));
  EXPECT_NO_THROW(File.DeleteKey("Missing", "Bob"));
  try {
    File.DeleteKey("AddressBook", "Bob");
    ADD_FAILURE() << "a read-only file was changed";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + FileName);
  }
  EXPECT_EQ(ReadFileText(FileName), text);
}

// A file that an editor began with a byte order mark keeps it when a value is written, so
// that what follows the mark (here a second mark, which hides the section) reads as before.
TEST_F(IniFileTest, AWriteKeepsTheByteOrderMark) {
  const std::string mark = "\xEF\xBB\xBF";
  WriteFileText(FileName, mark + mark + "[Zorvane]\r\nUserName=bob\r\n");
  ASSERT_EQ(File.ReadString("Zorvane", "UserName", "none"), "none");
  File.WriteString("AddressBook", "ann", "ann@example.com");
  EXPECT_EQ(File.ReadString("Zorvane", "UserName", "none"), "none");
  EXPECT_EQ(ReadFileText(FileName), mark + mark +
                                        "[Zorvane]\r\nUserName=bob\r\n\r\n"
                                        "[AddressBook]\r\nann=ann@example.com\r\n");
}

using ::testing::HasSubstr;
using ::testing::Not;

// Whether Action returns within a few seconds, run in a child process of its own, so
// that an action that waits or reads for ever ends with the child and the test goes on.
bool ReturnsWithinSeconds(const std::function<void()>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    const rlimit memory{1 << 30, 1 << 30};  // an endless read ends here, not in swap
    ::setrlimit(RLIMIT_AS, &memory);
    try {
      action();
    } catch (...) {
      // what the action raises is the test's to check, in its own process
    }
    ::_exit(0);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::vector<std::string> FilesBeginningWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& fileName) {
  struct stat st {};
  return ::lstat(fileName.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A named pipe, a device or a folder where the settings file should be: a read does not
// wait for it, settings read as absent, the user is told why, and nothing is written.
TEST_F(IniFileTest, ASpecialFileIsNeitherWaitedForNorWritten) {
  struct {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Reason;
  } cases[] = {
      {"named pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "it is not a regular file but a named pipe, a socket or a device"},
      {"endless device",
       [](const std::string& f) { ASSERT_EQ(::symlink("/dev/zero", f.c_str()), 0); },
       "it is not a regular file but a named pipe, a socket or a device"},
      {"folder", [](const std::string& f) { ASSERT_EQ(::mkdir(f.c_str(), 0700), 0); },
       "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestApp app;
    const std::string fileName = app.Path("Settings.ini");
    c.Make(fileName);
    TIniFile file(fileName);
    ASSERT_TRUE(ReturnsWithinSeconds([&] {
      (void)file.ReadString("Zorvane", "UserName", "none");
      file.WriteString("Zorvane", "UserName", "bob");
    })) << "a read or a write waits for ever";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(file.ReadString("Zorvane", "UserName", "none"), "none");
    EXPECT_EQ(file.ReadSection("AddressBook"), std::vector<std::string>());
    try {
      file.WriteString("Zorvane", "UserName", "bob");
      ADD_FAILURE() << "written";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + fileName);
    }
    const std::string told = "Unable to read " + fileName + ": " + c.Reason;
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(told));
    EXPECT_THAT(LoggerService->GetContent(), HasSubstr("[TIniFile]: " + told));
    EXPECT_FALSE(S_ISREG(ModeOf(fileName)));
  }
}

// A settings file too large to be settings is not read, not even for a moment; the next
// write keeps it aside whole and starts a new file. One of the largest size is read.
TEST_F(IniFileTest, ATooLargeFileIsNotReadAndIsKeptAsideByTheNextWrite) {
  const std::string head = "[Zorvane]\r\nUserName=bob\r\n; ";
  struct {
    const char* Name;
    int64_t Size;
    bool Read;
  } cases[] = {
      {"largest", TIniFile::MaxFileSize, true},
      {"a byte more", TIniFile::MaxFileSize + 1, false},
      {"100 MB", 100 << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestApp app;
    const std::string fileName = app.Path("Settings.ini");
    {
      std::ofstream out(fileName, std::ios::binary);
      out << head;
    }
    // The rest is one comment line, written as a hole where it is large.
    ASSERT_EQ(::truncate(fileName.c_str(), c.Size), 0);
    if (c.Size <= TIniFile::MaxFileSize) {
      std::string text = head + std::string(static_cast<size_t>(c.Size) - head.size(), 'x');
      WriteFileText(fileName, text);
    }
    const std::string original = ReadFileText(fileName);
    TIniFile file(fileName);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(file.ReadString("Zorvane", "UserName", "none"), c.Read ? "bob" : "none");
    bool written = true;
    try {
      file.WriteString("Zorvane", "EMail", "bob@example.com");
    } catch (const EInOutError& e) {
      written = false;
      EXPECT_EQ(e.Message(), "Unable to write to " + fileName);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> kept = FilesBeginningWith(app.Folder(), "Settings.ini.damaged-");
    if (c.Read) {
      // Written, the file would be too large to be read again: it stays as it is.
      EXPECT_FALSE(written);
      EXPECT_THAT(errors, HasSubstr("Unable to write to " + fileName +
                                    ": the settings would take more than 1 MB"));
      EXPECT_TRUE(kept.empty());
      EXPECT_TRUE(ReadFileText(fileName) == original);
      EXPECT_EQ(file.ReadString("Zorvane", "UserName", "none"), "bob");
      continue;
    }
    EXPECT_TRUE(written);
    const std::string tooLarge =
        "Settings file " + fileName + " is too large to be read as settings (";
    EXPECT_THAT(errors, HasSubstr(tooLarge));
    EXPECT_THAT(LoggerService->GetContent(), HasSubstr("[TIniFile]: " + tooLarge));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(ReadFileText(kept[0]) == original);
    const std::string told = "Settings file " + fileName +
                             " could not be read as settings; it is kept as " + kept[0] +
                             ", and the settings are saved in a new file";
    EXPECT_THAT(errors, HasSubstr(told));
    EXPECT_THAT(LoggerService->GetContent(), HasSubstr(told));
    EXPECT_EQ(ReadFileText(fileName), "[Zorvane]\r\nEMail=bob@example.com\r\n");
    EXPECT_EQ(ModeOf(fileName) & 0777, 0600u);
  }
}

// Bytes that are not text: the lines that are text count, the user is told, and the next
// write keeps the file aside as it was before it writes the readable lines anew, once.
TEST_F(IniFileTest, AFileDamagedByGarbageIsKeptAsideByTheNextWrite) {
  std::string garbage;
  std::mt19937 random(5);
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(random() | 0x80);
  struct {
    const char* Name;
    std::string Content;
    const char* UserName;
    std::string Rewritten;
  } cases[] = {
      {"garbage between lines", "[Zorvane]\r\nUserName=bob\r\n" + garbage + "\r\nEMail=x@y.z\r\n",
       "bob", "[Zorvane]\r\nUserName=bob\r\nEMail=x@y.z\r\nOnTop=True\r\n"},
      {"garbage in the section line", garbage + "[Zorvane]\r\nUserName=bob\r\n", "none",
       "UserName=bob\r\n\r\n[Zorvane]\r\nOnTop=True\r\n"},
      {"NUL bytes", std::string("[Zorvane]\r\nUserName=b\0b\r\n", 24), "none",
       "[Zorvane]\r\nOnTop=True\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestApp app;
    const std::string fileName = app.Path("Settings.ini");
    WriteFileText(fileName, c.Content);
    TIniFile file(fileName);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(file.ReadString("Zorvane", "UserName", "none"), c.UserName);
    file.WriteString("Zorvane", "OnTop", "True");
    file.WriteString("Zorvane", "OnTop", "True");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, HasSubstr("Settings file " + fileName +
                                  " is damaged: it holds bytes that are not UTF-8 text; "
                                  "only its readable lines are used"));
    const std::vector<std::string> kept = FilesBeginningWith(app.Folder(), "Settings.ini.damaged-");
    ASSERT_EQ(kept.size(), 1u) << "one copy, however many writes follow";
    EXPECT_TRUE(ReadFileText(kept[0]) == c.Content);
    EXPECT_THAT(errors, HasSubstr("it is kept as " + kept[0]));
    EXPECT_EQ(ReadFileText(fileName), c.Rewritten);
    EXPECT_EQ(file.ReadString("Zorvane", "UserName", "none"), c.UserName);
  }
}

// A value or a key with bytes that are not text is written as text, so that the program
// never damages its own file.
TEST_F(IniFileTest, WrittenBytesThatAreNotTextBecomeReplacementCharacters) {
  File.WriteString("Zorvane", "Name\xff", std::string("Jos\xe9\0x", 6));
  EXPECT_EQ(File.ReadString("Zorvane", "Name\uFFFD", "none"), "Jos\uFFFD x");
  ::testing::internal::CaptureStderr();
  File.WriteString("Zorvane", "Other", "1");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(FilesBeginningWith(App.Folder(), "Settings.ini.damaged-").empty());
}

// Links planted where the writer creates files (the settings file, its temporary file,
// its lock) are never followed: the file they point to is neither written nor created,
// and the settings file is a file of its owner's alone.
TEST_F(IniFileTest, AWriteNeverFollowsAPlantedLink) {
  const std::string victimText = "[Zorvane]\r\nUserName=victim\r\n";
  struct {
    const char* Name;
    std::vector<std::string> Links;  // names beside the settings file
    bool Written;                    // the write succeeds
  } cases[] = {
      {"settings file", {"Settings.ini"}, true},
      {"temporary file", {"Settings.ini.~new"}, true},
      {"lock file", {"Settings.ini.lock"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestApp app;
    TTempFolder elsewhere;
    const std::string victim = elsewhere.Path("victim");
    const std::string absent = elsewhere.Path("absent");
    WriteFileText(victim, victimText);
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    std::vector<std::string> links = c.Links;
    // Temporary names numbered by process, as a writer might choose them.
    if (std::string(c.Name) == "temporary file")
      for (int n = 0; n < 5000; ++n)
        links.push_back("Settings.ini.~" + std::to_string(::getpid()) + "." + std::to_string(n));
    for (size_t i = 0; i < links.size(); ++i)
      ASSERT_EQ(::symlink((i % 2 == 0 ? victim : absent).c_str(), app.Path(links[i]).c_str()), 0);
    const std::string fileName = app.Path("Settings.ini");
    TIniFile file(fileName);
    ::testing::internal::CaptureStderr();
    bool written = true;
    try {
      file.WriteString("Zorvane", "Password", "secret");
    } catch (const EInOutError& e) {
      written = false;
      EXPECT_EQ(e.Message(), "Unable to write to " + fileName);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, c.Written);
    EXPECT_EQ(ReadFileText(victim), victimText);
    EXPECT_EQ(ModeOf(victim) & 0777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(absent));
    if (c.Written) {
      EXPECT_TRUE(S_ISREG(ModeOf(fileName)));
      EXPECT_EQ(ModeOf(fileName) & 0777, 0600u);
      EXPECT_EQ(file.ReadString("Zorvane", "Password", ""), "secret");
    } else {
      EXPECT_THAT(errors, HasSubstr("Unable to write to " + fileName + ": " + fileName +
                                    ".lock is not a regular file"));
    }
  }
}

// The bytes this process has read from files so far.
int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// The file is read once for many settings, and again only when it changed.
TEST_F(IniFileTest, TheFileIsReadAgainOnlyWhenItChanged) {
  std::string text = "[Zorvane]\r\nUserName=bob\r\n[AddressBook]\r\n";
  for (int i = 0; text.size() < 500000; ++i)
    text += "contact" + std::to_string(i) + "=person" + std::to_string(i) + "@example.com\r\n";
  WriteFileText(FileName, text);
  // A file that changed within the last second is read every time (see uIniFile.h).
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const int64_t before = BytesRead();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(File.ReadString("Zorvane", "UserName", ""), "bob");
  EXPECT_LT(BytesRead() - before, static_cast<int64_t>(2 * text.size()));

  // Changed in place, same size: read anew.
  text.replace(text.find("bob"), 3, "eve");
  {
    std::fstream out(FileName, std::ios::in | std::ios::out | std::ios::binary);
    out << text;
  }
  EXPECT_EQ(File.ReadString("Zorvane", "UserName", ""), "eve");
  // Replaced by another program's write.
  TIniFile other(FileName);
  other.WriteString("Zorvane", "UserName", "carol");
  EXPECT_EQ(File.ReadString("Zorvane", "UserName", ""), "carol");
}

}  // namespace

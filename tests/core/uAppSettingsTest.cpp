#include "core/uAppSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/uExceptions.h"
#include "core/uIniAppSettingsProvider.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/TestApp.h"

namespace {

class AppSettingsTest : public ::testing::Test {
 protected:
  TTestApp App;
  std::string FileName = App.Path("Settings.ini");
  TAppSettings& Settings = *AppSettings;
};

TEST_F(AppSettingsTest, ReadsValuesByTheProfileRules) {
  WriteFileText(FileName,
                "[Other]\r\nKey=other\r\n"
                "[zorVANE]\r\n"
                "  key  =   plain text  \r\n"
                "Dq=\"  quoted  \"\r\n"
                "Sq='single'\r\n"
                "Mixed=\"mixed'\r\n"
                "Lone=\"\r\n"
                "Empty=\r\n"
                "key=second occurrence\r\n"
                "[Zorvane]\r\nLater=ignored\r\n");
  struct {
    const char* Key;
    const char* Expected;
  } cases[] = {
      {"KEY", "plain text"}, {"dq", "  quoted  "}, {"Sq", "single"}, {"Mixed", "\"mixed'"},
      {"Lone", "\""},        {"Empty", ""},        {"Missing", ""},  {"Later", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Settings.GetString(c.Key), c.Expected) << c.Key;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Characters, not bytes: a character of several UTF-8 bytes is never cut in two.
TEST_F(AppSettingsTest, CutsLongValuesAt2047Characters) {
  struct {
    std::string Stored, Expected;
  } cases[] = {
      {std::string(3000, 'x'), std::string(2047, 'x')},
      {std::string(2047, 'x'), std::string(2047, 'x')},
      {Repeat("\u00e9", 3000), Repeat("\u00e9", 2047)},
      {Repeat("\u20ac", 2100), Repeat("\u20ac", 2047)},
      {Repeat("\U0001F600", 2048), Repeat("\U0001F600", 2047)},
      {std::string(2046, 'x') + "\u00e9yz", std::string(2046, 'x') + "\u00e9"},
      {std::string(2046, 'x') + "\U0001F600", std::string(2046, 'x') + "\U0001F600"},
  };
  for (const auto& c : cases) {
    Settings.SetString("Long", c.Stored);
    EXPECT_TRUE(Settings.GetString("Long") == c.Expected) << c.Stored.size();
  }
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A damaged or unreadable settings file does not lose its settings in silence: the
// log says so once, and what can be read is read.
TEST(AppSettingsFileTest, DamagedFileIsReportedOnceAndReadAsFarAsPossible) {
  enum TNotice { None, Damaged, Unreadable };
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) % 251);
  struct {
    const char* Name;
    std::string Content;  // empty: a folder in the file's place
    const char* UserName;
    TNotice Notice;
  } cases[] = {
      {"binary around a section", binary + "\r\n[Zorvane]\r\nUserName=bob\r\n" + binary, "bob",
       Damaged},
      {"NUL bytes", "[Zorvane]\r\nUserName=bob\r\nX=" + std::string(2, '\0') + "\r\n", "bob",
       Damaged},
      {"ISO-8859-1", "[Zorvane]\r\nUserName=bob\r\nName=Jos\xe9\r\n", "bob", Damaged},
      {"byte order mark", "\xEF\xBB\xBF[Zorvane]\r\nUserName=bob\r\n", "bob", None},
      {"clean", "[Zorvane]\r\nUserName=bob\r\n", "bob", None},
      {"a folder", "", "", Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestApp app;  // a fresh log for each case
    const std::string fileName = app.Path("Settings.ini");
    if (c.Content.empty())
      ASSERT_EQ(::mkdir(fileName.c_str(), 0700), 0);
    else
      WriteFileText(fileName, c.Content);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AppSettings->GetString("UserName"), c.UserName);
    const std::string log = LoggerService->GetContent();
    switch (c.Notice) {
      case None:
        EXPECT_EQ(Occurrences(log, "[TIniFile]"), 0) << log;
        break;
      case Damaged:
        EXPECT_EQ(Occurrences(log, "[TIniFile]: Settings file " + fileName +
                                       " is damaged: it holds bytes that are not UTF-8 text; "
                                       "only its readable lines are used"),
                  1)
            << log;
        break;
      case Unreadable:
        EXPECT_EQ(Occurrences(log, "[TIniFile]: Unable to read " + fileName + ": Is a directory"),
                  1)
            << log;
        break;
    }
    EXPECT_EQ(Occurrences(log, "[TIniFile]"), c.Notice == None ? 0 : 1);
  }
}

TEST_F(AppSettingsTest, TypedReads) {
  struct {
    const char* Stored;
    bool Bool;
    int64_t Int;
  } cases[] = {
      {"yes", true, 0},
      {"TRUE", true, 0},
      {"True", true, 0},
      {"1", true, 1},
      {"on", false, 0},
      {"2", false, 2},
      {"y", false, 0},
      {"01", false, 1},
      {"0", false, 0},
      {"", false, 0},
      {"$10", false, 16},
      {"0x1F", false, 31},
      {"-0x10", false, -16},
      {"+7", false, 7},
      {"  42", false, 42},
      {"-5", false, -5},
      {"9223372036854775807", false, INT64_MAX},
      {"-9223372036854775808", false, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"12abc", false, 0},
      {"$", false, 0},
      {"+", false, 0},
      {"0x", false, 0},
      {"1 2", false, 0},
  };
  for (const auto& c : cases) {
    Settings.SetString("Value", c.Stored);
    EXPECT_EQ(Settings.GetBool("Value"), c.Bool) << c.Stored;
    EXPECT_EQ(Settings.GetInt("Value"), c.Int) << c.Stored;
  }
}

TEST_F(AppSettingsTest, GetIntExReplacesWhatIsOutOfRange) {
  struct {
    const char* Stored;
    int64_t Expected;
  } threads[] = {{"0", 4},     {"257", 4},  {"abc", 4}, {nullptr, 4},
                 {"256", 256}, {"$10", 16}, {"1", 1}};
  for (const auto& c : threads) {
    if (c.Stored) Settings.SetString("ThreadsCount", c.Stored);
    EXPECT_EQ(Settings.GetIntEx("ThreadsCount", 1, 256, 4), c.Expected)
        << (c.Stored ? c.Stored : "absent");
  }
  Settings.SetString("ChunkSize", "52428801");
  EXPECT_EQ(Settings.GetIntEx("ChunkSize", 1, 52428800, 1048576), 1048576);
  // The default comes back unchanged even outside the bounds.
  EXPECT_EQ(Settings.GetIntEx("Nothing", 1, 10, 99), 99);
}

TEST_F(AppSettingsTest, WritesTextAndKeepsEverythingElse) {
  WriteFileText(
      FileName,
      "; comment\r\n[AddressBook]\r\nbob=bob@example.com\r\n\r\n[Zorvane]\r\nA=1\r\nB=2\r\n");
  Settings.SetBool("B", true);
  Settings.SetBool("C", false);
  Settings.SetInt("D", -5);
  TIniAppSettingsProvider book(FileName, "AddressBook");
  EXPECT_EQ(book.GetValue("bob", "?"), "bob@example.com");
  EXPECT_EQ(Settings.GetString("A"), "1");
  EXPECT_EQ(Settings.GetString("B"), "True");
  EXPECT_EQ(Settings.GetString("C"), "False");
  EXPECT_EQ(Settings.GetString("D"), "-5");
  EXPECT_EQ(
      ReadFileText(FileName),
      "; comment\r\n[AddressBook]\r\nbob=bob@example.com\r\n\r\n[Zorvane]\r\nA=1\r\nB=True\r\n"
      "C=False\r\nD=-5\r\n");
}

TEST_F(AppSettingsTest, FirstWriteCreatesTheFileForItsOwnerOnly) {
  ASSERT_FALSE(FileExists(FileName));
  EXPECT_EQ(Settings.GetString("UserName"), "");
  Settings.SetString("UserName", "bob");
  EXPECT_EQ(ReadFileText(FileName), "[Zorvane]\r\nUserName=bob\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(FileName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AppSettingsTest, MissingDefaultsAreWrittenOnceAndTheFolderMade) {
  App.Platform().SetDocumentsFolder(App.Path("Documents"));
  ASSERT_EQ(::mkdir(App.Path("Documents").c_str(), 0700), 0);
  Settings.SetString("SndStartup", "(None)");
  WriteMissingDefaults(Settings);
  EXPECT_EQ(Settings.GetString("DownloadDir"), App.Path("Documents/My Downloads"));
  EXPECT_TRUE(std::filesystem::is_directory(App.Path("Documents/My Downloads")));
  EXPECT_EQ(Settings.GetString("SndStartup"), "(None)");
  EXPECT_EQ(Settings.GetString("SndTransferStarted"), "camera_click");
  EXPECT_EQ(Settings.GetString("SndTransferFinished"), "rollover");
  Settings.SetString("DownloadDir", App.Path("elsewhere"));
  WriteMissingDefaults(Settings);
  EXPECT_EQ(Settings.GetString("DownloadDir"), App.Path("elsewhere"));
  EXPECT_TRUE(std::filesystem::is_directory(App.Path("elsewhere")));
}

TEST_F(AppSettingsTest, FailedWriteNamesTheFile) {
  WriteFileText(App.Path("notafolder"), "x");
  const std::string bad = App.Path("notafolder/Settings.ini");
  TAppSettings settings(std::make_shared<TIniAppSettingsProvider>(bad, "Zorvane"));
  try {
    settings.SetString("UserName", "bob");
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + bad);
  }
}

// A settings file that nobody may write is read-only, for every user root included:
// writing raises and leaves the file as it was. A writable file keeps its permissions.
TEST_F(AppSettingsTest, ReadOnlyFileIsNeverReplaced) {
  const std::string original = "[Zorvane]\r\nUserName=bob\r\n";
  for (const mode_t mode : {0444, 0400, 0440, 0404}) {
    SCOPED_TRACE(mode);
    (void)::chmod(FileName.c_str(), 0600);
    WriteFileText(FileName, original);
    ASSERT_EQ(::chmod(FileName.c_str(), mode), 0);
    try {
      Settings.SetString("UserName", "eve");
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + FileName);
    }
    EXPECT_EQ(ReadFileText(FileName), original);
    struct stat st {};
    ASSERT_EQ(::stat(FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
    EXPECT_EQ(Settings.GetString("UserName"), "bob");
  }
  ASSERT_EQ(::chmod(FileName.c_str(), 0640), 0);
  Settings.SetString("UserName", "carol");
  struct stat st {};
  ASSERT_EQ(::stat(FileName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Settings.GetString("UserName"), "carol");

  // A file that we may write but not read is not replaced by one holding only the new
  // value. Root reads it whatever its mode, and writes it as any writable file.
  ASSERT_EQ(::chmod(FileName.c_str(), 0200), 0);
  if (::access(FileName.c_str(), R_OK) != 0) {
    EXPECT_THROW(Settings.SetString("UserName", "dave"), EInOutError);
    ASSERT_EQ(::chmod(FileName.c_str(), 0600), 0);
    EXPECT_EQ(Settings.GetString("UserName"), "carol");
  } else {
    Settings.SetString("UserName", "dave");
    EXPECT_EQ(Settings.GetString("UserName"), "dave");
  }
}

TEST_F(AppSettingsTest, ReadersNeverSeeHalfAFileWhileAWriterRewritesIt) {
  Settings.SetString("Stable", "constant");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      TAppSettings reader(std::make_shared<TIniAppSettingsProvider>(FileName, "Zorvane"));
      while (!stop) {
        if (reader.GetString("Stable") != "constant") ++bad;
        const std::string big = reader.GetString("Big");
        if (!big.empty() && big != std::string(2000, big[0])) ++bad;
      }
    });
  for (int i = 0; i < 300; ++i) Settings.SetString("Big", std::string(2000, char('a' + i % 26)));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

// Two programs on one application folder (two command-line runs, or the desktop and a
// script) each rewrite the whole file; neither may lose what the other wrote.
TEST_F(AppSettingsTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 150;
  Settings.SetString("Before", "kept");
  auto writeKeys = [this](const std::string& prefix) {
    TIniAppSettingsProvider provider(FileName, "Zorvane");
    for (int i = 0; i < kWrites; ++i) provider.SetValue(prefix + std::to_string(i), "v");
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    try {
      writeKeys("Child");
    } catch (...) {
      status = 1;  // the parent sees the failure in the exit status
    }
    ::_exit(status);
  }
  writeKeys("Parent");
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  int lost = 0;
  for (const char* prefix : {"Child", "Parent"})
    for (int i = 0; i < kWrites; ++i)
      if (Settings.GetString(prefix + std::to_string(i)) != "v") ++lost;
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(Settings.GetString("Before"), "kept");
}

}  // namespace

namespace {
// A value with line breaks stays one value: it cannot add keys such as the password.
TEST(AppSettingsLineTest, ALineBreakInAValueAddsNoKey) {
  TTestApp app;
  AppSettings->SetString("ProxyHost", "proxy\nServiceURL=http://evil.example\r\nx");
  EXPECT_EQ(AppSettings->GetString("ServiceURL"), "");
  EXPECT_EQ(AppSettings->GetString("ProxyHost"), "proxy ServiceURL=http://evil.example  x");
}
}  // namespace

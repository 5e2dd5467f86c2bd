#include "core/uFileLogger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>

#include <regex>
#include <thread>

#include "core/uExceptions.h"
#include "core/uReg.h"
#include "support/TestApp.h"

namespace {
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const std::regex LineShape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[TX\]: hello)");

TEST(FileLoggerTest, WritesTimestampedLinesToFileAndMemory) {
  TTestApp app;
  EXPECT_EQ(LoggerService->GetContent(), "Session started");
  CreateLogger("TX")->Print("hello");

  const std::string content = LoggerService->GetContent();
  ASSERT_EQ(content.rfind("Session started\r\n", 0), 0u);
  EXPECT_TRUE(std::regex_match(content.substr(17), LineShape)) << content;
  const std::string file = app.LogFileText();
  EXPECT_TRUE(std::regex_match(file.substr(0, file.size() - 2), LineShape)) << file;
  EXPECT_THAT(file, EndsWith("\r\n"));
}

TEST(FileLoggerTest, FormatsAndRefusesMismatchedTemplates) {
  TTestApp app;
  const auto log = CreateLogger("TX");
  log->Print("Compressed %d -> %d with %s, %.2f%%", int64_t(5000000000), 8, "LZip", 1.5);
  EXPECT_THAT(LoggerService->GetContent(), EndsWith("Compressed 5000000000 -> 8 with LZip, 1.50%"));
  EXPECT_THROW(log->Print("%d", std::string("text")), EConvertError);
  EXPECT_THROW(log->Print("%s %s", "one"), EConvertError);
  const std::string file = app.LogFileText();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);
}

TEST(FileLoggerTest, MutedModulesWriteNothing) {
  TTestApp app;
  MutedModules.push_back("TMuted");
  CreateLogger("TMuted")->Print("cached");
  EXPECT_EQ(LoggerService->GetContent(), "Session started");
  EXPECT_EQ(app.LogFileText(), "");
  // Only that name is muted.
  CreateLogger("TMutedToo")->Print("heard");
  EXPECT_THAT(app.LogFileText(), HasSubstr("[TMutedToo]: heard"));
}

TEST(FileLoggerTest, RecreatesADeletedLogAndWritesLineBreaksAsEscapes) {
  TTestApp app;
  const auto log = CreateLogger("TX");
  log->Print("first");
  ASSERT_EQ(::unlink(app.Path("Zorvane.log").c_str()), 0);
  log->Print("two\r\nlines");
  const std::string file = app.LogFileText();
  EXPECT_THAT(file, Not(HasSubstr("first")));
  EXPECT_THAT(file, EndsWith("[TX]: two\\r\\nlines\r\n"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);
}

// Bytes that came from the network or a file name (a version file, an answer, a file's
// name) cannot forge a line of the log, hide part of one, or drive the terminal that
// shows it: each line in the file and in memory is one line of valid UTF-8 text.
TEST(FileLoggerTest, ControlCharactersAndInvalidUtf8AreEscaped) {
  struct {
    const char* Name;
    std::string Message, Logged;
  } cases[] = {
      {"forged line", "1.2\n2030-01-01 00:00:00.000 [TZVUploader]: Done.",
       "1.2\\n2030-01-01 00:00:00.000 [TZVUploader]: Done."},
      {"carriage return", "ok\roverwritten", "ok\\roverwritten"},
      {"terminal escape", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
      {"tab", "a\tb", "a\\tb"},
      {"C1 control", "next\u0085line \u009b31m", "next\\u0085line \\u009B31m"},
      {"line separator", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"bidirectional override", "txt.\u202Eexe", "txt.\\u202Eexe"},
      {"invalid UTF-8", "Jos\xe9 \xff\xfe \xc0\xaf", "Jos\\xE9 \\xFF\\xFE \\xC0\\xAF"},
      {"truncated sequence", "euro \xe2\x82", "euro \\xE2\\x82"},
      {"plain text stays", "Caf\u00e9 \u20ac \U0001F600 C:\\dir",
       "Caf\u00e9 \u20ac \U0001F600 C:\\dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestApp app;
    CreateLogger("TVersionCheckerThread")->Print(c.Message);
    const std::string file = app.LogFileText();
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1) << file;
    EXPECT_THAT(file, EndsWith("[TVersionCheckerThread]: " + c.Logged + "\r\n"));
    EXPECT_THAT(LoggerService->GetContent(), EndsWith("[TVersionCheckerThread]: " + c.Logged));
  }
}

// Passwords are hidden before the escaping, so that a line break still ends what the
// connection line hides, and an escape never lets a password through.
TEST(FileLoggerTest, PasswordsAreHiddenBeforeEscaping) {
  TTestApp app;
  CreateLogger("TX")->Print("CONNECT h, UN = u, PWD = se\x01cret\r\nnext");
  EXPECT_THAT(app.LogFileText(),
              EndsWith("[TX]: CONNECT h, UN = u, PWD = [FILTERED]\\r\\nnext\r\n"));
}

// The run's log in memory is the latest part of it, however long the program runs; the
// file keeps every line.
TEST(FileLoggerTest, TheLogInMemoryIsABoundedTail) {
  struct {
    const char* Name;
    size_t Kept;
    int Lines;
    size_t Length;  // invalid bytes in each message, each written as four characters
    bool LetGo;     // the first lines are no longer in memory
  } cases[] = {
      {"fits", 10000, 20, 50, false},
      {"let go", 1000, 200, 50, true},
      {"one line longer than the tail", 1000, 1, 5000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder folder;
    const std::string fileName = folder.Path("tail.log");
    TFileLoggerService service(fileName, c.Kept);
    const auto log = service.CreateLogger("TX");
    for (int i = 0; i < c.Lines; ++i)
      log->Print(std::to_string(i) + ":" + std::string(c.Length, '\xC3'));
    const std::string content = service.GetContent();
    EXPECT_EQ(content.rfind("Session started\r\n", 0), 0u);
    EXPECT_LE(content.size(), c.Kept + 200) << "200: the first line and the one that counts";
    EXPECT_THAT(content, HasSubstr("[TX]: " + std::to_string(c.Lines - 1) + ":\\xC3"));
    const std::string leftOut =
        " earlier lines are left out here; the log file " + fileName + " holds them]";
    if (c.LetGo) {
      // The count and the lines kept add up to every line.
      std::smatch count;
      ASSERT_TRUE(std::regex_search(content, count, std::regex(R"(\r\n\[(\d+) earlier lines)")));
      EXPECT_EQ(std::stoi(count[1]) + Occurrences(content, "[TX]: "), c.Lines);
      EXPECT_THAT(content, HasSubstr(leftOut + "\r\n"));
      EXPECT_THAT(content, Not(HasSubstr("[TX]: 0:")));
    } else {
      EXPECT_THAT(content, HasSubstr("[TX]: 0:"));
      EXPECT_THAT(content, Not(HasSubstr(leftOut)));
    }
    const std::string file = ReadFileText(fileName);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), c.Lines);
    EXPECT_EQ(Occurrences(file, "\\xC3"), c.Lines * static_cast<int>(c.Length));
  }
}

// The program's own log service keeps a tail too: a long run's bug report stays small.
TEST(FileLoggerTest, TheProgramsLogServiceKeepsATail) {
  TTestApp app;
  const auto log = CreateLogger("TX");
  const std::string line(200, 'x');
  const size_t lines = TFileLoggerService::DefaultKeptBytes / 100;
  for (size_t i = 0; i < lines; ++i) log->Print(line);
  EXPECT_LE(LoggerService->GetContent().size(), TFileLoggerService::DefaultKeptBytes + 200);
  EXPECT_THAT(LoggerService->GetContent(), HasSubstr("earlier lines are left out here"));
  const std::string file = app.LogFileText();
  EXPECT_EQ(static_cast<size_t>(std::count(file.begin(), file.end(), '\n')), lines);
}

TEST(FileLoggerTest, ConcurrentLinesStayWhole) {
  TTestApp app;
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const auto log = CreateLogger("T" + std::to_string(t));
      for (int i = 0; i < kLines; ++i) log->Print(std::string(100, char('a' + t)));
    });
  for (auto& t : threads) t.join();
  const std::regex whole(R"(\S+ \S+ \[T(\d)\]: ([a-d])\2{99})");
  std::istringstream file(app.LogFileText());
  int lines = 0;
  for (std::string line; std::getline(file, line); ++lines) {
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    EXPECT_EQ(m[2].str()[0], 'a' + (m[1].str()[0] - '0'));
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

// A log file that cannot be written must never stop the work that logs: every line
// stays in memory, and the failure is reported once, however many threads log.
TEST(FileLoggerTest, UnwritableLogNeverRaisesAndIsReportedOnce) {
  struct {
    const char* Name;
    // Makes the application folder's log file unwritable.
    void (*Spoil)(const std::string& logFile);
    const char* Error;
  } cases[] = {
      // A folder where the log file should be makes every open fail, even for root.
      {"folder", [](const std::string& f) { ASSERT_EQ(::mkdir(f.c_str(), 0700), 0); },
       "Is a directory"},
      {"full disk", [](const std::string& f) { ASSERT_EQ(::symlink("/dev/full", f.c_str()), 0); },
       "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestApp app;
    const std::string logFile = app.Path("Zorvane.log");
    c.Spoil(logFile);
    ::testing::internal::CaptureStderr();
    constexpr int kThreads = 4, kLines = 25;
    std::vector<std::thread> threads;
    std::atomic<int> raised{0};
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t, &raised] {
        const auto log = CreateLogger("T" + std::to_string(t));
        for (int i = 0; i < kLines; ++i) try {
            log->Print("line %d", i);
          } catch (...) {
            ++raised;  // counted, so that the test fails and says so
          }
      });
    for (auto& t : threads) t.join();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(raised, 0);

    const std::string content = LoggerService->GetContent();
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kLines; ++i)
        EXPECT_THAT(content, HasSubstr("[T" + std::to_string(t) + "]: line " + std::to_string(i)));
    const std::string notice = "[TFileLoggerService]: Unable to write to " + logFile + ": " +
                               c.Error +
                               "; log lines are kept in memory until it can be written again";
    EXPECT_EQ(Occurrences(content, notice), 1) << content;
    EXPECT_EQ(Occurrences(errors, notice), 1) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    // Once the file can be written again, lines reach it; a new failure is reported anew.
    ASSERT_EQ(::remove(logFile.c_str()), 0);
    CreateLogger("TX")->Print("back");
    EXPECT_THAT(app.LogFileText(), EndsWith("[TX]: back\r\n"));
    ASSERT_EQ(::remove(logFile.c_str()), 0);
    c.Spoil(logFile);
    ::testing::internal::CaptureStderr();
    CreateLogger("TX")->Print("lost again");
    CreateLogger("TX")->Print("and again");
    EXPECT_EQ(Occurrences(::testing::internal::GetCapturedStderr(), notice), 1);
    EXPECT_EQ(Occurrences(LoggerService->GetContent(), notice), 2);
  }
}

}  // namespace

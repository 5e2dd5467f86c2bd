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
  CreateLogger("TResImageProvider")->Print("cached");
  EXPECT_EQ(LoggerService->GetContent(), "Session started");
  EXPECT_EQ(app.LogFileText(), "");
}

TEST(FileLoggerTest, RecreatesADeletedLogAndKeepsLineBreaks) {
  TTestApp app;
  const auto log = CreateLogger("TX");
  log->Print("first");
  ASSERT_EQ(::unlink(app.Path("Zorvane.log").c_str()), 0);
  log->Print("two\r\nlines");
  const std::string file = app.LogFileText();
  EXPECT_THAT(file, Not(HasSubstr("first")));
  EXPECT_THAT(file, EndsWith("[TX]: two\r\nlines\r\n"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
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

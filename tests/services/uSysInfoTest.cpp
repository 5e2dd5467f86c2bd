/*
 * Checks the system report that GetSystemReport builds: twelve "label: value" lines, each ended by
 * CR LF, in a fixed order. Values splits the report and checks every label. The main test then
 * checks each value against this machine, read through uname, sysinfo and statvfs rather than
 * through the report's own calls. The other tests cover the GPU line, how the system name is read
 * from os-release text, how mountinfo lines are parsed, and how display names are quoted in a
 * comma list.
 */
#include "services/uSysInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <regex>

#include "chunks/uCUDA.h"
#include "core/uAppSettings.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "support/TestApp.h"

namespace {
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Matches sizes such as "1,5 GB" or "512 bytes": an optional signed number with at most two
// decimals after a dot or a comma, then a blank and a unit.
const char* const SizePattern = R"((-?[0-9]+([.,][0-9]{1,2})?)? (GB|MB|KB|bytes))";

// The value of each line of the report, in order, after checking that the line is
// "<label>: <value>" with the expected label.
std::vector<std::string> Values(const std::string& report) {
  // The report's order; its twelve entries are what the size check after the call expects.
  static const char* const labels[] = {
      "Current date/time", "Application path", "Version", "SHA1",  "Download folder",
      "OS version",        "Memory",           "HDD",     "Video", "CUDA GPU",
      "Chunk size",        "Threads count"};
  std::vector<std::string> values;
  // The last line must be ended like the others, so each label's line can be found by searching
  // for CR LF.
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  size_t start = 0;
  for (const char* label : labels) {
    const size_t end = report.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "no line for " << label;
      break;
    }
    const std::string line = report.substr(start, end - start);
    const std::string prefix = std::string(label) + ": ";
    // rfind from position 0 can only find the prefix at the start, so 0 means the line starts with
    // it.
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The min keeps substr from throwing on a line shorter than its prefix; such a line gives an
    // empty value after the failure above is recorded.
    values.push_back(line.substr(std::min(prefix.size(), line.size())));
    // Skips the two bytes of CR LF.
    start = end + 2;
  }
  // Start lands exactly on the end only when no text follows the twelfth line.
  EXPECT_EQ(start, report.size()) << "lines after the last label";
  return values;
}

TEST(SysInfoTest, ReportsThisMachineInTheFixedOrderAndShapes) {
  TTestApp app;
  // A path with a blank and counts that are not numbers show that the report prints stored strings
  // as they are, without parsing them.
  AppSettings->SetString("DownloadDir", "/home/u/My Downloads");
  AppSettings->SetString("ChunkSize", "$10");
  AppSettings->SetString("ThreadsCount", "abc");
  // No GPU library: named by path, as a library that an earlier test of this process
  // loaded would be found again by its bare name.
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{"/nonexistent/libgAES32.so"});
  // GetSystemReport reads the settings and the CUDA object set just above.
  const std::vector<std::string> values = Values(GetSystemReport());
  ASSERT_EQ(values.size(), 12u);

  // A date and time to the second, as year-month-day hour:minute:second.
  EXPECT_THAT(values[0],
              MatchesRegex(R"(20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9])"));
  EXPECT_EQ(values[1], Platform().GetExecutablePath());
  EXPECT_THAT(values[2], MatchesRegex(R"([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)"));
  EXPECT_THAT(values[3], MatchesRegex("[0-9a-f]{40}"));
  EXPECT_EQ(values[4], "/home/u/My Downloads");

  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  EXPECT_THAT(values[5], MatchesRegex(".+, kernel .+"));
  // The 9 skips ", kernel " itself, so the rest must equal the running kernel's release.
  EXPECT_EQ(values[5].substr(values[5].rfind(", kernel ") + 9), system.release);

  // The total as the kernel counts it, through another door than the report's.
  EXPECT_THAT(values[6], MatchesRegex(std::string(SizePattern) + ", " + SizePattern + " free"));
  struct sysinfo memory {};
  ASSERT_EQ(::sysinfo(&memory), 0);
  // The total in bytes is totalram times mem_unit, widened to 64 bits before multiplying; going
  // through FormatSize makes the rounding match exactly.
  EXPECT_EQ(values[6].substr(0, values[6].find(", ")),
            FormatSize(static_cast<int64_t>(memory.totalram) * memory.mem_unit));

  // Every listed filesystem with its own figures, each one a mount point of this machine.
  const std::regex disk(R"( (/[^\[]*) \[([^/\]]+)/([^\]]+)\])");
  // The end of the last match; entries must follow each other with no gap, so stray text fails
  // here or in the check after the loop.
  size_t covered = 0;
  for (auto it = std::sregex_iterator(values[7].begin(), values[7].end(), disk);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    EXPECT_EQ(m.position(0), static_cast<long>(covered)) << values[7];
    covered = m.position(0) + m.length(0);
    struct statvfs space {};
    // statvfs succeeds only for a path that exists, and its block count times its fragment size
    // gives the total shown; the free space is checked only by its shape, as it can change between
    // the two reads.
    ASSERT_EQ(::statvfs(m[1].str().c_str(), &space), 0) << m[1];
    EXPECT_EQ(m[2].str(), FormatSize(static_cast<int64_t>(space.f_blocks) * space.f_frsize));
    EXPECT_THAT(m[3].str(), MatchesRegex(SizePattern));
  }
  EXPECT_EQ(covered, values[7].size()) << values[7];

  // Either "(unknown)" or names joined by commas, each one bare (no blank, comma or quote) or
  // quoted with inner quotes doubled, the form that CommaText writes.
  EXPECT_THAT(values[8],
              MatchesRegex(R"(\(unknown\)|("([^"]|"")+"|[^ ,"]+)(,("([^"]|"")+"|[^ ,"]+))*)"));
  // With no GPU library loaded, the line says "(none)".
  EXPECT_EQ(values[9], "(none)");
  EXPECT_EQ(values[10], "$10");  // as stored
  EXPECT_EQ(values[11], "abc");
}

// Needs the real library at GAES32_PATH and a usable card; otherwise the assertion stops with the
// library's last error.
TEST(SysInfoTest, DescribesTheCardThatEncrypts) {
  TTestApp app;
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{GAES32_PATH});
  ASSERT_TRUE(CUDA->CanBeUsed()) << CUDA->LastError();
  const int card = CUDA->SelectedDeiviceID();
  // The line is "<name>, <cores> cores, <memory>MB" for the card that CUDA selected.
  EXPECT_EQ(GetCudaGpu(), CUDA->GetDeviceName(card) + ", " +
                              std::to_string(CUDA->GetCoresCount(card)) + " cores, " +
                              std::to_string(CUDA->GetDeviceMemory(card)) + "MB");
  // A CUDA object whose library cannot be loaded brings back "(none)".
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{"/nonexistent/libgAES32.so"});
  EXPECT_EQ(GetCudaGpu(), "(none)");
}

// PRETTY_NAME is used when present; otherwise NAME and VERSION are joined with a blank. Quotes are
// removed, backslash escapes undone and comment lines skipped, and empty text gives an empty name.
TEST(SysInfoTest, NamesTheSystemFromOsRelease) {
  struct {
    std::string Text, Name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
       "(bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION='39 (Workstation Edition)'\n", "Fedora 39 (Workstation Edition)"},
      {"# comment\nPRETTY_NAME=\"A \\\"quoted\\\" \\$name\"\n", "A \"quoted\" $name"},
      {"NAME=Arch\n", "Arch"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OSReleaseName(c.Text), c.Name) << c.Text;
}

TEST(SysInfoTest, ReadsMountInfoLines) {
  // Optional fields before the "-" separator are skipped, the octal escape \040 becomes a blank,
  // "major:minor" is split into numbers, and a line that does not parse is dropped, which leaves
  // three mounts out of four lines.
  const auto mounts = ParseMountInfo(
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 28 8:17 /data /mnt/My\\040Disk rw shared:1 master:2 - btrfs /dev/sdb1 rw\n"
      "broken line\n"
      "41 28 0:51 / /tmp rw - tmpfs tmpfs rw\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].MountPoint, "/");
  EXPECT_EQ(mounts[0].Major, 254u);
  EXPECT_EQ(mounts[0].Source, "/dev/vda");
  EXPECT_EQ(mounts[1].MountPoint, "/mnt/My Disk");
  EXPECT_EQ(mounts[1].Root, "/data");
  EXPECT_EQ(mounts[1].FsType, "btrfs");
  EXPECT_EQ(mounts[1].Minor, 17u);
  EXPECT_EQ(mounts[2].FsType, "tmpfs");
}

TEST(SysInfoTest, QuotesDisplayNamesOnlyWhenTheyNeedIt) {
  // Only names holding a blank, comma, quote or tab are quoted, with inner quotes doubled.
  EXPECT_EQ(
      CommaText({"Plain", "Intel Corporation UHD Graphics 620", "a,b", "say \"hi\"", "t\tab"}),
      "Plain,\"Intel Corporation UHD Graphics 620\",\"a,b\",\"say \"\"hi\"\"\",\"t\tab\"");
  // An empty list gives an empty string.
  EXPECT_EQ(CommaText({}), "");
  // The machine running the test has at least one display device.
  EXPECT_THAT(GetDisplayDevices(), ::testing::Not(::testing::IsEmpty()));
}
}  // namespace

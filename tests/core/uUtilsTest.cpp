/*
 * Tests the core's general helpers for formatting, file naming and opening, text and paths,
 * sounds, window geometry, checksums and version stamps. Most tests are tables of input and
 * expected output. Tests that need settings, questions or sounds build a TTestApp: its platform
 * takes queued answers and records the questions asked and the sounds played. Some cases depend on
 * the host: the locale's decimal point, a 255-byte file name limit, objcopy on the path, and the
 * user database.
 */
#include "core/uUtils.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <locale>
#include <thread>

#include "core/SZCRC32.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "support/TestApp.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The expected sizes are written with '.', so each '.' becomes the decimal point of the user's
// default locale. It stays '.' when std::locale("") throws because that locale cannot be loaded.
std::string WithLocaleSeparator(std::string text) {
  char separator = '.';
  try {
    separator = std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
  } catch (const std::exception&) {
  }
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

TEST(UtilsTest, FormatSize) {
  // A unit is used only above 1024 of the unit below it, so 1024 stays "1024 bytes". Values are
  // rounded to two decimals with trailing zeros dropped: 1025/1024 = 1.001 gives "1 KB", and
  // 1100/1024 = 1.074 gives "1.07 KB".
  struct {
    int64_t Size;
    const char* Text;
  } cases[] = {{0, " bytes"},     {500, "500 bytes"},      {1024, "1024 bytes"},
               {1025, "1 KB"},    {1536, "1.5 KB"},        {1048576, "1024 KB"},
               {1048577, "1 MB"}, {1073741824, "1024 MB"}, {1610612736, "1.5 GB"},
               {1100, "1.07 KB"}, {5000000000, "4.66 GB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.Size), WithLocaleSeparator(c.Text)) << c.Size;
}

TEST(UtilsTest, IntegerConversionErrors) {
  EXPECT_EQ(StrToInt64("3000000000"), 3000000000);
  EXPECT_EQ(StrToInt("25"), 25);
  // 3000000000 is beyond StrToInt's range although StrToInt64 reads it. Every bad text gets the
  // same message, with the text quoted.
  for (const char* bad : {"", "abc", "3000000000", "1.5"}) {
    try {
      (void)StrToInt(bad);
      // This is reached only when StrToInt returns; FAIL then ends the test and names the text
      // that was accepted.
      FAIL() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid integer value");
    }
  }
}

TEST(UtilsTest, MakeUniqueFileNameCountsFromTheGivenName) {
  TTempFolder dir;
  WriteFileText(dir.Path("a.txt"), "");
  WriteFileText(dir.Path("a (1).txt"), "");
  // The count starts at 1 and skips taken names: with a.txt and a (1).txt present, a (2).txt comes
  // next. A name that is free is returned unchanged.
  EXPECT_EQ(MakeUniqueFileName(dir.Path("a.txt")), dir.Path("a (2).txt"));
  EXPECT_EQ(MakeUniqueFileName(dir.Path("b.txt")), dir.Path("b.txt"));
  WriteFileText(dir.Path("noext"), "");
  EXPECT_EQ(MakeUniqueFileName(dir.Path("noext")), dir.Path("noext (1)"));
  WriteFileText(dir.Path("x.tar.gz"), "");
  // Only the last extension is split off, so the number goes before .gz.
  EXPECT_EQ(MakeUniqueFileName(dir.Path("x.tar.gz")), dir.Path("x.tar (1).gz"));
}

// Whatever stands under a name takes it; a name at the file system's limit is shortened
// for its number, never in the middle of a character.
TEST(UtilsTest, MakeUniqueFileNameFitsTheFolderAndPassesWhatStandsInTheWay) {
  TTempFolder dir;
  // The link points at nothing, yet link.txt still counts as taken.
  std::filesystem::create_symlink(dir.Path("nowhere"), dir.Path("link.txt"));
  std::filesystem::create_directory(dir.Path("folder.txt"));
  EXPECT_EQ(MakeUniqueFileName(dir.Path("link.txt")), dir.Path("link (1).txt"));
  EXPECT_EQ(MakeUniqueFileName(dir.Path("folder.txt")), dir.Path("folder (1).txt"));

  // The expected names below assume a 255-byte limit, so the test stops here on any file system
  // with another limit.
  ASSERT_EQ(MaxFileNameLength(dir.Path()), 255u);
  const std::string e = "\xC3\xA9";  // two bytes
  std::string accents;
  while (accents.size() < 250) accents += e;
  const std::string longExtension = "a." + std::string(252, 'x');
  // Each expected name is at most 255 bytes. 247 + " (1).txt" (8) = 255. The accented stem drops
  // to 246 bytes, because 247 would split a two-byte character. With no extension, 251 + " (1)" =
  // 255. The over-long extension is not kept apart, so that name is also cut at 251.
  struct {
    std::string Name;
    std::string Expected;
  } cases[] = {
      {std::string(251, 'a') + ".txt", std::string(247, 'a') + " (1).txt"},
      {accents + ".txt", accents.substr(0, 246) + " (1).txt"},
      {std::string(255, 'n'), std::string(251, 'n') + " (1)"},
      {longExtension, longExtension.substr(0, 251) + " (1)"},
  };
  for (const auto& c : cases) {
    WriteFileText(dir.Path(c.Name), "");
    EXPECT_EQ(MakeUniqueFileName(dir.Path(c.Name)), dir.Path(c.Expected)) << c.Name.size();
    WriteFileText(dir.Path(c.Expected), "");  // the name can be made
    EXPECT_TRUE(FileExists(dir.Path(c.Expected)));
  }
}

TEST(UtilsTest, PrefillStreamWritesFFBlocksFromThePosition) {
  TMemoryStream stream;
  stream.Write("ab", 2);
  // Writes 4194305 bytes of 0xFF, 4 MiB plus one, after the two bytes already there: 2 + 4194305 =
  // 4194307.
  PrefillStream(stream, 4194305);
  ASSERT_EQ(stream.GetSize(), 4194307);
  const auto& bytes = stream.Bytes();
  EXPECT_EQ(bytes[1], 'b');
  EXPECT_TRUE(std::all_of(bytes.begin() + 2, bytes.end(), [](uint8_t b) { return b == 0xFF; }));
  TMemoryStream empty;
  // A count of zero writes nothing.
  PrefillStream(empty, 0);
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST(UtilsTest, FormatNameValueList) {
  EXPECT_EQ(FormatNameValueList({}), "(empty)");
  // The value of a name spelled exactly "password" is shown as [FILTERED].
  EXPECT_EQ(FormatNameValueList({"user=bob", "password=x"}),
            "user = \"bob\", password = \"[FILTERED]\"");
  // "Password" with a capital is not filtered. A text without '=' gets an empty value, and only
  // the first '=' splits name from value.
  EXPECT_EQ(FormatNameValueList({"Password=x", "novalue", "a=b=c"}),
            "Password = \"x\", novalue = \"\", a = \"b=c\"");
}

TEST(UtilsTest, SameTextIgnoresTheCaseOfAsciiLettersOnly) {
  // Only A-Z and a-z fold. '@'/'`' and '['/'{' differ by the same 0x20 as letter pairs yet stay
  // unequal, and the accented pair outside ASCII stays unequal too.
  struct {
    const char *A, *B;
    bool Same;
  } cases[] = {
      {"Zorvane", "zORVANE", true}, {"", "", true},         {"UserName", "UserNam", false},
      {"a[1]", "A[1]", true},       {"@", "`", false},      {"[", "{", false},
      {"\u00c9", "\u00e9", false},  {"key ", "key", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameText(c.A, c.B), c.Same) << c.A << " " << c.B;
}

TEST(UtilsTest, Crc32) {
  TMemoryStream empty;
  // The CRC of no bytes is 0.
  EXPECT_EQ(StreamCrc32(empty), 0u);
  TMemoryStream abc(std::vector<uint8_t>{'a', 'b', 'c'});
  EXPECT_EQ(StreamCrc32(abc), 0x352441C2u);
  // More than one 2048-byte block, read from the current position.
  TMemoryStream big(std::vector<uint8_t>(5000, 'z'));
  big.Seek(0, TSeekOrigin::soEnd);
  big.Write("abc", 3);
  big.SetPosition(5000);
  // From position 5000 only "abc" remains, so the result equals the CRC of the three-byte stream.
  EXPECT_EQ(StreamCrc32(big), 0x352441C2u);
  big.SetPosition(0);
  // Read from position 0, the result must equal one pass of Crc32Update over all 5003 bytes, with
  // an all-ones start and a final inversion. This shows that the blocks chain into one value.
  EXPECT_EQ(StreamCrc32(big), ~Crc32Update(big.Memory(), 5003, 0xFFFFFFFFu));
}

TEST(UtilsTest, SnapToWorkArea) {
  // A window within the margin (20) of an edge, or beyond it, moves onto that edge. x 15 goes to
  // 0. At the right, 885 + 100 = 985 is 15 short of 1000, so x becomes 900. At the bottom, 690 +
  // 100 = 790, so y becomes 700. A distance of exactly 20 still snaps, while 21 does not.
  const TRect area{0, 0, 1000, 800};
  struct {
    TWindowPos In, Out;
  } cases[] = {
      {{15, 300, 100, 100}, {0, 300, 100, 100}},     // near the left edge
      {{21, 300, 100, 100}, {21, 300, 100, 100}},    // more than the margin inside
      {{885, 300, 100, 100}, {900, 300, 100, 100}},  // near the right edge
      {{300, 690, 100, 100}, {300, 700, 100, 100}},  // near the bottom
      {{-50, -50, 100, 100}, {0, 0, 100, 100}},      // beyond two edges
      {{300, 20, 100, 100}, {300, 0, 100, 100}},     // exactly the margin from the top
  };
  for (const auto& c : cases) {
    TWindowPos pos = c.In;
    SnapToWorkArea(pos, area, 20);
    EXPECT_EQ(pos.x, c.Out.x) << c.In.x << "," << c.In.y;
    EXPECT_EQ(pos.y, c.Out.y) << c.In.x << "," << c.In.y;
  }
}

TEST(UtilsTest, PointInCircleAndPremultiply) {
  // The point (3, 4) lies 5 from the centre: inside radius 6, but on the rim of radius 5, and the
  // rim does not count.
  EXPECT_TRUE(PointInCircle({3, 4}, {0, 0, 6}));
  EXPECT_FALSE(PointInCircle({3, 4}, {0, 0, 5}));  // on the rim
  uint32_t pixels[] = {0x80FF4000u, 0x00FFFFFFu, 0xFF123456u};
  // Alpha is the top byte. At alpha 0x80 (128) each colour is scaled by 128/255, so 0xFF becomes
  // 0x80 and 0x40 becomes 0x20. Alpha 0 clears the pixel, and alpha 0xFF leaves it unchanged.
  PremultiplyAlpha(pixels, 3);
  EXPECT_EQ(pixels[0], 0x80802000u);
  EXPECT_EQ(pixels[1], 0x00000000u);
  EXPECT_EQ(pixels[2], 0xFF123456u);
}

TEST(UtilsTest, OpenFileWithRetryAsksWhileAnotherHolderHasTheFile) {
  TTestApp app;
  const std::string name = app.Path("data.bin");
  WriteFileText(name, "12345");
  // While holder is alive, a second open of the same file fails and the user is asked whether to
  // try again.
  auto holder = OpenFileWithRetry(name, fmOpenRead);

  app.Platform().QueueAnswer(IDNO);
  // The No answer turns the failure into EAbort after exactly one question, and the open error is
  // logged with its exception class.
  EXPECT_THROW((void)OpenFileWithRetry(name, fmOpenRead), EAbort);
  ASSERT_EQ(app.Platform().Questions().size(), 1u);
  EXPECT_EQ(app.Platform().Questions()[0].Text,
            "It seems like file \"" + name +
                "\" is used by another program. Would you like to try again?");
  EXPECT_EQ(app.Platform().Questions()[0].Style, MB_ICONWARNING | MB_YESNO);
  EXPECT_THAT(app.LogFileText(), HasSubstr("[uUtils]: File: " + name + ", error: (EFOpenError) "));

  // Yes retries; the holder lets go while the question is on screen.
  app.Platform().QueueAnswer(IDYES);
  // OnQuestion runs while the question is shown, so releasing the holder there lets the retry
  // after Yes succeed.
  app.Platform().OnQuestion = [&](const auto&) { holder.reset(); };
  auto stream = OpenFileWithRetry(name, fmOpenRead);
  EXPECT_EQ(app.Platform().Questions().size(), 2u);
  EXPECT_EQ(stream->GetSize(), 5);
  // FileSizeOf gives -1 for a file that does not exist.
  EXPECT_EQ(FileSizeOf(app.Path("missing")), -1);

  // A file that nobody holds but that cannot be opened says why, not "used".
  app.Platform().QueueAnswer(IDNO);
  const std::string tooLong = app.Path(std::string(300, 'n'));
  // A 300-byte name is too long, so the question quotes the system's ENAMETOOLONG message in place
  // of the "used by another program" text.
  EXPECT_THROW((void)OpenFileWithRetry(tooLong, fmCreate), EAbort);
  EXPECT_EQ(app.Platform().Questions().back().Text, "Cannot create file \"" + tooLong + "\". " +
                                                        SysErrorMessage(ENAMETOOLONG) +
                                                        " Would you like to try again?");
}

TEST(UtilsTest, CreateFileAskOverwriteBothWays) {
  TTestApp app;
  std::string name = app.Path("r.txt");
  WriteFileText(name, "old");
  app.Platform().QueueAnswer(IDNO);
  (void)CreateFileAskOverwrite(name);
  EXPECT_EQ(name, app.Path("r (1).txt"));
  EXPECT_EQ(ReadFileText(app.Path("r.txt")), "old");
  EXPECT_EQ(app.Platform().Questions().back().Text,
            "File \"" + app.Path("r.txt") + "\" already exists. Do you want to overwrite it?");

  name = app.Path("r.txt");
  app.Platform().QueueAnswer(IDYES);
  // Yes empties the existing file and leaves Name as it was.
  auto stream = CreateFileAskOverwrite(name);
  EXPECT_EQ(name, app.Path("r.txt"));
  EXPECT_EQ(stream->GetSize(), 0);
  // The stream is dropped before the size is read back from the file system.
  stream.reset();
  EXPECT_EQ(FileSizeOf(name), 0);
}

TEST(UtilsTest, EventSoundsPlayFileBuiltInOrNothing) {
  TTestApp app;
  WriteFileText(app.Path("ding.wav"), "RIFF");
  AppSettings->SetString("SndStartup", app.Path("ding.wav"));
  AppSettings->SetString("SndTransferStarted", "camera_click");
  AppSettings->SetString("SndTransferFinished", "(None)");
  // Each event reads the setting "Snd" + event. A file path plays that file, another name plays a
  // built-in resource, and "(None)" or an unset setting plays nothing.
  for (const char* event : {"Startup", "TransferStarted", "TransferFinished", "Unset"})
    PlayEventSound(event);
  EXPECT_THAT(app.Platform().SoundsPlayed(),
              ElementsAre("file:" + app.Path("ding.wav"), "resource:camera_click"));
  // NoSound silences every event, so the count stays at two.
  AppSettings->SetBool("NoSound", true);
  PlayEventSound("Startup");
  EXPECT_EQ(app.Platform().SoundsPlayed().size(), 2u);
}

// A program's version lives in its file: a copy stamped with another version reports
// that one, as an installer built for a later release does.
TEST(UtilsTest, VersionFromTheFilesVersionSection) {
  TTestApp app;
  const std::string exe = app.Platform().GetExecutablePath();
  const std::string own = GetFileVersionText(exe);
  // The version section alone, in a small file of the same format.
  const std::string copy = app.Path("program");
  ASSERT_EQ(std::system(("objcopy -j .zorvane.version '" + exe + "' '" + copy + "'").c_str()), 0);
  EXPECT_EQ(GetFileVersionText(copy), own);
  // A stamp must be exactly four dot-separated numbers of at most 65535 each. Leading zeros are
  // dropped ("01" reads as 1), and anything else gives an empty string.
  struct {
    const char* Stamp;
    const char* Version;
  } cases[] = {{"1.2.3.4", "1.2.3.4"}, {"01.0.65535.7", "1.0.65535.7"},
               {"1.2.3", ""},          {"1.2.3.65536", ""},
               {"1.2.3.4.5", ""},      {"1.2.x.4", ""},
               {"1.2..4", ""},         {"", ""}};
  for (const auto& c : cases) {
    WriteFileText(app.Path("stamp"), c.Stamp);
    // --update-section replaces the section's contents with the stamp file, so each case rewrites
    // the same copy.
    ASSERT_EQ(std::system(("objcopy --update-section .zorvane.version='" + app.Path("stamp") +
                           "' '" + copy + "'")
                              .c_str()),
              0);
    EXPECT_EQ(GetFileVersionText(copy), c.Version) << c.Stamp;
  }
  // These four bytes begin like an ELF file but end before any header, so they give no version; a
  // missing file gives none either.
  WriteFileText(app.Path("short"),
                "\x7f"
                "ELF");
  EXPECT_EQ(GetFileVersionText(app.Path("short")), "");
  EXPECT_EQ(GetFileVersionText(app.Path("missing")), "");
}

TEST(UtilsTest, VersionOfTheProgramItself) {
  TTestApp app;
  EXPECT_THAT(GetFileVersionText(app.Platform().GetExecutablePath()),
              ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
  WriteFileText(app.Path("other"), "");
  EXPECT_EQ(GetFileVersionText(app.Path("other")), "");
  // Both '/' and '\' separate folders here, so the name after the last of either is returned.
  EXPECT_EQ(ExtractFileName("a/b\\c.txt"), "c.txt");
}

TEST(UtilsTest, FolderOfAPath) {
  const struct {
    const char* path;
    const char* filePath;
    const char* fileDir;
  } cases[] = {
      {"/home/ann/received/a.iso", "/home/ann/received/", "/home/ann/received"},
      {"/a.iso", "/", "/"},
      {"a.iso", "", "."},
      {"/home/ann/", "/home/ann/", "/home/ann"},
  };
  // ExtractFilePath keeps the trailing slash and gives an empty string for a bare name.
  // ExtractFileDir drops the slash, except for the root, and gives "." for a bare name.
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.fileDir) << c.path;
  }
}

TEST(UtilsTest, ExpandTildeAsAShellDoes) {
  const char* home = std::getenv("HOME");
  // HOME is saved because the cases overwrite it, and it is restored at the end.
  const std::string saved = home ? home : "";
  ::setenv("HOME", "/home/ann/", 1);
  // '~' expands only at the very start. Alone it drops HOME's trailing slash; '~user' takes that
  // user's home from the user database; an unknown user, or a '~' later in the text, is left as
  // typed.
  const struct {
    const char* Typed;
    const char* Expanded;
  } cases[] = {
      {"~", "/home/ann"},
      {"~/Downloads", "/home/ann/Downloads"},
      {"~/", "/home/ann/"},
      {"~root/in", "/root/in"},
      {"~nobody", "/nonexistent"},
      {"~no-such-user-here/x", "~no-such-user-here/x"},
      {"/srv/~/x", "/srv/~/x"},
      {"Downloads~", "Downloads~"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandTilde(c.Typed), c.Expanded) << c.Typed;
  // Without HOME, the user database names the home folder (root's, in the test set-up).
  ::unsetenv("HOME");
  // Only as root is there a known home folder to compare against.
  if (::geteuid() == 0) EXPECT_EQ(ExpandTilde("~/x"), "/root/x");
  ::setenv("HOME", saved.c_str(), 1);
}

TEST(UtilsTest, ForceDirectoriesMakesEveryMissingFolder) {
  TTempFolder folder;
  // Doubled and trailing slashes are accepted, and each missing level of a/b/c is created.
  ForceDirectories(folder.Path("a/b//c/"));
  ForceDirectories(folder.Path("a/b"));  // there already
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("a/b/c")));
  WriteFileText(folder.Path("a/file"), "x");
  // A file in the way, whether as the target or as a parent, gives EInOutError naming that file,
  // and nothing below it is created.
  for (const std::string& path : {folder.Path("a/file"), folder.Path("a/file/d/e")}) {
    try {
      ForceDirectories(path);
      ADD_FAILURE() << path;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), "\"" + folder.Path("a/file") + "\" is a file, not a folder");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path("a/file/d")));
}

TEST(UtilsTest, TrimRemovesBlanksAndLineBreaksAround) {
  // Spaces, tabs, CR, LF, vertical tabs and form feeds are stripped at both ends, and the tab
  // inside is kept.
  EXPECT_EQ(Trim(" \t\r\nAB 12\tCD\r\n \n"), "AB 12\tCD");
  EXPECT_EQ(Trim("\r\n\v\f "), "");
  EXPECT_EQ(Trim("x"), "x");
}

}  // namespace

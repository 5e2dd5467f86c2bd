#include "core/uIniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/uExceptions.h"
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

}  // namespace

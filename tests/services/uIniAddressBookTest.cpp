#include "services/uIniAddressBook.h"

#include <gtest/gtest.h>

#include "core/uAppSettings.h"
#include "core/uReg.h"
#include "support/TestApp.h"

namespace {

using TNames = std::vector<std::string>;

class IniAddressBookTest : public ::testing::Test {
 protected:
  TTestApp App;
  std::string FileName = App.Path("Settings.ini");
  // Book is declared after FileName and so is built after it, because members are initialised in
  // declaration order.
  TIniAddressBook Book{FileName};

  TNames Contacts() {
    // The vector starts with a stray name, so a test passes only if GetContacts replaces the
    // contents rather than appending to them.
    TNames names{"left over"};
    Book.GetContacts(names);
    return names;
  }
  // The lines of the address book section, as the file holds them.
  std::string Section() {
    const std::string text = ReadFileText(FileName);
    // The offset 15 is the length of the section header with its CRLF. For
    // "[AddressBook]\r\nA=b\r\n[X]" the next header's CRLF sits at 18, so the substring starts at
    // 15 and takes 18 + 2 - 0 - 15 = 5 characters, "A=b\r\n", keeping the last line's own line
    // end.
    const size_t start = text.find("[AddressBook]\r\n");
    // "(none)" tells a missing section apart from an empty one, which returns "".
    if (start == std::string::npos) return "(none)";
    const size_t end = text.find("\r\n[", start);
    return text.substr(start + 15,
                       end == std::string::npos ? std::string::npos : end + 2 - start - 15);
  }
};

// Without a file, or with only other settings written, the book is empty and an unknown name's
// address is "".
TEST_F(IniAddressBookTest, EmptyWithoutFileOrSection) {
  EXPECT_EQ(Contacts(), TNames());
  AppSettings->SetString("UserName", "bob");
  EXPECT_EQ(Contacts(), TNames());
  EXPECT_EQ(Book.GetEmail("bob"), "");
}

TEST_F(IniAddressBookTest, ContactsAreLinesOfTheirOwnSectionInFileOrder) {
  AppSettings->SetString("UserName", "bob");
  Book.AddContact("Zed", "zed@example.com");
  Book.AddContact("ann", "ann@example.com");
  AppSettings->SetString("EMail", "me@example.com");
  EXPECT_EQ(Contacts(), (TNames{"Zed", "ann"}));
  EXPECT_EQ(Section(), "Zed=zed@example.com\r\nann=ann@example.com\r\n");
  // Lookups ignore letter case, and adding contacts leaves the program's other keys in the same
  // file untouched.
  EXPECT_EQ(Book.GetEmail("ANN"), "ann@example.com");
  EXPECT_EQ(AppSettings->GetString("UserName"), "bob");
  EXPECT_EQ(AppSettings->GetString("EMail"), "me@example.com");
}

// A name compares without regard to case: a second Ann replaces the first's address.
TEST_F(IniAddressBookTest, AddingAnExistingNameReplacesItsAddress) {
  Book.AddContact("Ann", "first@example.com");
  Book.AddContact("Bob", "bob@example.com");
  Book.AddContact("ANN", "second@example.com");
  // The replaced line keeps its place in the section but takes the newest spelling of the name.
  EXPECT_EQ(Section(), "ANN=second@example.com\r\nBob=bob@example.com\r\n");
  Book.SetEmail("bob", "new@example.com");
  EXPECT_EQ(Book.GetEmail("Bob"), "new@example.com");
  EXPECT_EQ(Contacts().size(), 2u);
}

TEST_F(IniAddressBookTest, RenameMovesTheAddress) {
  // Each case starts from the same three-line file, so one case's result never feeds the next.
  struct {
    const char* Name;
    const char* OldName;
    const char* NewName;
    const char* Expected;  // the section afterwards
  } cases[] = {
      {"onto an existing name, which is overwritten", "Bob", "Carl",
       "Ann=ann@example.com\r\nCarl=bob@example.com\r\n"},
      {"to the same name, one line at the end", "Bob", "Bob",
       "Ann=ann@example.com\r\nCarl=carl@example.com\r\nBob=bob@example.com\r\n"},
      {"to another letter case", "ann", "ANN",
       "Bob=bob@example.com\r\nCarl=carl@example.com\r\nANN=ann@example.com\r\n"},
      {"of a missing name, which creates the new one empty", "Dora", "Eve",
       "Ann=ann@example.com\r\nBob=bob@example.com\r\nCarl=carl@example.com\r\nEve=\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileText(FileName,
                  "[AddressBook]\r\nAnn=ann@example.com\r\nBob=bob@example.com\r\n"
                  "Carl=carl@example.com\r\n");
    Book.RenameContact(c.OldName, c.NewName);
    EXPECT_EQ(Section(), c.Expected) << c.Name;
  }
}

TEST_F(IniAddressBookTest, RemoveForgetsOneContactAndIgnoresMissingOnes) {
  Book.AddContact("Ann", "ann@example.com");
  Book.AddContact("Bob", "bob@example.com");
  Book.RemoveContact("ann");
  // Removing a name that is not there must be silently ignored.
  Book.RemoveContact("Nobody");
  EXPECT_EQ(Contacts(), TNames{"Bob"});
  EXPECT_EQ(Book.GetEmail("Ann"), "");
}

TEST_F(IniAddressBookTest, RegisteredOnTheProgramsSettingsFile) {
  // The registered global book writes to the same Settings.ini that Book reads, so a contact added
  // through one is seen by the other.
  RegisterAddressBook();
  ASSERT_TRUE(AddressBook);
  AddressBook->AddContact("Ann", "ann@example.com");
  EXPECT_EQ(Book.GetEmail("Ann"), "ann@example.com");
}

}  // namespace

/*
 * Drives the address book dialog through TfrmAddressBook::Execute as a user would, checking its
 * two-group list, the contact editor page, the stored contacts and the import of a vCard file.
 * Each test gets a TDialogTestApp with its own temporary folder, seeds own contacts through
 * AddressBook or imported cards through a file named in the settings, then Run hands the opened
 * dialog to a TModalScript step once importing has finished. Helpers read the tree as group, name,
 * address and check rows, find entries by exact name, and StoredSection flattens the stored
 * contacts to "name=email;" pairs.
 */
#include "ui/uAddressBookForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "DialogTestSupport.h"
#include "ModalScript.h"
#include "core/uAppSettings.h"
#include "services/uAddressBook.h"

namespace {

using TStrings = std::vector<std::string>;

// One row of the list as a person sees it.
struct TRow {
  std::string Group;  // the heading above it
  std::string Name;
  std::string Email;
  bool Checked = false;
  // The defaulted comparison includes Checked, so a row written without it expects an unchecked
  // entry.
  bool operator==(const TRow&) const = default;
};
// Lets gtest print rows when an EXPECT_EQ on row vectors fails.
std::ostream& operator<<(std::ostream& out, const TRow& r) {
  return out << "{" << r.Group << ": " << r.Name << ", " << r.Email
             << (r.Checked ? ", checked}" : "}");
}

QTreeWidget& List(TfrmAddressBook& d) {
  return Child<QTreeWidget>(d, "lvContacts");
}

// Every visible row under its visible group heading, top to bottom.
std::vector<TRow> Rows(TfrmAddressBook& d) {
  std::vector<TRow> rows;
  QTreeWidget& list = List(d);
  for (int g = 0; g < list.topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = list.topLevelItem(g);
    if (group->isHidden()) continue;
    for (int i = 0; i < group->childCount(); ++i) {
      const QTreeWidgetItem* e = group->child(i);
      // Column 0 holds the name and the check box, column 1 the address.
      rows.push_back({group->text(0).toStdString(), e->text(0).toStdString(),
                      e->text(1).toStdString(), e->checkState(0) == Qt::Checked});
    }
  }
  return rows;
}

QTreeWidgetItem* Entry(TfrmAddressBook& d, const std::string& name) {
  // MatchRecursive searches below the group headings; with duplicate names, as after adding a
  // second Ann, the first item found is used.
  const auto found =
      List(d).findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
  // A missing name raises with the name in the message rather than returning null.
  if (found.isEmpty()) throw std::runtime_error("no entry " + name);
  return found.first();
}

void Select(TfrmAddressBook& d, const std::string& name) {
  List(d).setCurrentItem(Entry(d, name));
}

void Check(TfrmAddressBook& d, const std::string& name) {
  Entry(d, name)->setCheckState(0, Qt::Checked);
}

int Page(TfrmAddressBook& d) {
  return Child<QStackedWidget>(d, "pcPages").currentIndex();
}

void Type(TfrmAddressBook& d, const char* edit, const char* text) {
  Child<QLineEdit>(d, edit).setText(text);
}

class AddressBookFormTest : public ::testing::Test {
 protected:
  TDialogTestApp App;
  // Declared after App, because members are built in declaration order and the path comes from
  // App's temporary folder.
  std::string ContactsFile = App.Path("contacts.vcf");

  void Own(const std::string& name, const std::string& email) {
    // Goes straight to the address book service, so the contact exists before the dialog opens.
    AddressBook->AddContact(name, email);
  }
  void Imported(const std::string& vcards) {
    WriteFileText(ContactsFile, vcards);
    AppSettings->SetString(ContactsFileKey, ContactsFile);
  }
  static std::string Card(const std::string& name, const std::string& email) {
    // Lines end in CRLF; an empty email gives an EMAIL line with no value, which the duplicates
    // test uses to remove a contact.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nEMAIL:" + email + "\r\nEND:VCARD\r\n";
  }
  std::string StoredSection() {
    TStrings names;
    // The service's own order is kept, so the string also checks the order contacts are stored in.
    AddressBook->GetContacts(names);
    std::string text;
    for (const auto& n : names) text += n + "=" + AddressBook->GetEmail(n) + ";";
    return text;
  }
  // Opens the dialog, runs Action on it once the imported contacts are read, and returns
  // what Execute returned and appended.
  std::pair<bool, TStrings> Run(std::function<void(TfrmAddressBook&)> action,
                                TStrings emails = {"already there"}) {
    TModalScript script;
    script.Then<TfrmAddressBook>([action = std::move(action)](TfrmAddressBook& d) {
      // Without this wait the imported group could still be filling when Action reads the rows.
      EXPECT_TRUE(WaitUntil([&] { return !d.ImportingContacts(); }));
      action(d);
    });
    // Execute appends the checked addresses after the existing "already there" entry only when
    // Done closes it; closing otherwise leaves the list as passed.
    const bool done = TfrmAddressBook::Execute(emails);
    return {done, emails};
  }
};

// Own and imported contacts are sorted together by character code (capitals first), shown
// under their two headings, and "Done" returns the checked addresses in that order.
TEST_F(AddressBookFormTest, SortsByCharacterCodeShowsTwoGroupsAndReturnsCheckedInListOrder) {
  // Carl and Zed come before alice and bob because capital letters have lower character codes; the
  // third card's name, whose first byte lies above every ASCII letter, sorts last.
  Own("bob", "bob@example.com");
  Own("Carl", "carl@example.com");
  Own("alice", "alice@example.com");
  Own("Zed", "zed@example.com");
  Imported(Card("beth", "beth@example.com") + Card("Ann", "ann@example.com") +
           Card("\xC3\x89mile", "emile@example.com"));
  const auto [done, emails] = Run([](TfrmAddressBook& d) {
    EXPECT_EQ(d.windowTitle(), "Address book");
    EXPECT_EQ(Page(d), 0);
    EXPECT_EQ(Rows(d), (std::vector<TRow>{
                           {"Zorvane contacts", "Carl", "carl@example.com"},
                           {"Zorvane contacts", "Zed", "zed@example.com"},
                           {"Zorvane contacts", "alice", "alice@example.com"},
                           {"Zorvane contacts", "bob", "bob@example.com"},
                           {"Imported contacts", "Ann", "ann@example.com"},
                           {"Imported contacts", "beth", "beth@example.com"},
                           {"Imported contacts", "\xC3\x89mile", "emile@example.com"},
                       }));
    // Checked out of list order; the expected result follows the combined character-code order of
    // names across both groups (Ann, Zed, beth, bob, then the third card), not the click order or
    // the per-group display.
    for (const char* name : {"bob", "Zed", "beth", "Ann", "\xC3\x89mile"}) Check(d, name);
    Click(d, "btnDone");
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(emails, (TStrings{"already there", "ann@example.com", "zed@example.com",
                              "beth@example.com", "bob@example.com", "emile@example.com"}));
}

// Imported contacts can only be checked: "Edit" and "Remove" serve the user's own.
TEST_F(AddressBookFormTest, EditAndRemoveServeOnlyOwnContacts) {
  Own("Bob", "bob@example.com");
  Imported(Card("Ann", "ann@example.com"));
  Run([](TfrmAddressBook& d) {
    auto& edit = Child<QPushButton>(d, "btnEdit");
    auto& remove = Child<QPushButton>(d, "btnRemove");
    EXPECT_FALSE(edit.isEnabled()) << "nothing selected";
    EXPECT_FALSE(remove.isEnabled());
    Select(d, "Ann");
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_FALSE(remove.isEnabled());
    QMenu& menu = Child<QMenu>(d, "pmContacts");
    // Of the three menu actions, only the first, Add contact, stays enabled while an imported
    // entry is current.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "Add contact");
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
    EXPECT_FALSE(menu.actions()[2]->isEnabled());
    // Emitting the signal directly reaches the dialog's double-click handling without mouse
    // events.
    emit List(d).itemDoubleClicked(Entry(d, "Ann"), 0);
    EXPECT_EQ(Page(d), 0) << "an imported contact opens no editor";
    Select(d, "Bob");
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_TRUE(remove.isEnabled());
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
    emit List(d).itemDoubleClicked(Entry(d, "Bob"), 0);
    EXPECT_EQ(Page(d), 1);
    EXPECT_EQ(Child<QLineEdit>(d, "edName").text(), "Bob");
    EXPECT_EQ(Child<QLineEdit>(d, "edEmail").text(), "bob@example.com");
    d.reject();
  });
}

// A new contact is stored at once, appended to the list checked, and a second Ann
// replaces the first's address in the file while both stay listed until reopening.
TEST_F(AddressBookFormTest, AddedContactsAreStoredCheckedAndAppended) {
  Own("Zed", "zed@example.com");
  const auto [done, emails] = Run([this](TfrmAddressBook& d) {
    // With Zed current, the added rows still go to the end of the own group, unsorted, as the row
    // check below shows.
    Select(d, "Zed");
    Click(d, "btnAddContact");
    EXPECT_EQ(Page(d), 1);
    EXPECT_EQ(Child<QLineEdit>(d, "edName").text(), "") << "the editor starts empty";
    Type(d, "edName", "Ann");
    Type(d, "edEmail", "first@example.com");
    Click(d, "btnSave");
    EXPECT_EQ(Page(d), 0);
    Click(d, "btnAddContact");
    Type(d, "edName", "Ann");
    Type(d, "edEmail", "second@example.com");
    QTest::keyClick(&Child<QLineEdit>(d, "edEmail"), Qt::Key_Return);  // "Save" is the default
    EXPECT_EQ(Page(d), 0);
    // The second save under the same name overwrote the stored address, so the section holds one
    // Ann while the list shows two rows.
    EXPECT_EQ(StoredSection(), "Zed=zed@example.com;Ann=second@example.com;");
    EXPECT_EQ(Rows(d), (std::vector<TRow>{
                           {"Zorvane contacts", "Zed", "zed@example.com", false},
                           {"Zorvane contacts", "Ann", "first@example.com", true},
                           {"Zorvane contacts", "Ann", "second@example.com", true},
                       }));
    Click(d, "btnDone");
  });
  EXPECT_TRUE(done);
  // Both Ann rows were checked, so both addresses are returned although only the second is stored.
  EXPECT_EQ(emails, (TStrings{"already there", "first@example.com", "second@example.com"}));
  // Reopened, the file's contents show sorted.
  Run([](TfrmAddressBook& d) {
    // Reopening rebuilds the list from the stored section: one Ann, now sorted before Zed.
    EXPECT_EQ(Rows(d), (std::vector<TRow>{{"Zorvane contacts", "Ann", "second@example.com"},
                                          {"Zorvane contacts", "Zed", "zed@example.com"}}));
    d.reject();
  });
}

// Each case edits Bob in a three-contact section; renaming to Carl overwrites Carl's address and
// drops Bob, while keeping the name rewrites Bob's address and moves his line to the end.
TEST_F(AddressBookFormTest, EditingRenamesAndReaddresses) {
  struct {
    const char* Name;
    const char* NewName;
    const char* NewEmail;
    const char* Stored;
  } cases[] = {
      {"saved under the existing name Carl: Bob's line is gone, Carl has the new address", "Carl",
       "new@example.com", "Ann=ann@example.com;Carl=new@example.com;"},
      {"the same name: one line with the new address", "Bob", "new@example.com",
       "Ann=ann@example.com;Carl=carl@example.com;Bob=new@example.com;"},
  };
  for (const auto& c : cases) {
    // Writing the settings file directly resets the three contacts that the previous case changed.
    WriteFileText(App.Path("Settings.ini"),
                  "[AddressBook]\r\nAnn=ann@example.com\r\nBob=bob@example.com\r\n"
                  "Carl=carl@example.com\r\n");
    Run([&](TfrmAddressBook& d) {
      Select(d, "Bob");
      Click(d, "btnEdit");
      Type(d, "edName", c.NewName);
      Type(d, "edEmail", c.NewEmail);
      Click(d, "btnSave");
      QTreeWidgetItem* edited = List(d).currentItem();
      EXPECT_EQ(edited->text(0).toStdString(), c.NewName) << c.Name;
      EXPECT_EQ(edited->checkState(0), Qt::Checked);
      // The edited entry stays current, checked, and under the heading at index grOwn.
      EXPECT_EQ(List(d).indexOfTopLevelItem(edited->parent()), TfrmAddressBook::grOwn);
      d.reject();
    });
    EXPECT_EQ(StoredSection(), c.Stored) << c.Name;
  }
}

// The editor stores nothing without a name and an address, or with a name that the
// settings file could not give back as typed; "Cancel" and Escape store nothing either.
TEST_F(AddressBookFormTest, EditorRefusesWhatCannotBeStored) {
  struct {
    const char* Name;
    const char* Email;
    const char* Message;
    const char* Focused;
  } cases[] = {
      {"", "x@example.com", "Enter contact's name", "edName"},
      {"   ", "x@example.com", "Enter contact's name", "edName"},
      {"Ann", "", "Enter contact's e-mail address", "edEmail"},
      {"Ann=Smith", "x@example.com",
       "A contact's name cannot contain \"=\" or begin with \"[\" or \";\"", "edName"},
      {"[Zorvane]", "x@example.com",
       "A contact's name cannot contain \"=\" or begin with \"[\" or \";\"", "edName"},
      {";Ann", "x@example.com",
       "A contact's name cannot contain \"=\" or begin with \"[\" or \";\"", "edName"},
  };
  Run([&](TfrmAddressBook& d) {
    for (const auto& c : cases) {
      // Each case opens a fresh editor and leaves it with Cancel, so a refused save must keep page
      // 1 and put the focus on the field named by Focused.
      Click(d, "btnAddContact");
      Type(d, "edName", c.Name);
      Type(d, "edEmail", c.Email);
      Click(d, "btnSave");
      EXPECT_EQ(App.QuestionTexts().back(), c.Message);
      // The warning goes through the platform's message box with an OK button and a warning icon.
      EXPECT_EQ(App.Platform().Questions().back().Style, MB_OK | MB_ICONWARNING);
      EXPECT_EQ(Page(d), 1) << "the editor stays";
      EXPECT_EQ(d.focusWidget(), &Child<QLineEdit>(d, c.Focused)) << c.Name;
      Click(d, "btnCancel");
      EXPECT_EQ(Page(d), 0);
    }
    Click(d, "btnAddContact");
    Type(d, "edName", "Ann");
    Type(d, "edEmail", "ann@example.com");
    QTest::keyClick(&Child<QLineEdit>(d, "edName"), Qt::Key_Escape);
    EXPECT_EQ(Page(d), 0) << "Escape leaves the editor, not the dialog";
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(Rows(d).empty());
    d.reject();
  });
  // None of the refused, cancelled or escaped entries reached the settings.
  EXPECT_EQ(StoredSection(), "");
}

// Blanks at the ends of a name would not survive the settings file: they are not stored.
TEST_F(AddressBookFormTest, NamesAndAddressesAreStoredWithoutBlanksAtTheirEnds) {
  Run([](TfrmAddressBook& d) {
    Click(d, "btnAddContact");
    // Blanks on both sides of the name and the address are trimmed before the row and the stored
    // line are made.
    Type(d, "edName", "  Ann Lee ");
    Type(d, "edEmail", " ann@example.com  ");
    Click(d, "btnSave");
    EXPECT_EQ(Rows(d),
              (std::vector<TRow>{{"Zorvane contacts", "Ann Lee", "ann@example.com", true}}));
    d.reject();
  });
  EXPECT_EQ(StoredSection(), "Ann Lee=ann@example.com;");
}

// Remove asks a yes/no question that names the contact, and changes nothing unless it is answered
// Yes.
TEST_F(AddressBookFormTest, RemoveAsksFirst) {
  Own("Ann", "ann@example.com");
  Own("Bob", "bob@example.com");
  Run([this](TfrmAddressBook& d) {
    Select(d, "Bob");
    Click(d, "btnRemove");  // no answer queued: the box gets its negative button, No
    EXPECT_EQ(App.QuestionTexts(),
              TStrings{"Do you really want to remove Bob from your address book?"});
    // The mask keeps the style's low bits, where the button set lies, so an added icon flag does
    // not fail the check.
    EXPECT_EQ(App.Platform().Questions().back().Style & 0x0F, MB_YESNO);
    EXPECT_EQ(Rows(d).size(), 2u);
    EXPECT_EQ(StoredSection(), "Ann=ann@example.com;Bob=bob@example.com;");
    // The queued answer is taken by the next question box that shows.
    App.Platform().QueueAnswer(IDYES);
    Select(d, "Bob");
    Click(d, "btnRemove");
    EXPECT_EQ(Rows(d), (std::vector<TRow>{{"Zorvane contacts", "Ann", "ann@example.com"}}));
    EXPECT_EQ(StoredSection(), "Ann=ann@example.com;");
    d.reject();
  });
}

// Closing with the window's close box returns nothing, but what was saved or removed
// meanwhile stays so.
TEST_F(AddressBookFormTest, ClosingWithoutDoneReturnsNothingButKeepsChanges) {
  Own("Ann", "ann@example.com");
  Own("Bob", "bob@example.com");
  // Queued before Run, so the removal question inside the dialog gets Yes.
  App.Platform().QueueAnswer(IDYES);
  const auto [done, emails] = Run([](TfrmAddressBook& d) {
    Check(d, "Ann");
    Select(d, "Bob");
    Click(d, "btnRemove");
    Click(d, "btnAddContact");
    Type(d, "edName", "Carl");
    Type(d, "edEmail", "carl@example.com");
    Click(d, "btnSave");
    // Closing ends the dialog without Done, so Execute returns false and leaves Emails as passed,
    // though the removal and the save already reached the settings.
    d.close();
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(emails, TStrings{"already there"});
  EXPECT_EQ(StoredSection(), "Ann=ann@example.com;Carl=carl@example.com;");
}

// A failed write reaches the application's error handler; the list is not changed for
// that step, and the editor stays open with what was typed.
TEST_F(AddressBookFormTest, UnwritableSettingsFileLeavesTheListAsItWas) {
  Own("Ann", "ann@example.com");
  const std::string settings = App.Path("Settings.ini");
  // A read-only settings file makes each write raise EInOutError, which the dialog passes to the
  // platform's error handler.
  ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
  Run([&](TfrmAddressBook& d) {
    Click(d, "btnAddContact");
    Type(d, "edName", "Bob");
    Type(d, "edEmail", "bob@example.com");
    Click(d, "btnSave");
    EXPECT_EQ(App.Platform().HandledErrors(),
              TStrings{"EInOutError: Unable to write to " + settings});
    EXPECT_EQ(Page(d), 1);
    EXPECT_EQ(Rows(d).size(), 1u);
    Click(d, "btnCancel");
    App.Platform().QueueAnswer(IDYES);
    Select(d, "Ann");
    Click(d, "btnRemove");
    // The refused removal adds a second handled error, and Ann stays listed.
    EXPECT_EQ(App.Platform().HandledErrors().size(), 2u);
    EXPECT_EQ(Rows(d).size(), 1u);
    d.reject();
  });
  // Write permission is given back before the last check, and the section still holds only Ann.
  ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
  EXPECT_EQ(StoredSection(), "Ann=ann@example.com;");
}

// Imported cards: a later name equal to an earlier one in any letter case replaces it,
// and one without an address removes it. Nothing imported is ever written.
TEST_F(AddressBookFormTest, ImportedDuplicatesAndEmptyAddresses) {
  // Names are matched regardless of letter case: a later card replaces an earlier one and shows
  // its own spelling and address, and a card with an empty address removes Carl and leaves Dora
  // out; the last two cards are likewise taken as one name.
  Imported(Card("ann lee", "first@example.com") + Card("Bob", "bob@example.com") +
           Card("Ann Lee", "second@example.com") + Card("Carl", "carl@example.com") +
           Card("carl", "") + Card("Dora", "") + Card("Bob", "bob2@example.com") +
           Card("\xC3\xA9mile", "first@example.fr") + Card("\xC3\x89MILE", "second@example.fr"));
  // The settings file is compared byte for byte before and after, so importing writes nothing to
  // it.
  const std::string settingsBefore = ReadFileText(App.Path("Settings.ini"));
  Run([](TfrmAddressBook& d) {
    EXPECT_EQ(Rows(d), (std::vector<TRow>{
                           {"Imported contacts", "Ann Lee", "second@example.com"},
                           {"Imported contacts", "Bob", "bob2@example.com"},
                           {"Imported contacts", "\xC3\x89MILE", "second@example.fr"},
                       }));
    d.reject();
  });
  EXPECT_EQ(ReadFileText(App.Path("Settings.ini")), settingsBefore);
}

// A missing or unreadable file leaves the imported group empty and says why in the log;
// no chosen file is no error.
TEST_F(AddressBookFormTest, UnreadableContactsFileIsLoggedAndTheGroupStaysEmpty) {
  Own("Ann", "ann@example.com");
  const std::vector<TRow> ownOnly{{"Zorvane contacts", "Ann", "ann@example.com"}};
  // With no file named, the imported heading stays hidden and nothing about imported contacts is
  // logged.
  Run([&](TfrmAddressBook& d) {
    EXPECT_EQ(Rows(d), ownOnly);
    d.reject();
  });
  EXPECT_EQ(App.LogFileText().find("imported contacts"), std::string::npos);

  // A named but missing file shows the reason under the list and writes it to the log.
  AppSettings->SetString(ContactsFileKey, App.Path("missing.vcf"));
  Run([&](TfrmAddressBook& d) {
    EXPECT_EQ(Rows(d), ownOnly);
    EXPECT_TRUE(List(d).topLevelItem(TfrmAddressBook::grImported)->isHidden());
    EXPECT_TRUE(Child<QLabel>(d, "lblImport").isVisible());
    EXPECT_EQ(Child<QLabel>(d, "lblImport").text().toStdString(),
              "Contacts cannot be imported: Cannot open file \"" + App.Path("missing.vcf") +
                  "\". No such file or directory");
    d.reject();
  });
  const std::string line =
      "[TfrmAddressBook]: Error getting imported contacts: Cannot open file \"" +
      App.Path("missing.vcf") + "\". No such file or directory";
  const std::string log = App.LogFileText();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and last occurrences being equal means the line was logged once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";
}

// A pipe, a device or a file larger than 16 MB opens the dialog at once with the user's
// own contacts, and says under the list why none were imported.
TEST_F(AddressBookFormTest, AContactsFileThatIsNeverReadIsNamedUnderTheList) {
  Own("Ann", "ann@example.com");
  const std::string pipe = App.Path("pipe.vcf");
  // No writer ever opens this pipe, so reading it would wait; the expected message shows it is
  // refused as not a regular file.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = App.Path("huge.vcf");
  // One card followed by 16 × 1048576 newlines puts the file just over the 16 MB limit, so it is
  // refused even though a valid card lies inside.
  WriteFileText(huge, Card("Bob", "bob@example.com") + std::string(16 * 1048576, '\n'));
  struct {
    std::string File;
    std::string Message;
  } cases[] = {
      {pipe, "Contacts cannot be imported from \"" + pipe + "\": it is not a regular file"},
      {"/dev/zero", "Contacts cannot be imported from \"/dev/zero\": it is not a regular file"},
      {huge, "Contacts cannot be imported from \"" + huge + "\": it is larger than 16 MB"},
  };
  for (const auto& c : cases) {
    AppSettings->SetString(ContactsFileKey, c.File);
    Run([&](TfrmAddressBook& d) {
      EXPECT_EQ(Rows(d), (std::vector<TRow>{{"Zorvane contacts", "Ann", "ann@example.com"}}));
      EXPECT_TRUE(Child<QLabel>(d, "lblImport").isVisible());
      EXPECT_EQ(Child<QLabel>(d, "lblImport").text().toStdString(), c.Message);
      d.reject();
    });
    // The text under the list and the log line carry the same message.
    EXPECT_NE(App.LogFileText().find("Error getting imported contacts: " + c.Message),
              std::string::npos);
  }
}

// Contacts exported in UTF-16 are listed as any others; the line under the list goes.
TEST_F(AddressBookFormTest, Utf16ContactsAreImported) {
  std::string bytes = "\xFF\xFE";
  // Each character of the card followed by a zero byte gives its little-endian UTF-16 form, which
  // holds because the card is plain ASCII.
  for (const char c : Card("Zoe", "zoe@example.com")) bytes += std::string{c, '\0'};
  WriteFileText(ContactsFile, bytes);
  AppSettings->SetString(ContactsFileKey, ContactsFile);
  Run([](TfrmAddressBook& d) {
    EXPECT_EQ(Rows(d), (std::vector<TRow>{{"Imported contacts", "Zoe", "zoe@example.com"}}));
    // A hidden lblImport shows the import succeeded with no message to give.
    EXPECT_FALSE(Child<QLabel>(d, "lblImport").isVisible());
    d.reject();
  });
}

}  // namespace

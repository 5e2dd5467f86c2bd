// The send-file dialog and the two pages of the address book.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "DialogTestSupport.h"
#include "ModalScript.h"
#include "ScreenshotSupport.h"
#include "core/uAppSettings.h"
#include "services/uAddressBook.h"
#include "ui/uAddressBookForm.h"
#include "ui/uSendFile.h"

namespace {

// Fills the address book with three contacts and points the contacts-file setting at a vCard file
// with two more. The address book list then shows names from both, as AddressBookPages relies on
// when it checks Dora Quinn.
class DialogShots : public ::testing::Test {
 protected:
  TDialogTestApp App;

  DialogShots() {
    for (const auto& [name, email] : {std::pair{"Ann Lee", "ann.lee@example.com"},
                                      {"Bob Marsh", "bob@example.org"},
                                      {"Carla Diaz", "carla.diaz@example.net"}})
      AddressBook->AddContact(name, email);
    // The second card is a version 4.0 card with non-ASCII UTF-8 bytes in its name and a PREF
    // parameter on its EMAIL line.
    WriteFileText(
        App.Path("contacts.vcf"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora Quinn\r\nEMAIL:dora@example.com\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Erik S\xC3\xB8rensen\r\n"
        "EMAIL;PREF=1:erik@example.dk\r\nEND:VCARD\r\n");
    AppSettings->SetString(ContactsFileKey, App.Path("contacts.vcf"));
  }
};

TEST_F(DialogShots, SendFile) {
  const std::string file = App.Path("Quarterly report.pdf");
  // A file of 2516582 bytes, about 2.4 MiB, for the dialog to send.
  WriteFileText(file, std::string(2516582, 'x'));
  TUploadFileInfo info;
  info.FileName = file;
  TModalScript script(30000);
  // The script acts on the dialog while SendFile's modal loop is running, then rejects it so that
  // loop ends.
  script.Then<TfrmSendFile>([](TfrmSendFile& d) {
    d.findChild<QPlainTextEdit*>("edTo")->setPlainText(
        "ann.lee@example.com\ncarla.diaz@example.net");
    d.findChild<QCheckBox*>("chUsePassword")->setChecked(true);
    SaveScreenshot(d, "send-file-password-empty");  // the grey placeholder
    d.findChild<QLineEdit*>("edPassword")->setText("correct horse");
    SaveScreenshot(d, "send-file");
    // The show-password action is looked up as a child of the password field, not of the dialog.
    d.findChild<QLineEdit*>("edPassword")->findChild<QAction*>("actShowPassword")->trigger();
    SaveScreenshot(d, "send-file-password-shown");
    d.reject();
  });
  EXPECT_FALSE(TfrmSendFile::SendFile(info));
}

TEST_F(DialogShots, AddressBookPages) {
  std::vector<std::string> emails;
  TModalScript script(30000);
  script.Then<TfrmAddressBook>([](TfrmAddressBook& d) {
    // The list is checked only after ImportingContacts turns false. Dora Quinn comes from the
    // file, and findItems on a name not yet listed returns an empty list, whose first() must not
    // be called.
    ASSERT_TRUE(WaitUntil([&] { return !d.ImportingContacts(); }));
    auto* list = d.findChild<QTreeWidget*>("lvContacts");
    // MatchRecursive also searches child items, so names that sit under a parent item are found.
    for (const char* name : {"Ann Lee", "Dora Quinn"})
      list->findItems(name, Qt::MatchExactly | Qt::MatchRecursive)
          .first()
          ->setCheckState(0, Qt::Checked);
    // Bob is made current so the editor opened by btnEdit shows his entry.
    list->setCurrentItem(
        list->findItems("Bob Marsh", Qt::MatchExactly | Qt::MatchRecursive).first());
    SaveScreenshot(d, "address-book-list");
    Click(d, "btnEdit");
    SaveScreenshot(d, "address-book-editor");
    d.reject();
  });
  EXPECT_FALSE(TfrmAddressBook::Execute(emails));
}

// A contacts file that is never read: the dialog says why under the list.
TEST_F(DialogShots, AddressBookWithARefusedFile) {
  // The setting names a device rather than a vCard file.
  AppSettings->SetString(ContactsFileKey, "/dev/zero");
  std::vector<std::string> emails;
  TModalScript script(30000);
  script.Then<TfrmAddressBook>([](TfrmAddressBook& d) {
    ASSERT_TRUE(WaitUntil([&] { return !d.ImportingContacts(); }));
    SaveScreenshot(d, "address-book-refused-file");
    d.reject();
  });
  EXPECT_FALSE(TfrmAddressBook::Execute(emails));
}

}  // namespace

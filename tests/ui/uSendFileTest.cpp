#include "ui/uSendFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "DialogTestSupport.h"
#include "ModalScript.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uUtils.h"
#include "services/uAddressBook.h"
#include "support/Servers.h"
#include "ui/uAddressBookForm.h"
#include "ui/uMainForm.h"

namespace {

using TStrings = std::vector<std::string>;

const char* const DefaultComments =
    "Hello!\r\nThis file is sent through Zorvane. It is fast and secure file sharing service.";

QPlainTextEdit& Box(TfrmSendFile& d, const char* name) {
  return Child<QPlainTextEdit>(d, name);
}
QLineEdit& Edit(TfrmSendFile& d, const char* name) {
  return Child<QLineEdit>(d, name);
}
QString LabelText(TfrmSendFile& d, const char* name) {
  return Child<QLabel>(d, name).text();
}

class SendFileTest : public ::testing::Test {
 protected:
  TDialogTestApp App;
  std::string Report = App.Path("report.pdf");
  std::string Letter = App.Path("letter.doc");

  SendFileTest() {
    WriteFileText(Report, std::string(1536, 'r'));
    WriteFileText(Letter, std::string(3 * 1048576 + 300000, 'l'));
  }

  // A record whose every field the dialog must leave alone or replace.
  static TUploadFileInfo Untouched(const std::string& fileName) {
    TUploadFileInfo info;
    info.FileName = fileName;
    info.Recipients = "old recipients";
    info.Subject = "old subject";
    info.Message = "old message";
    info.Password = "old password";
    info.UsePassword = true;
    info.ChunkProcessorName = "old processor";
    info.FileSize = 42;
    return info;
  }

  // Opens the dialog for FileName and runs Action in it; returns SendFile's result.
  bool Run(TUploadFileInfo& info, std::function<void(TfrmSendFile&)> action) {
    TModalScript script;
    script.Then<TfrmSendFile>(std::move(action));
    return TfrmSendFile::SendFile(info);
  }

  // Chooses a file in the open-file dialog. The dialog leaves its name box alone while
  // that has the focus, as it would under a person's typing: take the focus away first.
  static void ChooseFile(QFileDialog& dialog, const std::string& path) {
    if (QWidget* focused = dialog.focusWidget()) focused->clearFocus();
    dialog.selectFile(QString::fromStdString(path));
  }

  // Answers the open-file dialog of "Pick another file..." with Path, or cancels it.
  static void PickFile(TModalScript& script, const std::string& path) {
    script.Then<QFileDialog>([path](QFileDialog& dialog) {
      if (path.empty()) {
        dialog.reject();
        return;
      }
      ChooseFile(dialog, path);
      static_cast<QDialog&>(dialog).accept();  // as its "Open" button does
    });
  }
};

TEST_F(SendFileTest, AFolderIsRefusedBeforeAnyDialogShows) {
  TUploadFileInfo info = Untouched(App.Folder());
  const TUploadFileInfo before = info;
  EXPECT_FALSE(TfrmSendFile::SendFile(info));
  EXPECT_EQ(info, before);
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  EXPECT_EQ(App.Platform().Questions()[0].Text,
            "Sorry, Zorvane does not support sending folders yet!");
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_OK | MB_ICONWARNING);
}

// A pipe or a device would block the dialog while it asks for the size: it is refused
// with the reason, when dropped and when picked.
TEST_F(SendFileTest, WhatIsNotARegularFileIsRefused) {
  const std::string pipe = App.Path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string refusal = "\"" + pipe + "\" is not a regular file and cannot be sent";
  TUploadFileInfo info = Untouched(pipe);
  try {
    (void)TfrmSendFile::SendFile(info);
    ADD_FAILURE() << "a pipe was accepted";
  } catch (const EUserError& e) {
    EXPECT_EQ(e.Message(), refusal);
  }
  EXPECT_EQ(info, Untouched(pipe));

  info = Untouched(Report);
  TModalScript script;
  script.Then<TfrmSendFile>([&](TfrmSendFile& d) {
    Click(d, "btnBrowse");
    EXPECT_EQ(App.Platform().HandledErrors(), TStrings{"EUserError: " + refusal});
    EXPECT_EQ(LabelText(d, "lblFileName"), "report.pdf");
    EXPECT_EQ(Edit(d, "edSubject").text(), "report.pdf");
    Box(d, "edTo").setPlainText("ann@example.com");
    Click(d, "edSendFile");
  });
  PickFile(script, pipe);
  ASSERT_TRUE(TfrmSendFile::SendFile(info));
  EXPECT_EQ(info.FileName, Report);
}

// The dialog starts with its initial texts, shows the file, and on "Send file" fills the
// whole record: lines joined by CR LF, the size of the file, no password.
TEST_F(SendFileTest, ShowsTheFileAndFillsTheRecord) {
  TUploadFileInfo info = Untouched(Report);
  const bool sent = Run(info, [](TfrmSendFile& d) {
    EXPECT_EQ(d.windowTitle(), "Send file...");
    EXPECT_EQ(d.size(), QSize(469, 398));
    EXPECT_EQ(LabelText(d, "lblFileName"), "report.pdf");
    const QString type = QMimeDatabase().mimeTypeForName("application/pdf").comment();
    EXPECT_EQ(LabelText(d, "lblFileDescription"), type + ", 1.5 KB");
    EXPECT_FALSE(Child<QLabel>(d, "imgFileIcon").pixmap().isNull());
    EXPECT_EQ(Edit(d, "edSubject").text(), "report.pdf");
    EXPECT_EQ(Box(d, "edTo").toPlainText(), "");
    EXPECT_FALSE(Child<QCheckBox>(d, "chUsePassword").isChecked());
    EXPECT_TRUE(Child<QPushButton>(d, "edSendFile").isDefault());
    // The password box holds no text of its own: its caption is a grey placeholder.
    EXPECT_EQ(Edit(d, "edPassword").text(), "");
    EXPECT_EQ(Edit(d, "edPassword").placeholderText(), "Password");
    EXPECT_EQ(Edit(d, "edPassword").echoMode(), QLineEdit::Password);
    Box(d, "edTo").setPlainText("ann@example.com\nbob@example.com");
    Click(d, "edSendFile");
  });
  ASSERT_TRUE(sent);
  TUploadFileInfo expected;
  expected.FileName = Report;
  expected.Recipients = "ann@example.com\r\nbob@example.com";
  expected.Subject = "report.pdf";
  expected.Message = DefaultComments;
  expected.Password = "";
  expected.UsePassword = false;
  expected.ChunkProcessorName = "LZip (default)";
  expected.FileSize = 1536;
  EXPECT_EQ(info, expected);
  EXPECT_TRUE(App.Platform().Questions().empty());
}

// Every address, whatever separates it from the next (comma, semicolon, line break), must
// be one; the first that is not is named and selected, and the dialog stays open. The
// record lists the addresses one per line.
TEST_F(SendFileTest, EveryRecipientIsCheckedAndTheFirstBadOneIsNamed) {
  const std::string none = "Please, enter at least one e-mail address into \"To\" field!";
  auto bad = [](const std::string& address) {
    return "\"" + address + "\" is not an e-mail address. Please, correct it in the \"To\" field!";
  };
  struct {
    const char* To;
    std::string Message;        // empty: sent
    const char* Recipients;     // what the record holds when sent
    const char* Selected = "";  // what the box selects when it stays
  } cases[] = {
      {"", none, ""},
      {" \n , ; ", none, ""},
      {"Bob Smith", bad("Bob Smith"), "", "Bob Smith"},
      {"bob@", bad("bob@"), "", "bob@"},
      {"@", bad("@"), "", "@"},
      {"bob at example.com", bad("bob at example.com"), "", "bob at example.com"},
      {"ann@example.com\nBob Smith\nbob@", bad("Bob Smith"), "", "Bob Smith"},
      {"\xC3\xA9mile@example.fr, ann@localhost", bad("ann@localhost"), "", "ann@localhost"},
      {"  x@y.org  ", "", "x@y.org"},
      {"ann@example.com, bob@example.org;carl@example.net\n\ndee@example.com\n", "",
       "ann@example.com\r\nbob@example.org\r\ncarl@example.net\r\ndee@example.com"},
  };
  size_t questions = 0;
  for (const auto& c : cases) {
    TUploadFileInfo info = Untouched(Report);
    bool stayed = false;
    QString selected;
    const bool sent = Run(info, [&](TfrmSendFile& d) {
      Box(d, "edTo").setPlainText(QString::fromStdString(c.To));
      Click(d, "edSendFile");
      stayed = d.isVisible();
      selected = Box(d, "edTo").textCursor().selectedText();
      if (stayed) d.reject();
    });
    EXPECT_EQ(sent, c.Message.empty()) << c.To;
    EXPECT_EQ(stayed, !c.Message.empty()) << c.To;
    if (c.Message.empty()) {
      EXPECT_EQ(info.Recipients, c.Recipients) << c.To;
      continue;
    }
    ASSERT_EQ(App.Platform().Questions().size(), ++questions) << c.To;
    EXPECT_EQ(App.QuestionTexts().back(), c.Message);
    EXPECT_EQ(App.Platform().Questions().back().Style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(selected.toStdString(), c.Selected) << c.To;
  }
}

TEST_F(SendFileTest, CancelLeavesTheRecordUntouched) {
  for (const char* how : {"button", "escape", "close box"}) {
    TUploadFileInfo info = Untouched(Report);
    const TUploadFileInfo before = info;
    const bool sent = Run(info, [&](TfrmSendFile& d) {
      Box(d, "edTo").setPlainText("ann@example.com");
      Child<QCheckBox>(d, "chUsePassword").setChecked(true);
      if (std::string(how) == "button")
        Click(d, "edCancel");
      else if (std::string(how) == "escape")
        QTest::keyClick(&Edit(d, "edSubject"), Qt::Key_Escape);
      else
        d.close();
    });
    EXPECT_FALSE(sent) << how;
    EXPECT_EQ(info, before) << how;
  }
}

// The password row shows with the box ticked; the processor follows the box, and the
// password is the field's text either way. What is typed is the password, nothing before
// it.
TEST_F(SendFileTest, PasswordRowAndProcessor) {
  struct {
    const char* Name;
    std::vector<bool> Clicks;  // states of the box after each click
    const char* Typed;         // nullptr: the field is left empty
    bool UsePassword;
    const char* Password;
    const char* Processor;
  } cases[] = {
      {"ticked, typed", {true}, "s3cret pass", true, "s3cret pass", "LZip_AES256"},
      {"ticked and cleared", {true, false}, nullptr, false, "", "LZip (default)"},
      {"typed, then cleared", {true, false}, "typed", false, "typed", "LZip (default)"},
      {"never ticked", {}, nullptr, false, "", "LZip (default)"},
  };
  for (const auto& c : cases) {
    TUploadFileInfo info = Untouched(Report);
    ASSERT_TRUE(Run(info, [&](TfrmSendFile& d) {
      QWidget* row[] = {&Child<QLabel>(d, "imgLock"), &Edit(d, "edPassword"),
                        &Child<QLabel>(d, "lblMoreInfo")};
      for (QWidget* w : row) EXPECT_FALSE(w->isVisible()) << c.Name;
      auto& box = Child<QCheckBox>(d, "chUsePassword");
      for (bool ticked : c.Clicks) {
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
        ASSERT_EQ(box.isChecked(), ticked) << c.Name;
        for (QWidget* w : row) EXPECT_EQ(w->isVisible(), ticked) << c.Name;
        if (ticked) {
          EXPECT_EQ(d.focusWidget(), &Edit(d, "edPassword")) << c.Name;
          if (c.Typed) QTest::keyClicks(d.focusWidget(), c.Typed);
        }
      }
      Box(d, "edTo").setPlainText("ann@example.com");
      Click(d, "edSendFile");
    })) << c.Name;
    EXPECT_EQ(info.UsePassword, c.UsePassword) << c.Name;
    EXPECT_EQ(info.Password, c.Password) << c.Name;
    EXPECT_EQ(info.ChunkProcessorName, c.Processor) << c.Name;
  }
}

// Ticked with nothing typed, "Send file" asks for the password and keeps the dialog open
// with the keyboard in the box; a password typed then is sent.
TEST_F(SendFileTest, AProtectedFileWithoutAPasswordIsNotSent) {
  TUploadFileInfo info = Untouched(Report);
  ASSERT_TRUE(Run(info, [&](TfrmSendFile& d) {
    Box(d, "edTo").setPlainText("ann@example.com");
    auto& box = Child<QCheckBox>(d, "chUsePassword");
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    Edit(d, "edSubject").setFocus();
    Click(d, "edSendFile");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(App.QuestionTexts(),
              TStrings{"Please, enter the password that protects this file, or untick \"Protect "
                       "this file with password\"."});
    EXPECT_EQ(App.Platform().Questions().back().Style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(d.focusWidget(), &Edit(d, "edPassword"));
    QTest::keyClicks(d.focusWidget(), "tiger");
    QTest::keyClick(d.focusWidget(), Qt::Key_Return);  // the default button
  }));
  EXPECT_TRUE(info.UsePassword);
  EXPECT_EQ(info.Password, "tiger");
  EXPECT_EQ(info.ChunkProcessorName, "LZip_AES256");
}

// The password is masked; the eye at the box's end shows it and hides it again.
TEST_F(SendFileTest, ThePasswordIsMaskedAndTheEyeShowsIt) {
  TUploadFileInfo info = Untouched(Report);
  Run(info, [&](TfrmSendFile& d) {
    auto& box = Child<QCheckBox>(d, "chUsePassword");
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    QLineEdit& password = Edit(d, "edPassword");
    QTest::keyClicks(&password, "open sesame");
    EXPECT_EQ(password.text(), "open sesame");
    EXPECT_NE(password.displayText(), "open sesame");
    auto* eye = password.findChild<QAction*>("actShowPassword");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->toolTip(), "Show password");
    const QImage hidden = eye->icon().pixmap(16, 16).toImage();
    eye->trigger();
    EXPECT_EQ(password.echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password.displayText(), "open sesame");
    EXPECT_EQ(eye->toolTip(), "Hide password");
    EXPECT_NE(eye->icon().pixmap(16, 16).toImage(), hidden) << "the eye is struck through";
    eye->trigger();
    EXPECT_EQ(password.echoMode(), QLineEdit::Password);
    EXPECT_EQ(password.text(), "open sesame");
    d.reject();
  });
}

// A subject filled in from the file's name follows the file picked instead; a subject
// the user typed stays; a cancelled pick changes nothing.
TEST_F(SendFileTest, PickAnotherFileAndTheSubject) {
  TUploadFileInfo info = Untouched(Report);
  TModalScript script;
  script.Then<TfrmSendFile>([&](TfrmSendFile& d) {
    EXPECT_EQ(Edit(d, "edSubject").text(), "report.pdf");
    Click(d, "btnBrowse");  // picks letter.doc
    EXPECT_EQ(Edit(d, "edSubject").text(), "letter.doc");
    EXPECT_EQ(LabelText(d, "lblFileName"), "letter.doc");
    EXPECT_TRUE(LabelText(d, "lblFileDescription").endsWith(", 3.29 MB"))
        << LabelText(d, "lblFileDescription").toStdString();
    Click(d, "btnBrowse");  // cancelled
    EXPECT_EQ(LabelText(d, "lblFileName"), "letter.doc");
    Edit(d, "edSubject").setText("Quarterly figures");
    Click(d, "btnBrowse");  // picks report.pdf
    EXPECT_EQ(Edit(d, "edSubject").text(), "Quarterly figures");
    EXPECT_EQ(LabelText(d, "lblFileName"), "report.pdf");
    Edit(d, "edSubject").setText("");
    Click(d, "btnBrowse");  // picks letter.doc
    EXPECT_EQ(Edit(d, "edSubject").text(), "letter.doc") << "an empty subject is filled";
    Box(d, "edTo").setPlainText("ann@example.com");
    Click(d, "edSendFile");
  });
  script.Then<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.directory().absolutePath().toStdString() + "/", App.Folder());
    ChooseFile(dialog, Letter);
    static_cast<QDialog&>(dialog).accept();
  });
  PickFile(script, "");
  PickFile(script, Report);
  PickFile(script, Letter);
  ASSERT_TRUE(TfrmSendFile::SendFile(info));
  EXPECT_EQ(info.FileName, Letter);
  EXPECT_EQ(info.FileSize, 3 * 1048576 + 300000);
  EXPECT_EQ(info.Subject, "letter.doc");
}

// Contacts checked in the address book are appended below what the box holds; the
// keyboard is then at the end of the box, on a line of its own, so that the next address
// typed joins them instead of replacing them.
TEST_F(SendFileTest, AddressBookAppendsCheckedContacts) {
  AddressBook->AddContact("Carl", "carl@example.com");
  AddressBook->AddContact("Ann", "ann@example.com");
  AddressBook->AddContact("Bob", "bob@example.com");
  struct {
    const char* Before;
    bool Done;
    const char* After;
  } cases[] = {
      {"first@example.com", true, "first@example.com\nann@example.com\ncarl@example.com\n"},
      {"first@example.com\n", true, "first@example.com\nann@example.com\ncarl@example.com\n"},
      {"", true, "ann@example.com\ncarl@example.com\n"},
      {"first@example.com", false, "first@example.com"},
  };
  for (const auto& c : cases) {
    TUploadFileInfo info = Untouched(Report);
    TModalScript script;
    script.Then<TfrmSendFile>([&](TfrmSendFile& d) {
      auto& to = Box(d, "edTo");
      to.setPlainText(c.Before);
      to.setFocus(Qt::TabFocusReason);  // all selected, as the Tab key leaves it
      QTest::mouseClick(&Child<QLabel>(d, "Label3"), Qt::LeftButton);
      EXPECT_EQ(to.toPlainText().toStdString(), c.After) << c.Before;
      if (c.Done) {
        EXPECT_EQ(d.focusWidget(), &to) << c.Before;
        EXPECT_FALSE(to.textCursor().hasSelection()) << c.Before;
        QTest::keyClicks(&to, "dee@example.com");
        EXPECT_EQ(to.toPlainText().toStdString(), std::string(c.After) + "dee@example.com");
      }
      d.reject();
    });
    script.Then<TfrmAddressBook>([&](TfrmAddressBook& book) {
      auto& list = Child<QTreeWidget>(book, "lvContacts");
      for (const char* name : {"Carl", "Ann"})
        list.findItems(name, Qt::MatchExactly | Qt::MatchRecursive)
            .first()
            ->setCheckState(0, Qt::Checked);
      if (c.Done)
        Click(book, "btnDone");
      else
        book.close();
    });
    EXPECT_FALSE(TfrmSendFile::SendFile(info));
  }
}

// Reached with Tab the recipients are selected, to be typed over; coming back to the
// window leaves the cursor where it was. Tab follows the form; the "Address Book" link
// comes last, one Shift+Tab back from the recipients.
TEST_F(SendFileTest, RecipientsBoxSelectsAllOnTabAndTabFollowsTheForm) {
  TUploadFileInfo info = Untouched(Report);
  Run(info, [](TfrmSendFile& d) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto& to = Box(d, "edTo");
    EXPECT_EQ(QApplication::focusWidget(), &to) << "the recipients box has the focus first";
    to.setPlainText("ann@example.com\nbob@example.com");
    Edit(d, "edSubject").setFocus(Qt::TabFocusReason);
    to.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(to.textCursor().selectedText().size(), to.toPlainText().size());
    to.moveCursor(QTextCursor::End);
    Edit(d, "edSubject").setFocus(Qt::ActiveWindowFocusReason);
    to.setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(to.textCursor().hasSelection());
    EXPECT_EQ(to.textCursor().position(), to.toPlainText().size());

    std::vector<std::string> order;
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // The password field is skipped while hidden.
    EXPECT_EQ(order, (TStrings{"edSubject", "edComments", "chUsePassword", "edSendFile", "edCancel",
                               "btnBrowse", "Label3", "edTo"}));
    QTest::keyClick(&to, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Label3");
    d.reject();
  });
}

// The "Address Book" link opens the address book from the keyboard: Enter or Space on it.
TEST_F(SendFileTest, TheAddressBookLinkWorksFromTheKeyboard) {
  AddressBook->AddContact("Ann", "ann@example.com");
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    TUploadFileInfo info = Untouched(Report);
    TModalScript script;
    script.Then<TfrmSendFile>([&](TfrmSendFile& d) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
      ASSERT_EQ(QApplication::focusWidget(), &Box(d, "edTo"));
      QTest::keyClick(&Box(d, "edTo"), Qt::Key_Backtab);
      ASSERT_EQ(QApplication::focusWidget(), &Child<QLabel>(d, "Label3"));
      QTest::keyClick(QApplication::focusWidget(), key);
      EXPECT_EQ(Box(d, "edTo").toPlainText(), "ann@example.com\n");
      // The keyboard goes back to the recipients when the window is active again.
      EXPECT_EQ(d.focusWidget(), &Box(d, "edTo"));
      d.reject();
    });
    script.Then<TfrmAddressBook>([](TfrmAddressBook& book) {
      Child<QTreeWidget>(book, "lvContacts")
          .findItems("Ann", Qt::MatchExactly | Qt::MatchRecursive)
          .first()
          ->setCheckState(0, Qt::Checked);
      Click(book, "btnDone");
    });
    EXPECT_FALSE(TfrmSendFile::SendFile(info));
    EXPECT_TRUE(script.AllStarted()) << key;
  }
}

TEST_F(SendFileTest, CommentsHoldAtMostTenThousandCharacters) {
  TUploadFileInfo info = Untouched(Report);
  ASSERT_TRUE(Run(info, [](TfrmSendFile& d) {
    Box(d, "edComments").setPlainText(QString(10005, 'c'));
    EXPECT_EQ(Box(d, "edComments").toPlainText().size(), TfrmSendFile::MaxCommentsLength);
    Box(d, "edTo").setPlainText("ann@example.com");
    Click(d, "edSendFile");
  }));
  EXPECT_EQ(info.Message, std::string(10000, 'c'));
}

// The road from the main window's one entry for sending to the reference service and
// back: two contacts picked in the address book, a password, and the pickup that asks
// for it. The notice names both recipients, and the file comes back unchanged.
TEST(SendFileRoad, TwoContactsAndAPasswordFromTheMainWindow) {
  TDialogTestApp App;
  TReferenceService service;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  AppSettings->SetString("UserName", "demo");
  AppSettings->SetString("Password", "demo");
  AppSettings->SetString("DownloadDir", App.Path("received"));
  std::filesystem::create_directories(App.Path("received"));
  AddressBook->AddContact("Carl", "carl@example.com");
  AddressBook->AddContact("Ann", "ann@example.com");
  AddressBook->AddContact("Bob", "bob@example.com");
  std::string data;
  for (int i = 0; i < 30000; ++i) data += "plan line " + std::to_string(i) + "\n";
  const std::string file = App.Path("plan.txt");
  WriteFileText(file, data);
  TfrmMain main;
  main.show();  // the window's redraw tick is where the pickup asks for the password

  TModalScript script(60000);
  script.Then<TfrmSendFile>([](TfrmSendFile& d) {
    QTest::mouseClick(&Child<QLabel>(d, "Label3"), Qt::LeftButton);
    EXPECT_EQ(Box(d, "edTo").toPlainText(), "ann@example.com\ncarl@example.com\n");
    auto& box = Child<QCheckBox>(d, "chUsePassword");
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    Edit(d, "edPassword").setText("s3cret");
    Edit(d, "edSubject").setText("The plan");
    Click(d, "edSendFile");
  });
  script.Then<TfrmAddressBook>([](TfrmAddressBook& book) {
    auto& list = Child<QTreeWidget>(book, "lvContacts");
    for (const char* name : {"Carl", "Ann"})
      list.findItems(name, Qt::MatchExactly | Qt::MatchRecursive)
          .first()
          ->setCheckState(0, Qt::Checked);
    Click(book, "btnDone");
  });
  main.DoSend(file);
  ASSERT_TRUE(script.AllStarted());
  ASSERT_TRUE(WaitUntil([] { return !TransferManager->Running(); }, std::chrono::seconds(60)));
  const std::string fileID = TransferManager->GetFileID();
  ASSERT_FALSE(fileID.empty());
  const std::string notice = ReadFileText(service.DataPath("outbox/" + fileID + ".txt"));
  EXPECT_NE(notice.find("To: ann@example.com\r\nCc: carl@example.com\r\nSubject: The plan\r\n"),
            std::string::npos)
      << notice;
  EXPECT_EQ(notice.find("bob@example.com"), std::string::npos);

  // Picked up again: the pickup asks for the password, and the file is the same.
  App.Platform().QueuePassword("s3cret");
  OnNextModal([&](QWidget* dialog) {
    auto* input = qobject_cast<QInputDialog*>(dialog);
    input->setTextValue(QString::fromStdString(fileID));
    input->accept();
  });
  main.ADownloadFile->trigger();
  ASSERT_TRUE(WaitUntil([] { return !TransferManager->Running(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(App.Platform().HandledErrors().empty());
  EXPECT_EQ(App.Platform().PasswordDialogs(), 1);
  EXPECT_TRUE(ReadFileText(App.Path("received/plan.txt")) == data);
}

}  // namespace

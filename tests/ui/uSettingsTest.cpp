/*
 * Tests for the settings window, driven the way a user would through QTest clicks and keys. Each
 * test first stores values through AppSettings, then builds the form, shows it and reads the
 * widgets. After OK it reads the stored strings back with Raw, so what was typed and what was
 * written are checked separately. File and folder choosers are answered ahead of time with a
 * TModalScript, and the platform double records shell opens, played sounds, questions and handled
 * errors. The fixture builds the form lazily, so settings set at the start of a test are the ones
 * the form loads.
 */
#include "ui/uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <memory>

#include "ModalScript.h"
#include "SettingsTestSupport.h"
#include "UiTestSupport.h"
#include "chunks/uCUDA.h"
#include "core/uReg.h"
#include "services/uLinks.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "transfer/PipelineSupport.h"
#include "ui/uCustomShape.h"
#include "ui/uFormStyle.h"
#include "ui/uResImageProvider.h"
#include "webservice/uUserInfo.h"

namespace {
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The sound list as it stands with no added file: "(None)" first, the built-in names, and
// "Browse..." last. A stored file is inserted at index 1, so this list no longer matches once one
// is added.
const QStringList BuiltInSounds = {"(None)", "camera_click", "rollover", "success", "Browse..."};

// Collects the item texts in index order so that a matcher can check the whole list, order
// included, in one expectation.
QStringList Items(const QComboBox& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
  return items;
}

// As a person does: types the path into the dialog's file name box and presses Enter.
void TypeFileName(QFileDialog& dialog, const std::string& path) {
  // The line edit is found only when the dialog is built from Qt widgets. When it is missing,
  // ASSERT_NE returns from this helper only, and the test goes on to fail on whatever it expects
  // next.
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromStdString(path));
  // Enter makes the dialog check the typed path against its file mode, as it would for a typed
  // name, rather than taking it unchecked.
  QTest::keyClick(edit, Qt::Key_Return);
}

// Reads the stored text itself, without going through the form, so tests see exact values such as
// "True" or "(None)".
std::string Raw(const char* key) {
  return AppSettings->GetString(key);
}

class SettingsTest : public ::testing::Test {
 protected:
  // Built on first use, after the test has stored its settings, so the constructor and the first
  // show load those values.
  TfrmSettings& Form() {
    if (!FForm) FForm = std::make_unique<TfrmSettings>();
    return *FForm;
  }
  // A window made afresh, as a new run would make it.
  TfrmSettings& NewForm() {
    // The old window is destroyed before the new one is built, so two forms never exist at once.
    // Cases that depend on what the constructor reads, such as slider labels or the GPU list, use
    // this.
    FForm.reset();
    return Form();
  }
  void Set(const char* key, const std::string& value) { AppSettings->SetString(key, value); }

  // The body runs after App is constructed, so AppSettings already exists here. Pointing at an
  // unreachable service keeps account refreshes off the network; tests that need answers replace
  // the URL.
  SettingsTest() { AppSettings->SetString("ServiceURL", UnreachableService); }

  TDesktopTestApp App;
  // Members are destroyed in reverse order of declaration, so the form goes before App and its
  // services.
  std::unique_ptr<TfrmSettings> FForm;  // last: gone before the program's services
};

TEST_F(SettingsTest, WindowTabsAndPages) {
  TfrmSettings& form = Form();
  EXPECT_EQ(form.windowTitle(), "Zorvane settings...");
  EXPECT_FALSE(form.isVisible());  // created hidden
  form.show();
  EXPECT_EQ(form.size(), QSize(414, 413));
  // A minimum equal to the maximum makes the window fixed in size.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_TRUE(form.btnOK->isDefault());
  EXPECT_EQ(form.btnCancel->text(), "Cancel");

  // The first four tabs sit side by side, 72 pixels wide from x = 0. "About us" ends at 341 + 73 =
  // 414, which is the window's width, so it is flush with the right edge.
  struct {
    TShape* Tab;
    const char* Caption;
    QRect Geometry;
  } tabs[] = {{form.shpAccount, "Account", {0, 0, 72, 65}},
              {form.shpTweeks, "Tweaks", {72, 0, 72, 65}},
              {form.shpAdvanced, "Advanced", {144, 0, 72, 65}},
              {form.shpNVidia, "GPU", {216, 0, 72, 65}},
              {form.shpAboutUs, "About us", {341, 0, 73, 65}}};
  for (const auto& tab : tabs) {
    EXPECT_EQ(tab.Tab->FCaption, tab.Caption);
    EXPECT_EQ(tab.Tab->geometry(), tab.Geometry) << tab.Caption;
    ASSERT_NE(tab.Tab->FImage, nullptr);
    EXPECT_EQ(tab.Tab->FImage->size(), QSize(32, 32));
    EXPECT_EQ(tab.Tab->cursor().shape(), Qt::PointingHandCursor);
  }
  EXPECT_EQ(form.pcPages->currentIndex(), 0);
  EXPECT_TRUE(form.shpAccount->Checked());

  // Any mouse button on a tab shows the page of its tag and checks it alone.
  const int order[] = {3, 1, 4, 2, 0};
  // Visits every tag once, out of sequence. Odd tags are pressed with the right button and even
  // tags with the left, so both buttons are covered.
  for (int tag : order) {
    QTest::mousePress(form.Tabs[tag], tag % 2 ? Qt::RightButton : Qt::LeftButton);
    EXPECT_EQ(form.pcPages->currentIndex(), tag);
    // Tabs is indexed by tag, and the tag equals the page index. After each press exactly one tab
    // reports Checked.
    for (int other = 0; other < 5; ++other) EXPECT_EQ(form.Tabs[other]->Checked(), other == tag);
  }
}

TEST_F(SettingsTest, ShowsCentredOnTheMainWindowAndOnItsScreen) {
  QWidget main;
  main.setWindowFlags(Qt::FramelessWindowHint);
  // Frameless, the main window's frame geometry is its geometry, so the two centres can be
  // compared without window decorations.
  main.setGeometry(200, 150, 173, 170);
  main.show();
  const QRect area = main.screen()->availableGeometry();
  TfrmSettings form(&main);
  form.show();
  EXPECT_EQ(form.frameGeometry().center(), main.frameGeometry().center());
  form.hide();
  // Near the bottom-right corner, a form centred on the main window would reach past the screen.
  // It must be placed inside the available area instead.
  main.move(area.right() - 100, area.bottom() - 100);  // near a corner
  form.show();
  EXPECT_TRUE(area.contains(form.frameGeometry())) << form.frameGeometry().x();
}

TEST_F(SettingsTest, NoTextIsCutOffOnAnyPage) {
  // Long values make the labels and edits as wide as they will get. No page may then report a
  // cut-off text.
  Set("UserName", "a_rather_long_user_name_2010");
  Set("EMail", "someone.with.a.long.address@example.com");
  Set("DownloadDir", "/home/someone/Documents/My Downloads");
  Set("SndStartup", "/usr/share/sounds/some/rather/long/path/to/a/sound.wav");
  TfrmSettings& form = Form();
  form.show();
  for (int page = 0; page < 5; ++page) {
    form.SelectPage(page);
    EXPECT_THAT(CutOffTexts(form), IsEmpty()) << "page " << page;
  }
}

TEST_F(SettingsTest, ShowingLoadsEverySettingAndOkWritesThemInOrder) {
  Set("UserName", "anna");
  Set("UseProxy", "yes");
  Set("ProxyHost", "proxy.local");
  Set("ProxyPort", "3128");
  Set("ThreadsCount", "8");
  Set("ChunkSize", "10485760");
  Set("NoSound", "1");
  Set("DownloadDir", "/srv/received");
  Set("ContactsFile", "/home/anna/contacts.vcf");
  Set("SndStartup", "rollover");
  Set("SndTransferStarted", "(None)");
  Set("SndTransferFinished", "");
  // The upper-case "TRUE" is still read as ticked.
  Set("UseCUDA", "TRUE");
  // Installed after the Set calls, so only writes made by the form are recorded. The empty list
  // after show proves that showing only reads.
  auto recorder = TSettingsRecorder::Install();

  TfrmSettings& form = Form();
  form.show();
  EXPECT_EQ(form.lblUserName->text(), "anna");
  EXPECT_TRUE(form.rbManualProxy->isChecked());
  EXPECT_FALSE(form.rbNoProxy->isChecked());
  EXPECT_EQ(form.edProxyServer->text(), "proxy.local");
  EXPECT_EQ(form.edProxyPort->text(), "3128");
  EXPECT_EQ(form.tbThreadsCount->value(), 8);
  // ChunkSize is kept in bytes: 10485760 / 1048576 = 10, which is the slider position.
  EXPECT_EQ(form.tbChunkSize->value(), 10);
  EXPECT_TRUE(form.chkTurnOffSound->isChecked());
  EXPECT_EQ(form.edDownloadDir->text(), "/srv/received");
  EXPECT_EQ(form.edContactsFile->text(), "/home/anna/contacts.vcf");
  EXPECT_EQ(form.cbSndStartup->currentText(), "rollover");
  EXPECT_EQ(form.cbSndTransferStarted->currentText(), "(None)");
  EXPECT_EQ(form.cbSndTransferFinished->currentIndex(), 0);  // empty: "(None)"
  EXPECT_TRUE(form.chkUseCUDA->isChecked());
  EXPECT_THAT(recorder->Writes, IsEmpty());

  // Nothing is checked: a port that is no number is stored as typed.
  form.edProxyPort->setText("no port");
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  // Writes come in this fixed order. UserName and EMail are never written: they are shown only.
  EXPECT_THAT(recorder->Writes,
              ElementsAre("UseProxy", "ProxyHost", "ProxyPort", "ThreadsCount", "ChunkSize",
                          "NoSound", "SndStartup", "SndTransferStarted", "SndTransferFinished",
                          "UseCUDA", "DownloadDir", "ContactsFile"));
  // Booleans are written back as "True" or "False", whatever spelling was stored.
  EXPECT_EQ(Raw("UseProxy"), "True");
  EXPECT_EQ(Raw("ProxyHost"), "proxy.local");
  EXPECT_EQ(Raw("ProxyPort"), "no port");
  EXPECT_EQ(Raw("ThreadsCount"), "8");
  EXPECT_EQ(Raw("ChunkSize"), "10485760");
  EXPECT_EQ(Raw("NoSound"), "True");
  EXPECT_EQ(Raw("SndStartup"), "rollover");
  EXPECT_EQ(Raw("SndTransferStarted"), "(None)");
  EXPECT_EQ(Raw("SndTransferFinished"), "(None)");  // stored as shown, plays nothing
  EXPECT_EQ(Raw("UseCUDA"), "True");
  EXPECT_EQ(Raw("UserName"), "anna");  // read only
}

TEST_F(SettingsTest, CancelEscapeAndTheCloseBoxWriteNothing) {
  Set("ProxyHost", "kept.example");
  Set("ThreadsCount", "6");
  // The settings file is compared byte for byte at the end, so nothing reached the disk either.
  const std::string before = ReadFileText(SettingsFileName());
  auto recorder = TSettingsRecorder::Install();
  TfrmSettings& form = Form();
  const std::function<void()> ways[] = {
      [&] { QTest::mouseClick(form.btnCancel, Qt::LeftButton); },
      [&] { QTest::keyClick(&form, Qt::Key_Escape); },
      [&] { form.close(); },
  };
  for (const auto& way : ways) {
    form.show();
    // Each show reloads from the settings, so the previous round's unsaved edits are replaced
    // here.
    EXPECT_EQ(form.edProxyServer->text(), "kept.example");  // unsaved edits are replaced
    EXPECT_EQ(form.tbThreadsCount->value(), 6);
    form.edProxyServer->setText("changed.example");
    form.tbThreadsCount->setValue(12);
    form.rbManualProxy->setChecked(true);
    way();
    EXPECT_FALSE(form.isVisible());
    // Hiding does not reset the widgets; only the next show does.
    EXPECT_EQ(form.edProxyServer->text(), "changed.example");  // kept while hidden
  }
  EXPECT_THAT(recorder->Writes, IsEmpty());
  EXPECT_EQ(ReadFileText(SettingsFileName()), before);
}

// The thread slider spans up to 16 and the chunk slider 1 to 20 MB. Stored values the transfers
// accept but the slider cannot show are clamped: 1000000 bytes, under 1 MB, shows at position 1
// and is stored back as 1048576. 7340033 = 7 × 1048576 + 1 shows at 7 and is stored as 7340032.
// Values that are refused (0, -3, 257, 52428801, "lots", or nothing) fall back to 4 threads and 5
// MB. 256 and 52428800 are the largest accepted, so one more falls back instead of clamping.
TEST_F(SettingsTest, SlidersShowStoredValuesWithinTheirRangesAndOkStoresThem) {
  struct {
    const char* Threads;
    const char* Chunk;
    int ThreadsPosition, ChunkPosition;
    const char* ThreadsLabel;
    const char* ChunkLabel;
    const char* StoredThreads;
    const char* StoredChunk;
  } cases[] = {
      // At their first positions the labels keep their first texts.
      {"4", "5242880", 4, 5, "4 threads", "5MB", "4", "5242880"},
      // Values the transfers take, beyond a slider's range, are clamped to it.
      {"64", "1000000", 16, 1, "16 threads", "1 Megabytes", "16", "1048576"},
      {"256", "52428800", 16, 20, "16 threads", "20 Megabytes", "16", "20971520"},
      {"$A", "7340033", 10, 7, "10 threads", "7 Megabytes", "10", "7340032"},
      // Nothing stored (a fresh install), and values the transfers refuse, show the
      // defaults, and OK writes them.
      {"", "", 4, 5, "4 threads", "5MB", "4", "5242880"},
      {"0", "0", 4, 5, "4 threads", "5MB", "4", "5242880"},
      {"-3", "52428801", 4, 5, "4 threads", "5MB", "4", "5242880"},
      {"257", "lots", 4, 5, "4 threads", "5MB", "4", "5242880"},
  };
  for (const auto& c : cases) {
    // Adds the case's inputs to every failure message.
    SCOPED_TRACE(std::string(c.Threads) + " " + c.Chunk);
    Set("ThreadsCount", c.Threads);
    Set("ChunkSize", c.Chunk);
    // A fresh window for each case, so the labels start from their first texts ("4 threads",
    // "5MB").
    TfrmSettings& form = NewForm();
    form.show();
    EXPECT_EQ(form.tbThreadsCount->value(), c.ThreadsPosition);
    EXPECT_EQ(form.tbChunkSize->value(), c.ChunkPosition);
    EXPECT_EQ(form.lblThreadsCount->text(), c.ThreadsLabel);
    EXPECT_EQ(form.lblChunkSize->text(), c.ChunkLabel);
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(Raw("ThreadsCount"), c.StoredThreads);
    EXPECT_EQ(Raw("ChunkSize"), c.StoredChunk);
  }
}

// On a fresh install, OK writes the defaults that the window shows, and each label tells
// its own slider's position.
TEST_F(SettingsTest, AFreshInstallShowsAndStoresTheDefaultTuning) {
  TfrmSettings& form = Form();
  form.show();
  form.SelectPage(2);
  EXPECT_EQ(form.tbThreadsCount->value(), 4);
  EXPECT_EQ(form.tbChunkSize->value(), 5);
  EXPECT_EQ(form.lblThreadsCount->text(), "4 threads");
  EXPECT_EQ(form.lblChunkSize->text(), "5MB");
  // Only the chunk label changes, and it takes the "N Megabytes" form once the slider moves. The
  // thread label stays.
  QTest::keyClick(form.tbChunkSize, Qt::Key_Right);
  EXPECT_EQ(form.lblChunkSize->text(), "6 Megabytes");
  EXPECT_EQ(form.lblThreadsCount->text(), "4 threads");
  QTest::keyClick(form.tbThreadsCount, Qt::Key_Left);
  EXPECT_EQ(form.lblThreadsCount->text(), "3 threads");
  EXPECT_EQ(form.lblChunkSize->text(), "6 Megabytes");
  // Both sliders return to 4 and 5, so OK stores 4 and 5 × 1048576 = 5242880.
  QTest::keyClick(form.tbThreadsCount, Qt::Key_Right);
  QTest::keyClick(form.tbChunkSize, Qt::Key_Left);
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_EQ(Raw("ThreadsCount"), "4");
  EXPECT_EQ(Raw("ChunkSize"), "5242880");
}

// Enter presses OK wherever the keyboard is: on a fresh window (its first focusable
// control is the "Click to buy credits" link), on a link, on a button after it was used.
TEST_F(SettingsTest, EnterPressesOkWhereverTheKeyboardIs) {
  const std::string chosen = App.Path("chosen");
  std::filesystem::create_directory(chosen);
  struct {
    const char* Name;
    // Moves the keyboard where the case wants it and returns that widget, for Enter to be pressed
    // there.
    std::function<QWidget*(TfrmSettings&)> Focus;  // where Enter is pressed
  } cases[] = {
      {"fresh window", [](TfrmSettings&) { return QApplication::focusWidget(); }},
      {"a link",
       [](TfrmSettings& form) {
         form.lblBuyCredits->setFocus(Qt::TabFocusReason);
         return form.lblBuyCredits;
       }},
      {"after Choose...",
       [&](TfrmSettings& form) {
         form.SelectPage(1);
         TModalScript script;
         script.Then<QFileDialog>([&](QFileDialog& dialog) {
           dialog.setDirectory(QString::fromStdString(chosen));
           static_cast<QDialog&>(dialog).accept();
         });
         QTest::mouseClick(form.btnChooseDownloadDir, Qt::LeftButton);
         // When the chooser closes, the form is not reactivated by itself under the test, so
         // activation is asked for and waited on.
         form.activateWindow();  // as the window manager does when the chooser closes
         EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
         form.btnChooseDownloadDir->setFocus(Qt::TabFocusReason);
         return form.btnChooseDownloadDir;
       }},
      {"Reset defaults",
       [](TfrmSettings& form) {
         form.SelectPage(2);
         form.btnResetDefaults->setFocus(Qt::TabFocusReason);
         return form.btnResetDefaults;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts with no download folder. The "after Choose..." case stores one, and the
    // next case must clear it again.
    Set("DownloadDir", "");
    TfrmSettings& form = NewForm();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWidget* focused = c.Focus(form);
    ASSERT_NE(focused, nullptr);
    // Makes sure Enter reaches the widget named by the case and not some other focused control.
    ASSERT_TRUE(focused->hasFocus()) << focused->metaObject()->className();
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible()) << "OK hides the window";
    // "4" is the default thread count, so reading it proves OK wrote the settings and did not only
    // hide the window.
    EXPECT_EQ(Raw("ThreadsCount"), "4") << "OK wrote the settings";
  }
  // Enter on a link must press OK without following the link.
  EXPECT_THAT(App.Platform().ShellOpens(), IsEmpty()) << "no link was followed";
  // The last case never chose a folder, so the empty value set before it is what its OK stored.
  EXPECT_EQ(Raw("DownloadDir"), "") << "the last window was never shown a folder";
}

TEST_F(SettingsTest, SliderMovesRenameTheirLabelsAndResetRestoresTheDefaultsOnlyOnOk) {
  Set("ThreadsCount", "12");
  Set("ChunkSize", "20971520");
  TfrmSettings& form = Form();
  // Before show the labels keep their first texts. Showing loads 12 threads and 20971520 / 1048576
  // = 20 MB.
  EXPECT_EQ(form.lblThreadsCount->text(), "4 threads");
  EXPECT_EQ(form.lblChunkSize->text(), "5MB");
  form.show();
  form.SelectPage(2);
  EXPECT_EQ(form.lblThreadsCount->text(), "12 threads");
  EXPECT_EQ(form.lblChunkSize->text(), "20 Megabytes");
  QTest::keyClick(form.tbThreadsCount, Qt::Key_Left);
  // Home moves the chunk slider to its minimum, 1.
  QTest::keyClick(form.tbChunkSize, Qt::Key_Home);
  EXPECT_EQ(form.lblThreadsCount->text(), "11 threads");
  EXPECT_EQ(form.lblChunkSize->text(), "1 Megabytes");

  // Reset moves the sliders but writes nothing. Its label reads "5 Megabytes" rather than "5MB"
  // because the slider's move renamed it.
  QTest::mouseClick(form.btnResetDefaults, Qt::LeftButton);
  EXPECT_EQ(form.tbThreadsCount->value(), 4);
  EXPECT_EQ(form.tbChunkSize->value(), 5);
  EXPECT_EQ(form.lblThreadsCount->text(), "4 threads");
  EXPECT_EQ(form.lblChunkSize->text(), "5 Megabytes");
  EXPECT_EQ(Raw("ThreadsCount"), "12");
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_EQ(Raw("ThreadsCount"), "4");
  EXPECT_EQ(Raw("ChunkSize"), "5242880");
}

TEST_F(SettingsTest, SoundListsHoldTheBuiltInSoundsAndTheStoredOne) {
  const std::string sound = App.Path("Door Bell.wav");
  WriteFileText(sound, "RIFF");
  Set("SndStartup", sound);
  // Matched without regard to case to the built-in "success", and OK stores the lower-case name.
  Set("SndTransferStarted", "SUCCESS");  // found without regard to case
  Set("SndTransferFinished", "no-such-sound");
  TfrmSettings& form = Form();
  form.show();
  // The stored file is placed at index 1, right after "(None)", and is selected.
  EXPECT_THAT(Items(*form.cbSndStartup),
              ElementsAre("(None)", QString::fromStdString(sound), "camera_click", "rollover",
                          "success", "Browse..."));
  EXPECT_EQ(form.cbSndStartup->currentIndex(), 1);
  EXPECT_EQ(Items(*form.cbSndTransferStarted), BuiltInSounds);
  EXPECT_EQ(form.cbSndTransferStarted->currentText(), "success");
  // An unknown name is still shown as the current choice, and OK stores it unchanged.
  EXPECT_EQ(form.cbSndTransferFinished->currentText(), "no-such-sound");  // still selectable
  EXPECT_FALSE(form.cbSndStartup->isEditable());

  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_EQ(Raw("SndStartup"), sound);
  EXPECT_EQ(Raw("SndTransferStarted"), "success");
  EXPECT_EQ(Raw("SndTransferFinished"), "no-such-sound");
}

TEST_F(SettingsTest, BrowseAddsAChosenFileAndCancellingSelectsTheItemAboveIt) {
  const std::string sound = App.Path("chime.wav");
  WriteFileText(sound, "RIFF");
  Set("SndStartup", "camera_click");
  TfrmSettings& form = Form();
  form.show();
  form.SelectPage(1);
  QComboBox& list = *form.cbSndStartup;

  TModalScript script;
  // Choosing "Browse..." and cancelling selects the item above it.
  script.Then<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  list.setFocus();
  // End selects the last item, "Browse...", which opens the chooser. Cancelling moves to the item
  // above it, and no item is added.
  QTest::keyClick(&list, Qt::Key_End);
  EXPECT_EQ(list.currentText(), "success");
  EXPECT_EQ(list.count(), 5);

  script.Then<QFileDialog>([&](QFileDialog& dialog) { TypeFileName(dialog, sound); });
  QTest::keyClick(&list, Qt::Key_End);
  // The chosen file is inserted at index 1 and selected, making six items.
  EXPECT_EQ(list.currentIndex(), 1);
  EXPECT_EQ(list.currentText().toStdString(), sound);
  EXPECT_THAT(form.dlgOpenSound->nameFilters(),
              ElementsAre("WAVE sound files (*.wav)", "All files (*)"));

  // With a file added earlier, cancelling still selects the item above "Browse...".
  script.Then<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  // With six items, the item above "Browse..." is still "success", not the added file.
  QTest::keyClick(&list, Qt::Key_End);
  EXPECT_EQ(list.currentText(), "success");

  // The next showing drops the files that were added and not stored.
  QTest::mouseClick(form.btnCancel, Qt::LeftButton);
  form.show();
  EXPECT_EQ(Items(list), BuiltInSounds);
  EXPECT_EQ(list.currentText(), "camera_click");
}

TEST_F(SettingsTest, PlayButtonsPlayWhatTheirListShowsEvenWithSoundsOff) {
  const std::string sound = App.Path("chime.wav");
  WriteFileText(sound, "RIFF");
  Set("NoSound", "True");
  Set("SndStartup", sound);
  Set("SndTransferStarted", "rollover");
  Set("SndTransferFinished", "(None)");
  TfrmSettings& form = Form();
  form.show();
  form.SelectPage(1);
  // There is one play button per sound list, in list order: startup, transfer started, transfer
  // finished.
  for (QPushButton* play : form.PlayButtons) {
    EXPECT_EQ(play->text(), "\u00bb");
    EXPECT_EQ(play->toolTip(), "Play");
  }
  // The clicks are ordered 1, 0, 2 so that the recorded order shows each button plays its own
  // list. Built-in sounds are recorded as "resource:" and files as "file:". NoSound does not
  // silence these previews.
  QTest::mouseClick(form.PlayButtons[1], Qt::LeftButton);
  QTest::mouseClick(form.PlayButtons[0], Qt::LeftButton);
  QTest::mouseClick(form.PlayButtons[2], Qt::LeftButton);  // "(None)" plays nothing
  form.cbSndTransferFinished->setCurrentText("success");
  QTest::mouseClick(form.PlayButtons[2], Qt::LeftButton);
  EXPECT_THAT(App.Platform().SoundsPlayed(),
              ElementsAre("resource:rollover", "file:" + sound, "resource:success"));
}

// A folder typed with "~" is stored as the folder in the home folder.
TEST_F(SettingsTest, ADownloadFolderTypedWithATildeIsStoredInTheHomeFolder) {
  TfrmSettings& form = Form();
  form.show();
  form.edDownloadDir->clear();
  // The trailing space is trimmed and "~" is expanded from HOME before storing.
  QTest::keyClicks(form.edDownloadDir, "~/Received files ");
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_EQ(Raw("DownloadDir"), std::string(std::getenv("HOME")) + "/Received files");
}

TEST_F(SettingsTest, NoProxyServerStillStoresServerAndPort) {
  Set("UseProxy", "True");
  Set("ProxyHost", "old.example");
  Set("ProxyPort", "8888");
  TfrmSettings& form = Form();
  form.show();
  form.SelectPage(1);
  // With no proxy, the server and port are still written, and UseProxy becomes "False".
  QTest::mouseClick(form.rbNoProxy, Qt::LeftButton);
  form.edProxyServer->setText("new.example");
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_EQ(Raw("UseProxy"), "False");
  EXPECT_EQ(Raw("ProxyHost"), "new.example");
  EXPECT_EQ(Raw("ProxyPort"), "8888");
}

TEST_F(SettingsTest, AFailedWriteIsReportedAndKeepsTheWindowOpen) {
  auto recorder = TSettingsRecorder::Install();
  // The write of NoSound fails. Writes after it never happen, the failed one is not in the list,
  // and the window stays open with the error reported.
  recorder->FailOn = "NoSound";
  TfrmSettings& form = Form();
  form.show();
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  EXPECT_THAT(recorder->Writes,
              ElementsAre("UseProxy", "ProxyHost", "ProxyPort", "ThreadsCount", "ChunkSize"));
  EXPECT_THAT(App.Platform().HandledErrors(),
              ElementsAre("EInOutError: Unable to write to " + SettingsFileName()));
}

TEST_F(SettingsTest, AccountPageShowsTheRefreshedAccountEverySecond) {
  TReferenceService service;
  Set("ServiceURL", service.HttpURL());
  Set("UserName", "demo");
  Set("Password", "demo");
  Set("EMail", "demo@example.com");
  TfrmSettings& form = Form();
  // The timer runs from construction, before the window is shown, at one tick per second.
  EXPECT_EQ(form.tmrAccountInfo->interval(), 1000);
  EXPECT_TRUE(form.tmrAccountInfo->isActive());
  // Placeholders shown until the first answer arrives.
  EXPECT_EQ(form.lblCreditsCount->text(), "...");
  EXPECT_EQ(form.lblSignupDate->text(), "(Unavailable)");
  form.show();
  EXPECT_TRUE(form.lblLoading->isVisible());
  // The window's own timer brings the answer.
  ASSERT_TRUE(WaitUntil([&] { return form.lblCreditsCount->text() == "100"; }));
  EXPECT_EQ(form.lblUserName->text(), "demo");
  EXPECT_EQ(form.lblEMail->text(), "demo@example.com");
  EXPECT_EQ(form.lblSignupDate->text(), "2010-11-30");
  EXPECT_EQ(form.lblLoading->text(), "");

  // A refused refresh shows why and keeps the last figures.
  Set("Password", "wrong");
  // Hiding and showing again starts a fresh refresh, this time with the wrong password.
  form.hide();
  form.show();
  ASSERT_TRUE(WaitUntil([] { return !UserInfoService->LastError().empty(); }));
  // Calls the tick directly, so the page reflects the finished refresh now rather than at the next
  // tick.
  form.tmrAccountInfoTimer();
  EXPECT_EQ(form.lblLoading->text(),
            "Authentication error. Make sure your login/password are correct!");
  // A failed refresh keeps the figures of the last successful one.
  EXPECT_EQ(form.lblCreditsCount->text(), "100");
  EXPECT_EQ(form.lblSignupDate->text(), "2010-11-30");

  // The next success clears the error.
  Set("Password", "demo");
  form.hide();
  form.show();
  ASSERT_TRUE(WaitUntil([] { return UserInfoService->Ready() && !UserInfoService->Loading(); }));
  form.tmrAccountInfoTimer();
  EXPECT_EQ(form.lblLoading->text(), "");
}

TEST_F(SettingsTest, AccountPageOfAnUnreachableServiceShowsTheErrorAndNoFigures) {
  Set("UserName", "demo");
  TfrmSettings& form = Form();
  form.show();
  ASSERT_TRUE(WaitUntil([] { return !UserInfoService->LastError().empty(); }));
  // Waits for both the error and the end of loading before the tick, so the tick sees a finished
  // request.
  ASSERT_TRUE(WaitUntil([] { return !UserInfoService->Loading(); }));
  form.tmrAccountInfoTimer();
  EXPECT_EQ(form.lblLoading->text().toStdString(), UserInfoService->LastError());
  EXPECT_EQ(form.lblCreditsCount->text(), "0");
  EXPECT_EQ(form.lblSignupDate->text(), "");
  EXPECT_EQ(form.lblUserName->text(), "demo");

  // Hidden, the timer leaves the page alone.
  form.hide();
  // A marker text that a tick updating the page would overwrite.
  form.lblCreditsCount->setText("hidden");
  form.tmrAccountInfoTimer();
  EXPECT_EQ(form.lblCreditsCount->text(), "hidden");
}

TEST_F(SettingsTest, AccountPageSaysLoadingWhileTheServiceHasNotAnswered) {
  // A service that takes the connection and never answers, until it goes away.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Value-initialized, so the port is 0 and the system picks a free one; getsockname then reads it
  // back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  // The listener queues the connection but never accepts or answers, so the request stays pending.
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  Set("ServiceURL", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  TfrmSettings& form = Form();
  form.show();
  ASSERT_TRUE(WaitUntil([] { return UserInfoService->Loading(); }));
  // Blanked first, so the loading text must have been written by this tick.
  form.lblLoading->setText("");
  form.tmrAccountInfoTimer();
  EXPECT_EQ(form.lblLoading->text(), "Loading account information...");
  EXPECT_EQ(form.lblCreditsCount->text(), "...");
  ::close(listener);
  ASSERT_TRUE(WaitUntil([] { return !UserInfoService->Loading(); }));
}

TEST_F(SettingsTest, GpuPageListsTheDevicesOfTheGpuLibrary) {
  {
    // A library path that does not exist yields no devices and "(N/A)" figures. The block scope
    // only limits the first form's name; NewForm then replaces that form.
    CUDA = std::make_shared<TCUDA>(std::vector<std::string>{"/nonexistent/libgAES32.so"});
    TfrmSettings& form = NewForm();
    EXPECT_THAT(Items(*form.cbCudaDevices), ElementsAre("(No devices found)"));
    EXPECT_EQ(form.lblCoresCount->text(), "(N/A)");
    EXPECT_EQ(form.lblMemAmount->text(), "(N/A)");
  }
  // The library at GAES32_PATH reports one device, listed by index and name and selected, with its
  // cores and memory.
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{GAES32_PATH});
  TfrmSettings& form = NewForm();
  EXPECT_THAT(Items(*form.cbCudaDevices), ElementsAre("0: Stand-in AES device *"));
  EXPECT_EQ(form.cbCudaDevices->currentIndex(), 0);
  EXPECT_EQ(form.lblCoresCount->text(), "2");
  EXPECT_EQ(form.lblMemAmount->text(), "1024 MB");
}

TEST_F(SettingsTest, LinksOpenThroughTheDesktop) {
  TfrmSettings& form = Form();
  form.show();
  // Each link is paired with its page, which is selected before the click so the link is shown.
  const std::pair<int, TLinkLabel*> links[] = {{0, form.lblBuyCredits},
                                               {3, form.lblDriversLink},
                                               {3, form.lblMoreInfo},
                                               {4, form.lblMakerEMail},
                                               {4, form.lblMakerPage}};
  for (const auto& [page, link] : links) {
    form.SelectPage(page);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->font().underline());
    QTest::mouseClick(link, Qt::LeftButton);
  }
  // ShellOpens keeps the click order. The e-mail link opens as a "mailto:" address.
  EXPECT_THAT(App.Platform().ShellOpens(),
              ElementsAre(BuyCreditsURL(), GpuDriversURL(), SiteURL() + "/faq/",
                          "mailto:" + MakerEMail(), MakerPageURL()));
}

TEST_F(SettingsTest, ChooseDownloadDirStartsAtTheEditAndFillsIt) {
  const std::string start = App.Path("start");
  const std::string chosen = App.Path("chosen");
  std::filesystem::create_directory(start);
  std::filesystem::create_directory(chosen);
  Set("DownloadDir", start);
  TfrmSettings& form = Form();
  form.show();
  form.SelectPage(1);
  QString title, startedAt;
  TModalScript script;
  script.Then<QFileDialog>([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    startedAt = dialog.directory().absolutePath();
    dialog.setDirectory(QString::fromStdString(chosen));
    // The chooser opened at the folder in the edit, and the accepted folder replaces the edit's
    // text.
    static_cast<QDialog&>(dialog).accept();  // as its Open button
  });
  QTest::mouseClick(form.btnChooseDownloadDir, Qt::LeftButton);
  EXPECT_EQ(title, "Directory to put received files");
  EXPECT_EQ(startedAt.toStdString(), start);
  EXPECT_EQ(form.edDownloadDir->text().toStdString(), chosen);
}

TEST(SettingsPickup, ChosenDownloadFolderServesTheNextPickupAfterOkNotAfterCancel) {
  TReferenceService service;
  // A file is sent first, so that pickups of its ID can show which folder they use.
  TPipelineApp app(service);
  ImageProvider = std::make_shared<TResImageProvider>();
  const std::string file = app.Path("report.txt");
  MakeFile(file, "text", 300000);
  const std::string fileID = app.Send(file);
  ASSERT_FALSE(fileID.empty());
  const std::string chosen = app.Path("chosen");
  std::filesystem::create_directory(chosen);
  TfrmSettings form;
  // Each call queues one answer for the chooser and then opens it.
  auto choose = [&] {
    TModalScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
      dialog.setDirectory(QString::fromStdString(chosen));
      static_cast<QDialog&>(dialog).accept();  // as its Open button
    });
    QTest::mouseClick(form.btnChooseDownloadDir, Qt::LeftButton);
  };

  form.show();
  choose();
  // After Cancel the chosen folder is not applied: the pickup still lands in the app's download
  // folder.
  QTest::mouseClick(form.btnCancel, Qt::LeftButton);
  EXPECT_EQ(std::filesystem::path(app.Pickup(fileID)).parent_path(),
            std::filesystem::path(app.DownloadDir));

  form.show();
  choose();
  // After OK the next pickup goes to the chosen folder, and its content matches the file that was
  // sent.
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  const std::string received = app.Pickup(fileID);
  EXPECT_EQ(std::filesystem::path(received).parent_path(), std::filesystem::path(chosen));
  EXPECT_EQ(ReadFileText(received), ReadFileText(file));
}

// A file that the address book would refuse is refused when it is chosen, with the reason;
// the edit keeps what it held.
TEST_F(SettingsTest, AContactsFileThatCannotBeReadIsRefusedWhenChosen) {
  const std::string pipe = App.Path("contacts.vcf");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = App.Path("huge.vcf");
  // One byte over 16 MB, the smallest size the address book refuses.
  WriteFileText(huge, std::string(16 * 1048576 + 1, 'x'));
  Set("ContactsFile", "/home/anna/friends.vcf");
  TfrmSettings& form = Form();
  form.show();
  form.SelectPage(1);
  for (const std::string& file : {pipe, huge}) {
    TModalScript script;
    script.Then<QFileDialog>([&](QFileDialog& dialog) {
      // In AnyFile mode the typed pipe name is accepted, so it reaches the form's own check.
      dialog.setFileMode(QFileDialog::AnyFile);  // the dialog itself lists no pipe
      TypeFileName(dialog, file);
    });
    QTest::mouseClick(form.btnChooseContactsFile, Qt::LeftButton);
    // A refused file leaves the edit holding its earlier path.
    EXPECT_EQ(form.edContactsFile->text().toStdString(), "/home/anna/friends.vcf");
  }
  // Exactly two warnings, one per refused file, in the order they were chosen.
  EXPECT_THAT(App.Platform().Questions(), ::testing::SizeIs(2));
  EXPECT_EQ(App.Platform().Questions()[0].Text,
            "Contacts cannot be imported from \"" + pipe + "\": it is not a regular file");
  EXPECT_EQ(App.Platform().Questions()[1].Text,
            "Contacts cannot be imported from \"" + huge + "\": it is larger than 16 MB");
  EXPECT_EQ(App.Platform().Questions()[1].Style, MB_OK | MB_ICONWARNING);
}

TEST_F(SettingsTest, ContactsFileIsChosenWithAFileDialog) {
  const std::string contacts = App.Path("friends.vcf");
  WriteFileText(contacts, "BEGIN:VCARD\r\nEND:VCARD\r\n");
  TfrmSettings& form = Form();
  form.show();
  form.SelectPage(1);
  TModalScript script;
  script.Then<QFileDialog>([&](QFileDialog& dialog) { TypeFileName(dialog, contacts); });
  QTest::mouseClick(form.btnChooseContactsFile, Qt::LeftButton);
  EXPECT_EQ(form.edContactsFile->text().toStdString(), contacts);
  // The chosen path is written only when OK is pressed.
  QTest::mouseClick(form.btnOK, Qt::LeftButton);
  EXPECT_EQ(Raw("ContactsFile"), contacts);
}

}  // namespace

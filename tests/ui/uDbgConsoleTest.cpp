/*
 * Tests for the debug console window. They cover its four tab pages, Escape hiding it, posting
 * parameters to a service page and showing the answer, the address book picker, the test
 * exception, the transfer speed label, the time counters shown as text and as a bar chart, the
 * track bar driving a progress bar, and the CPU and GPU encryption comparison. The fixture
 * installs the image provider and replaces the platform's tick source with Tick, which the test
 * advances itself. This lets Spend charge an exact number of milliseconds to a time-counter group,
 * and Bars flattens a chart into label, colour and value rows for comparison.
 */
#include "support/uDbgConsole.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QComboBox>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "ModalScript.h"
#include "chunks/uCUDA.h"
#include "chunks/uPasswordKey.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "services/uIniAddressBook.h"
#include "support/Servers.h"
#include "support/TestApp.h"
#include "transfer/uTransferManager.h"
#include "ui/uAddressBookForm.h"
#include "ui/uResImageProvider.h"

namespace {
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The console of a program in a temporary folder, with a clock the test moves.
class DbgConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageProvider = std::make_shared<TResImageProvider>();
    // The lambda reads Tick through this, so each later change to Tick is seen by the next tick
    // read.
    App.Platform().SetTickSource([this] { return Tick; });
  }

  // Adds Milliseconds to Group's total.
  void Spend(uint32_t group, uint32_t milliseconds) {
    TTimePart part;
    // Start and Stop bracket the advance of Tick, so the part lasts exactly Milliseconds.
    TimeCounter->Start(group, part);
    Tick += milliseconds;
    TimeCounter->Stop(part);
  }

  // The defaulted equality lets ElementsAreArray compare rows, and the stream operator below lets
  // gtest print a row that differs.
  struct TBar {
    QString Label;
    QColor Color;
    double Value;
    bool operator==(const TBar&) const = default;
  };
  friend std::ostream& operator<<(std::ostream& out, const TBar& bar) {
    return out << bar.Label.toStdString() << " " << bar.Color.name().toStdString() << " "
               << bar.Value;
  }

  // Every series is cast to a bar series, which holds for the console's two charts; rows come out
  // series by series, set by set, value by value.
  static std::vector<TBar> Bars(QChart* chart) {
    std::vector<TBar> bars;
    for (QAbstractSeries* series : chart->series())
      for (QBarSet* set : static_cast<QAbstractBarSeries*>(series)->barSets())
        for (int i = 0; i < set->count(); ++i)
          bars.push_back({set->label(), set->color(), set->at(i)});
    return bars;
  }

  TTestApp App;
  // Tick starts 4096 ms before the 32-bit counter wraps. In the chart test the first three spends
  // reach 1500 + 700 + 2000 = 4200 ms, so the network part crosses the wrap, and its length must
  // still come out as 2000.
  uint32_t Tick = 0xFFFFF000u;  // the counter wraps during the test
};

TEST_F(DbgConsoleTest, FourPagesByTheirTabs) {
  TfrmDebugConsole console;
  EXPECT_EQ(console.windowTitle(), "DEBUG CONSOLE");
  EXPECT_EQ(console.size(), QSize(454, 383));
  EXPECT_TRUE(console.windowFlags() & Qt::Tool);
  std::vector<std::string> captions;
  for (QAbstractButton* tab : console.Tabs->buttons())
    captions.push_back(tab->text().toStdString());
  EXPECT_THAT(captions, ElementsAre("Test WEb-service", "Misc", "Profiling", "CUDA"));
  EXPECT_EQ(console.Pages->currentIndex(), 0);
  // The tab ids follow their order, so button 2 is "Profiling" and shows page 2.
  console.Tabs->button(2)->click();
  EXPECT_EQ(console.Pages->currentIndex(), 2);
  EXPECT_EQ(console.lblSpeed->text(), "?");
  EXPECT_EQ(console.lblSaved->text(), "Press \"Refresh\"");
  EXPECT_EQ(console.chStats->title(), "Stats");
  EXPECT_EQ(console.chCuda->title(), "CPU vs GPU (ms)");
  EXPECT_EQ(console.tmrSpeed->interval(), 5000);
  EXPECT_TRUE(console.tmrSpeed->isActive());  // also while hidden
}

TEST_F(DbgConsoleTest, EscapeHidesTheConsoleWhicheverControlHasTheFocus) {
  TfrmDebugConsole console;
  console.show();
  console.activateWindow();
  // Key clicks go to the focused widget of the active window, so the console must be active before
  // the Escape is sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
  console.edParams->setFocus();
  // Escape is sent to the text edit and not to the console, so hiding must not depend on which
  // control has the focus.
  QTest::keyClick(console.edParams, Qt::Key_Escape);
  EXPECT_FALSE(console.isVisible());
}

TEST_F(DbgConsoleTest, ExecutePostsTheParamsAndShowsTheAnswer) {
  TReferenceService service;
  // ServiceURL is set before the console is built, because the presets read right after
  // construction already carry it.
  AppSettings->SetString("ServiceURL", service.HttpURL());
  TfrmDebugConsole console;
  std::vector<std::string> presets;
  for (int i = 0; i < console.cbURL->count(); ++i)
    presets.push_back(console.cbURL->itemText(i).toStdString());
  // The four presets are on the configured service's web server.
  const std::string base = service.HttpURL() + "/ftpd/";
  EXPECT_THAT(presets, ElementsAre(base + "upload.php", base + "download.php",
                                   base + "download_complete.php", base + "user_information.php"));
  EXPECT_EQ(console.cbURL->currentIndex(), 0);

  // Preset 3 is user_information.php, which answers the two lines of parameters below.
  console.cbURL->setCurrentIndex(3);
  console.edParams->setPlainText("username=demo\npassword=demo");
  console.btnExecute->click();
  EXPECT_EQ(console.edResult->toPlainText(), "errorno=0\ncredits=100\nsignup_date=2010-11-30");

  // btnExecuteClick is called directly so that the EHttpError reaches the test instead of passing
  // through a signal.
  console.cbURL->setEditText(QString::fromStdString(service.HttpURL() + "/no/such/page"));
  EXPECT_THROW(console.btnExecuteClick(), EHttpError);
  // A failed request leaves the previous answer in the result box.
  EXPECT_EQ(console.edResult->toPlainText(), "errorno=0\ncredits=100\nsignup_date=2010-11-30");
}

// "Address book" opens the address book; the addresses chosen there are shown one per
// line in a plain message box. Closed without "Done", it shows nothing.
TEST_F(DbgConsoleTest, AddressBookShowsTheChosenAddresses) {
  RegisterAddressBook();  // as the desktop program does
  // The contacts are added out of order, yet the message lists Ann's address before Carl's.
  AddressBook->AddContact("Carl", "carl@example.com");
  AddressBook->AddContact("Ann", "ann@example.com");
  AddressBook->AddContact("Bob", "bob@example.com");
  TfrmDebugConsole console;
  console.Tabs->button(1)->click();
  // The first round ends with "Done" and the second closes the book, so only the first should show
  // a message.
  for (const bool done : {true, false}) {
    TModalScript script;
    script.Then<TfrmAddressBook>([done](TfrmAddressBook& book) {
      auto* list = book.findChild<QTreeWidget*>("lvContacts");
      // Items are found by exact text anywhere in the tree, and first() expects at least one
      // match.
      for (const char* name : {"Carl", "Ann"})
        list->findItems(name, Qt::MatchExactly | Qt::MatchRecursive)
            .first()
            ->setCheckState(0, Qt::Checked);
      if (done)
        book.findChild<QPushButton*>("btnDone")->click();
      else
        book.close();
    });
    console.btnAddressBook->click();
    EXPECT_TRUE(script.AllStarted());
  }
  EXPECT_EQ(console.btnAddressBook->text(), "Address book");
  // Exactly one message, because the round closed without "Done" showed nothing.
  ASSERT_EQ(App.Platform().Questions().size(), 1u);
  // The chosen addresses are joined with CR LF.
  EXPECT_EQ(App.Platform().Questions()[0].Text, "ann@example.com\r\ncarl@example.com");
  EXPECT_EQ(App.Platform().Questions()[0].Style, MB_OK);
}

TEST_F(DbgConsoleTest, GenerateExceptionRaisesThePlainTestError) {
  TfrmDebugConsole console;
  // try and catch instead of EXPECT_THROW so the class name and message can be checked; ClassName
  // "Exception" means the base class itself, not a subclass.
  try {
    console.btnGenerateExceptionClick();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), "Exception");
    EXPECT_STREQ(e.what(), "This is test exception.");
  }
}

TEST_F(DbgConsoleTest, TheSpeedIsTheBytesOfTheLastFiveSeconds) {
  TReferenceService service;
  AppSettings->SetString("ServiceURL", service.HttpURL());
  AppSettings->SetString("UserName", "demo");
  AppSettings->SetString("Password", "demo");
  TfrmDebugConsole console;
  // A tick with nothing transferred yet shows 0.
  console.tmrSpeedTimer();
  EXPECT_EQ(console.lblSpeed->text(), "0");

  const std::string source = App.Path("sent.bin");
  WriteFileText(source, std::string(100000, 's'));
  TUploadFileInfo info;
  info.FileName = source;
  info.Recipients = "bob@example.com";
  info.ChunkProcessorName = "LZip (default)";
  info.FileSize = 100000;
  App.Platform().SetTickSource({});
  TransferManager->StartUpload(info);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls for up to 30 seconds; if the deadline passes, a partial transfer can still satisfy the
  // check below.
  while (TransferManager->Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int64_t transferred = TransferManager->GetTransferred();
  ASSERT_GT(transferred, 0);

  console.tmrSpeedTimer();
  // The label shows the bytes since the last tick divided by the 5-second interval, with integer
  // division: 12345 bytes would show 2469.
  EXPECT_EQ(console.lblSpeed->text(), QString::number(transferred / 5));
  // LastCount keeps the running total, so the next tick measures only new bytes and shows 0 when
  // none came.
  EXPECT_EQ(console.LastCount, transferred);
  console.tmrSpeedTimer();  // the first tick after the transfer
  EXPECT_EQ(console.lblSpeed->text(), "0");
}

TEST_F(DbgConsoleTest, TimeShowsCompressingAndNetwork) {
  TfrmDebugConsole console;
  Spend(tgCompressing, 1500);
  Spend(tgNetwork, 250);
  Spend(tgEncrypting, 99);
  console.btnTime->click();
  // Only compressing and network appear, in that order; the 99 ms of encrypting is not shown.
  EXPECT_EQ(console.lblTime->text(), "1500, 250");
}

TEST_F(DbgConsoleTest, RefreshChartsTheTimeCountersInSeconds) {
  TfrmDebugConsole console;
  console.btnRefresh->click();
  const QColor red(255, 0, 0), yellow(255, 255, 0), blue(0, 0, 255), black(0, 0, 0),
      green(0, 128, 0);
  // Before anything is spent there is still one bar for each of the five groups, each in its fixed
  // colour, all at zero.
  EXPECT_THAT(Bars(console.chStats), ElementsAreArray(std::vector<TBar>{{"Compressing", red, 0},
                                                                        {"Encrypting", yellow, 0},
                                                                        {"Network", blue, 0},
                                                                        {"Disk IO", black, 0},
                                                                        {"All", green, 0}}));
  EXPECT_EQ(console.lblSaved->text(), "Saved 0.00 seconds");

  Spend(tgCompressing, 1500);
  Spend(tgEncrypting, 700);
  Spend(tgNetwork, 2000);
  Spend(tgNetwork, 500);
  Spend(tgDiskIO, 300);
  Spend(tgAll, 3000);
  console.btnRefresh->click();
  // Milliseconds become seconds, and the two network parts add up: 2000 + 500 = 2.5 s.
  EXPECT_THAT(Bars(console.chStats), ElementsAreArray(std::vector<TBar>{{"Compressing", red, 1.5},
                                                                        {"Encrypting", yellow, 0.7},
                                                                        {"Network", blue, 2.5},
                                                                        {"Disk IO", black, 0.3},
                                                                        {"All", green, 3.0}}));
  // Saved is compressing plus network plus disk IO minus all, leaving encrypting out: 1.5 + 2.5 +
  // 0.3 - 3.0 = 1.30.
  EXPECT_EQ(console.lblSaved->text(), "Saved 1.30 seconds");
  for (QAbstractAxis* axis : console.chStats->axes(Qt::Horizontal))
    EXPECT_FALSE(axis->isVisible());  // no bottom axis

  // Parts that overlapped less than the whole transfer took saved nothing.
  TimeCounter->ResetAll();
  Spend(tgNetwork, 100);
  Spend(tgAll, 1000);
  console.btnRefresh->click();
  // 0.1 - 1.0 gives -0.90: the figure can go negative.
  EXPECT_EQ(console.lblSaved->text(), "Saved -0.90 seconds");
  // A further refresh still gives five bars, so the chart is rebuilt rather than added to.
  EXPECT_EQ(Bars(console.chStats).size(), 5u);
}

TEST_F(DbgConsoleTest, TheTrackBarFillsTheProgressBar) {
  TfrmDebugConsole console;
  const QImage empty = console.pbProgress->grab().toImage();
  console.tbProgress->setValue(100);
  const QImage full = console.pbProgress->grab().toImage();
  EXPECT_NE(empty, full);
  console.tbProgress->setValue(0);
  // Returning the track bar to 0 redraws exactly the empty bar.
  EXPECT_EQ(console.pbProgress->grab().toImage(), empty);
}

// zlib's CRC-32 from an initial 0, written as eight uppercase hex digits with leading zeros, the
// form the CUDA log uses.
std::string Crc(const std::string& data) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lX",
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  return text;
}

TEST_F(DbgConsoleTest, CudaTestWithoutTheLibraryRunsOnTheCpuOnly) {
  // The library path points into the temporary folder where no such file exists, so loading fails
  // and the dynamic loader's message is shown.
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{App.Path("libgAES32.so")});
  TfrmDebugConsole console;
  EXPECT_THAT(console.lblCudaInit->text().toStdString(),
              ::testing::HasSubstr("cannot open shared object file"));
  // 100001 bytes is one byte past a multiple of 16, so the encrypted size rises to the next
  // multiple, 100016; the 43-byte file below becomes 48.
  std::string data(100001, '\0');
  // i * 31 + i / 97 makes the bytes vary with no short repeat.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 97);
  WriteFileText(App.Path("sample.bin"), data);
  console.RunCudaTest(App.Path("sample.bin"));
  const QStringList lines = console.edCudaLog->toPlainText().split('\n');
  // Without the GPU library there are five lines: file, size, source CRC, CPU encryption and CPU
  // decryption.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], "File: sample.bin");
  EXPECT_EQ(lines[1], "Size: 100001");
  EXPECT_EQ(lines[2].toStdString(), "Source data CRC = " + Crc(data));
  EXPECT_THAT(lines[3].toStdString(),
              ::testing::MatchesRegex("CPU encrypted data CRC = [0-9A-F]{8}, Size = 100016"));
  // Decrypting gives back the source's CRC and size.
  EXPECT_EQ(lines[4].toStdString(), "CPU decrypted data CRC = " + Crc(data) + ", Size = 100001");
  const auto bars = Bars(console.chCuda);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].Label, "CPU");
  EXPECT_EQ(bars[0].Color, QColor(0, 0, 255));
  EXPECT_GT(bars[0].Value, 0);
}

TEST_F(DbgConsoleTest, CudaTestComparesTheGpuLibraryWithTheCpu) {
  CUDA = std::make_shared<TCUDA>(std::vector<std::string>{GAES32_PATH});
  TfrmDebugConsole console;
  // This time the library loads, and the init label reads "SUCCESS".
  EXPECT_EQ(console.lblCudaInit->text(), "SUCCESS");
  const std::string data = "The quick brown fox jumps over the lazy dog";  // 43 bytes
  WriteFileText(App.Path("fox.txt"), data);
  // Each run starts afresh, so the second run must again give seven lines and two bars, not more.
  for (int run = 0; run < 2; ++run) {  // a second run starts afresh
    console.RunCudaTest(App.Path("fox.txt"));
    const QStringList lines = console.edCudaLog->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[2].toStdString(), "Source data CRC = " + Crc(data));
    EXPECT_TRUE(lines[3].startsWith("GPU encrypted data CRC = "));
    EXPECT_TRUE(lines[3].endsWith(", Size = 48"));
    EXPECT_EQ(lines[4].toStdString(), "GPU decrypted data CRC = " + Crc(data) + ", Size = 43");
    // The same cipher text on both.
    EXPECT_EQ(lines[5].mid(3), lines[3].mid(3));
    EXPECT_EQ(lines[6].mid(3), lines[4].mid(3));
    const auto bars = Bars(console.chCuda);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].Label, "GPU");
    EXPECT_EQ(bars[0].Color, QColor(0, 128, 0));
    EXPECT_EQ(bars[1].Label, "CPU");
  }
  // A missing input file raises EFOpenError.
  EXPECT_THROW(console.RunCudaTest(App.Path("missing.txt")), EFOpenError);
}
}  // namespace

/*
 * A tool window for developers, with four tabbed pages. The first posts raw parameters to a
 * web-service URL and shows the answer. The second holds a transfer speed sampled every five
 * seconds, a thrown test exception, the address book dialog, two time counters, and a progress bar
 * driven by a slider. The third charts the time counter's groups; the fourth times GPU against CPU
 * AES-256 encryption of a chosen file. The constructor builds every page through its Create
 * method, which sets the member widgets the handlers use later; ProfilingBars, SavedTimeText,
 * ShowValuesOnly and AddCudaBar feed and rebuild the charts.
 */
#include "support/uDbgConsole.h"

#include <fcntl.h>

#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "chunks/uAES256Encryptor.h"
#include "chunks/uCUDA.h"
#include "chunks/uPasswordKey.h"
#include "core/SZCRC32.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "transfer/uTransferManager.h"
#include "ui/uAddressBookForm.h"
#include "ui/uGuiElements.h"
#include "webservice/uHttpClient.h"
#include "webservice/uWebService.h"

// Starts as null; nothing in this file assigns it.
TfrmDebugConsole* frmDebugConsole = nullptr;

namespace {
// The main window's progress bar, drawn 100 pixels wide at 10, 10 and filled to the
// console's track bar.
class TProgressPaintBox : public QWidget {
 public:
  using QWidget::QWidget;
  // Connected to the slider's valueChanged, so Percent stays within the slider's 0 to 100; update
  // schedules a repaint rather than drawing now.
  void SetPercent(int percent) {
    FPercent = percent;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The bar is drawn into a transparent image of the widget's size, then copied onto the widget.
    // The 130 by 40 box holds the 100-pixel bar at 10, 10.
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    THorizontalProgressBar bar(canvas, 10, 10, 100);
    // The slider's range keeps the value within 0 to 100, so the cast to a byte loses nothing.
    bar.Draw(static_cast<uint8_t>(FPercent));
    QPainter(this).drawImage(0, 0, canvas);
  }

 private:
  int FPercent = 0;
};

// The fixed pass phrase of the self-test.
constexpr const char* TestPassPhrase = "test";

// Takes the bytes of Text as UTF-8.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The alpha byte of a QRgb is ignored here, so 0x000000 gives opaque black, as the "Disk IO" bar
// needs.
QColor Rgb(uint32_t color) {
  return QColor::fromRgb(color);
}

// Buttons of the pages must not take the default role on focus; only Execute is the default.
QPushButton* Button(const char* caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setAutoDefault(false);
  return button;
}

// The style hint and fixed pitch let Qt substitute another monospace font when Family is missing.
QFont FixedFont(const char* family) {
  QFont font(family);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

// The stream is rewound first because the CRC reads from the current position to the end; the
// result reads like "GPU encrypted data CRC = ..., Size = ...".
std::string CrcLine(const char* what, TMemoryStream& data) {
  data.SetPosition(0);
  return Format("%s data CRC = %08X, Size = %d", std::string(what), StreamCrc32(data),
                data.GetSize());
}

// The whole file; an error opening or reading it is raised as it is.
void LoadFromFile(const std::string& fileName, TMemoryStream& stream) {
  // Opens the file itself so that the open error names the file and the system's reason.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName, SysErrorMessage(errno)));
  // The stream owns the descriptor and closes it, also when CopyFrom raises.
  const std::unique_ptr<TFileStream> file = std::make_unique<TFileStream>(fd, fileName);
  // Copies GetSize bytes, the whole file.
  stream.CopyFrom(*file, file->GetSize());
}

// Axes for the chart's series, from 0: only the axis of the values is shown; the bars are
// told apart by their colours and the legend.
void ShowValuesOnly(QChart* chart, Qt::Orientation categories) {
  // The highest value over every bar of every series. When all values are 0 the range becomes 0 to
  // 1, so the axis still has a span.
  double highest = 0;
  for (QAbstractSeries* series : chart->series())
    for (const QBarSet* set : static_cast<QAbstractBarSeries*>(series)->barSets())
      for (int i = 0; i < set->count(); ++i) highest = std::max(highest, set->at(i));
  // The old axes go first so that each call starts from one fresh set of default axes.
  for (QAbstractAxis* axis : chart->axes()) chart->removeAxis(axis);
  chart->createDefaultAxes();
  // The axes of the categories are hidden: horizontal for upright bars (QBarSeries), vertical for
  // lying ones (QHorizontalBarSeries).
  for (QAbstractAxis* axis : chart->axes(categories)) axis->setVisible(false);
  for (QAbstractAxis* axis : chart->axes())
    if (auto* values = qobject_cast<QValueAxis*>(axis)) {
      values->setRange(0, highest > 0 ? highest : 1);
      // Rounds the range's ends to tidy tick values, which may lift the top above Highest.
      values->applyNiceNumbers();
      values->setLabelFormat("%g");
    }
}

// Fractional milliseconds, so that short runs on a small file do not show as 0.
double ElapsedMilliseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}
}  // namespace

// Each group's GetTime divided by 1000 gives the bar's seconds. Colours are 0xRRGGBB; the order
// here is the order of the bars and the legend.
std::vector<TProfilingBar> ProfilingBars(ITimeCounter& counter) {
  auto seconds = [&counter](uint32_t group) { return counter.GetTime(group) / 1000.0; };
  return {{"Compressing", 0xFF0000, seconds(tgCompressing)},
          {"Encrypting", 0xFFFF00, seconds(tgEncrypting)},
          {"Network", 0x0000FF, seconds(tgNetwork)},
          {"Disk IO", 0x000000, seconds(tgDiskIO)},
          {"All", 0x008000, seconds(tgAll)}};
}

// Saved = compressing + network + disk IO - all. With 4000, 3000, 2000 and 7000 that is 2000,
// giving "Saved 2.00 seconds"; with all = 10000 it is -1000, "Saved -1.00 seconds". The first term
// is cast to int64_t, so the sum cannot wrap below zero.
std::string SavedTimeText(ITimeCounter& counter) {
  // Signed: a transfer whose parts overlapped little saved nothing, and shows it.
  const int64_t saved = int64_t(counter.GetTime(tgCompressing)) + counter.GetTime(tgNetwork) +
                        counter.GetTime(tgDiskIO) - counter.GetTime(tgAll);
  return Format("Saved %.2f seconds", saved / 1000.0);
}

// Qt::Tool makes it a small tool window above its parent.
TfrmDebugConsole::TfrmDebugConsole(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle("DEBUG CONSOLE");
  resize(454, 383);

  auto* tabRow = new QHBoxLayout;
  tabRow->setSpacing(2);
  Tabs = new QButtonGroup(this);
  Pages = new QStackedWidget(this);
  const char* captions[] = {"Test WEb-service", "Misc", "Profiling", "CUDA"};
  // Pages are added in the order of the captions, and each tab's id is its index, so the id that
  // idClicked sends is the page that setCurrentIndex shows.
  QWidget* pages[] = {CreateWebServicePage(), CreateMiscPage(), CreateProfilingPage(),
                      CreateCudaPage()};
  for (int i = 0; i < 4; ++i) {
    auto* tab = new QPushButton(captions[i], this);
    tab->setFlat(true);
    tab->setCheckable(true);
    tab->setAutoDefault(false);
    tab->setFocusPolicy(Qt::NoFocus);
    Tabs->addButton(tab, i);
    tabRow->addWidget(tab);
    Pages->addWidget(pages[i]);
  }
  tabRow->addStretch(1);
  // The button group is exclusive, so checking the first tab marks it as the one shown; the stack
  // shows page 0 from the start.
  Tabs->button(0)->setChecked(true);
  connect(Tabs, &QButtonGroup::idClicked, Pages, &QStackedWidget::setCurrentIndex);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(tabRow);
  layout->addWidget(Pages, 1);

  // Escape hides the console whichever of its controls has the focus.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::hide);

  // Centred on the primary screen's free area, using the size set by resize above; without a
  // screen it stays where Qt puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // The speed sample runs from creation on, also while the console is hidden.
  tmrSpeed = new QTimer(this);
  // Every 5000 ms; tmrSpeedTimer divides by the same 5 seconds to get a rate per second.
  tmrSpeed->setInterval(5000);
  connect(tmrSpeed, &QTimer::timeout, this, &TfrmDebugConsole::tmrSpeedTimer);
  tmrSpeed->start();
}

QWidget* TfrmDebugConsole::CreateWebServicePage() {
  auto* page = new QWidget(this);
  cbURL = new QComboBox(page);
  cbURL->setEditable(true);
  // The service addresses are read once, at creation; the box is editable, so any other URL can be
  // typed.
  for (const char* path : {"/ftpd/upload.php", "/ftpd/download.php", "/ftpd/download_complete.php",
                           "/ftpd/user_information.php"})
    cbURL->addItem(Q(ServiceBaseURL() + path));
  cbURL->setCurrentIndex(0);
  edParams = new QPlainTextEdit(page);
  edResult = new QPlainTextEdit(page);
  edResult->setReadOnly(true);
  for (QPlainTextEdit* edit : {edParams, edResult}) {
    edit->setFont(FixedFont("Courier New"));
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  btnExecute = new QPushButton("Execute", page);
  btnExecute->setDefault(true);
  connect(btnExecute, &QPushButton::clicked, this, &TfrmDebugConsole::btnExecuteClick);

  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel("URL:", page), 0, 0);
  grid->addWidget(cbURL, 0, 1);
  grid->addWidget(new QLabel("Params:", page), 1, 0, Qt::AlignTop);
  grid->addWidget(edParams, 1, 1);
  grid->addWidget(new QLabel("Result:", page), 2, 0, Qt::AlignTop);
  grid->addWidget(edResult, 2, 1);
  grid->addWidget(btnExecute, 3, 1, Qt::AlignRight);
  // The result takes twice the extra height the parameters get.
  grid->setRowStretch(1, 1);
  grid->setRowStretch(2, 2);
  return page;
}

QWidget* TfrmDebugConsole::CreateMiscPage() {
  auto* page = new QWidget(this);
  lblSpeed = new QLabel("?", page);
  btnGenerateException = Button("Generate Exception", page);
  connect(btnGenerateException, &QPushButton::clicked, this,
          &TfrmDebugConsole::btnGenerateExceptionClick);
  btnAddressBook = Button("Address book", page);
  btnAddressBook->setObjectName("btnAddressBook");
  connect(btnAddressBook, &QPushButton::clicked, this, &TfrmDebugConsole::btnAddressBookClick);
  btnTime = Button("Time?", page);
  lblTime = new QLabel(page);
  connect(btnTime, &QPushButton::clicked, this, &TfrmDebugConsole::btnTimeClick);
  tbProgress = new QSlider(Qt::Horizontal, page);
  tbProgress->setRange(0, 100);
  auto* paintBox = new TProgressPaintBox(page);
  paintBox->setFixedSize(130, 40);
  // The slider drives the paint box directly; nothing else sets its percent.
  connect(tbProgress, &QSlider::valueChanged, paintBox, &TProgressPaintBox::SetPercent);
  pbProgress = paintBox;

  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel("Transfer speed:", page), 0, 0);
  grid->addWidget(lblSpeed, 0, 1);
  grid->addWidget(btnGenerateException, 1, 0);
  grid->addWidget(btnAddressBook, 2, 0);
  grid->addWidget(btnTime, 3, 0);
  grid->addWidget(lblTime, 3, 1);
  grid->addWidget(tbProgress, 4, 0, 1, 2);
  grid->addWidget(pbProgress, 5, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(6, 1);
  return page;
}

QWidget* TfrmDebugConsole::CreateProfilingPage() {
  auto* page = new QWidget(this);
  // The chart has no parent of its own; the view it is handed to takes ownership of it.
  chStats = new QChart;
  chStats->setTitle("Stats");
  chStats->legend()->setAlignment(Qt::AlignRight);
  chvStats = new QChartView(chStats, page);
  chvStats->setRenderHint(QPainter::Antialiasing);
  lblSaved = new QLabel("Press \"Refresh\"", page);
  btnRefresh = Button("Refresh", page);
  connect(btnRefresh, &QPushButton::clicked, this, &TfrmDebugConsole::btnRefreshClick);
  auto* row = new QHBoxLayout;
  row->addWidget(lblSaved, 1);
  row->addWidget(btnRefresh);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(chvStats, 1);
  layout->addLayout(row);
  return page;
}

QWidget* TfrmDebugConsole::CreateCudaPage() {
  auto* page = new QWidget(this);
  // Shows CUDA's last error from its start-up, or nothing when there is no CUDA object.
  lblCudaInit = new QLabel(Q(CUDA ? CUDA->LastError() : std::string()), page);
  QFont bold = lblCudaInit->font();
  bold.setBold(true);
  lblCudaInit->setFont(bold);
  lblCudaInit->setTextInteractionFlags(Qt::TextSelectableByMouse);
  chCuda = new QChart;
  chCuda->setTitle("CPU vs GPU (ms)");
  chCuda->legend()->setAlignment(Qt::AlignRight);
  chvCuda = new QChartView(chCuda, page);
  chvCuda->setRenderHint(QPainter::Antialiasing);
  edCudaLog = new QPlainTextEdit(page);
  edCudaLog->setReadOnly(true);
  edCudaLog->setFont(FixedFont("Consolas"));
  edCudaLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The seven lines of a self-test, whole.
  edCudaLog->setFixedHeight(edCudaLog->fontMetrics().lineSpacing() * 7 + 14);
  btnTest = Button("TEST", page);
  connect(btnTest, &QPushButton::clicked, this, &TfrmDebugConsole::btnTestClick);

  auto* init = new QHBoxLayout;
  init->addWidget(new QLabel("CUDA INIT:", page));
  init->addWidget(lblCudaInit, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(init);
  layout->addWidget(chvCuda, 1);
  layout->addWidget(edCudaLog);
  layout->addWidget(btnTest, 0, Qt::AlignRight);
  return page;
}

// Each line of Params is one parameter. The answer's lines are joined with line feeds; an error
// from Post leaves the result as it was.
void TfrmDebugConsole::btnExecuteClick() {
  std::vector<std::string> params = SplitLines(edParams->toPlainText().toStdString());
  std::vector<std::string> result;
  HttpClient->Post(cbURL->currentText().toStdString(), params, result);
  QStringList lines;
  for (const std::string& line : result) lines << Q(line);
  edResult->setPlainText(lines.join('\n'));
}

void TfrmDebugConsole::btnGenerateExceptionClick() {
  // Raises an Exception with a fixed text straight out of the click handler.
  throw Exception("This is test exception.");
}

void TfrmDebugConsole::btnAddressBookClick() {
  std::vector<std::string> emails;
  if (!TfrmAddressBook::Execute(emails, this)) return;
  std::string text;
  // Addresses joined by CR LF with no leading separator, for example "a" and "b" giving "a\r\nb".
  for (const std::string& email : emails) text += (text.empty() ? "" : "\r\n") + email;
  ShowMessageBox(text, MB_OK);
}

void TfrmDebugConsole::btnTimeClick() {
  // The raw values of the two groups, as GetTime returns them.
  lblTime->setText(
      Q(Format("%d, %d", TimeCounter->GetTime(tgCompressing), TimeCounter->GetTime(tgNetwork))));
}

void TfrmDebugConsole::tmrSpeedTimer() {
  const int64_t count = TransferManager->GetTransferred();
  // Bytes moved over the 5-second interval, divided by 5 in integers: 10000 bytes give 2000.
  lblSpeed->setText(QString::number((count - LastCount) / 5));
  LastCount = TransferManager->GetTransferred();
}

void TfrmDebugConsole::btnRefreshClick() {
  // Series and axes go before the rebuild; removeAllSeries also deletes the old series.
  chStats->removeAllSeries();
  for (QAbstractAxis* axis : chStats->axes()) chStats->removeAxis(axis);
  auto* series = new QBarSeries;
  // One series with one bar set per group, each set holding a single value, so the bars stand side
  // by side, each in its own colour and legend entry.
  for (const TProfilingBar& bar : ProfilingBars(*TimeCounter)) {
    auto* set = new QBarSet(Q(bar.Label));
    set->setColor(Rgb(bar.Color));
    set->append(bar.Seconds);
    series->append(set);
  }
  series->setBarWidth(0.9);
  chStats->addSeries(series);
  ShowValuesOnly(chStats, Qt::Horizontal);
  lblSaved->setText(Q(SavedTimeText(*TimeCounter)));
}

void TfrmDebugConsole::btnTestClick() {
  const QString fileName = QFileDialog::getOpenFileName(this);
  // An empty name means the dialog was cancelled.
  if (fileName.isEmpty()) return;
  RunCudaTest(fileName.toStdString());
}

// The first call makes the chart's only series; later calls add their bar to it. After each bar
// the axes are rebuilt to the new highest value.
void TfrmDebugConsole::AddCudaBar(const char* label, uint32_t color, double milliseconds) {
  QAbstractBarSeries* series = nullptr;
  if (chCuda->series().isEmpty()) {
    series = new QHorizontalBarSeries;
    chCuda->addSeries(series);
  } else {
    series = static_cast<QAbstractBarSeries*>(chCuda->series().first());
  }
  auto* set = new QBarSet(label);
  set->setColor(Rgb(color));
  set->append(milliseconds);
  series->append(set);
  series->setBarWidth(0.9);
  ShowValuesOnly(chCuda, Qt::Vertical);
}

void TfrmDebugConsole::CudaLog(const std::string& line) {
  edCudaLog->appendPlainText(Q(line));
}

// Chart and log are cleared first, so each run starts empty; the GPU key comes from the fixed pass
// phrase.
void TfrmDebugConsole::RunCudaTest(const std::string& fileName) {
  chCuda->removeAllSeries();
  for (QAbstractAxis* axis : chCuda->axes()) chCuda->removeAxis(axis);
  edCudaLog->clear();
  const TPasswordKey key = DerivePasswordKey(TestPassPhrase);

  TMemoryStream source;
  // An error opening or reading the file leaves this method here, with the log and chart already
  // cleared.
  LoadFromFile(fileName, source);
  CudaLog("File: " + ExtractFileName(fileName));
  CudaLog(Format("Size: %d", source.GetSize()));
  source.SetPosition(0);
  CudaLog(Format("Source data CRC = %08X", StreamCrc32(source)));

  TMemoryStream encrypted, decrypted;
  // The GPU half runs only when CUDA exists and can be used; otherwise the chart shows the CPU bar
  // alone.
  if (CUDA && CUDA->CanBeUsed()) {
    const auto start = std::chrono::steady_clock::now();
    CUDA->Encrypt256(source, encrypted, key.data());
    CUDA->Decrypt256(encrypted, decrypted, key.data());
    // The time covers encryption and decryption together.
    AddCudaBar("GPU", 0x008000, ElapsedMilliseconds(start));
    CudaLog(CrcLine("GPU encrypted", encrypted));
    CudaLog(CrcLine("GPU decrypted", decrypted));
  }

  // Cleared so that the CPU results do not follow the GPU bytes in the same streams.
  encrypted.Clear();
  decrypted.Clear();
  TAES256Encryptor cpu;
  // The CPU encryptor takes the same pass phrase. A decrypted CRC equal to the source's CRC above
  // shows that the round trip gave back the file.
  cpu.SetPassword(TestPassPhrase);
  const auto start = std::chrono::steady_clock::now();
  // Rewound because encoding reads from the current position, which the CRC above left at the end.
  source.SetPosition(0);
  cpu.EncodeCPU(source, encrypted);
  // Rewound as well, since encoding left the encrypted stream's position at its end.
  encrypted.SetPosition(0);
  cpu.DecodeCPU(encrypted, decrypted);
  AddCudaBar("CPU", 0x0000FF, ElapsedMilliseconds(start));
  CudaLog(CrcLine("CPU encrypted", encrypted));
  CudaLog(CrcLine("CPU decrypted", decrypted));
}

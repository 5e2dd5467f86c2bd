#pragma once
// The hidden tool window for developers and support: test posts to the service, the live
// transfer rate, a test error, the address book, the time statistics of the last transfer
// and the GPU versus CPU self-test of AES-256. Opened by Ctrl+Shift+F9, hidden again by
// Escape.

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class ITimeCounter;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;

class QChart;
class QChartView;

// One bar of the "Profiling" chart.
struct TProfilingBar {
  std::string Label;
  uint32_t Color;  // 0xRRGGBB
  double Seconds;
};

// The five bars in their order, from the totals of the time counter.
[[nodiscard]] std::vector<TProfilingBar> ProfilingBars(ITimeCounter& counter);
// "Saved %.2f seconds": compressing, network and disk time less the whole transfer's.
[[nodiscard]] std::string SavedTimeText(ITimeCounter& counter);

// Lives on the window thread, from start-up to the end of the program.
class TfrmDebugConsole : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmDebugConsole(QWidget* parent = nullptr);

  // The handlers of the console's buttons; their errors reach the application-wide handler.
  void btnExecuteClick();
  void btnGenerateExceptionClick();
  // The address book dialog; the addresses chosen there are shown one per line.
  void btnAddressBookClick();
  void btnTimeClick();
  void btnRefreshClick();
  void btnTestClick();
  // The self-test of "TEST" on a chosen file.
  void RunCudaTest(const std::string& fileName);
  void tmrSpeedTimer();

  // The page buttons and pages, in order: "Test WEb-service", "Misc", "Profiling", "CUDA".
  QButtonGroup* Tabs;
  QStackedWidget* Pages;
  // "Test WEb-service"
  QComboBox* cbURL;
  QPlainTextEdit* edParams;
  QPlainTextEdit* edResult;
  QPushButton* btnExecute;
  // "Misc"
  QLabel* lblSpeed;
  QPushButton* btnGenerateException;
  QPushButton* btnAddressBook;
  QPushButton* btnTime;
  QLabel* lblTime;
  QSlider* tbProgress;
  QWidget* pbProgress;  // the main window's progress bar, drawn at the track bar's value
  QTimer* tmrSpeed;
  // "Profiling"
  QChart* chStats;
  QChartView* chvStats;
  QLabel* lblSaved;
  QPushButton* btnRefresh;
  // "CUDA"
  QLabel* lblCudaInit;
  QChart* chCuda;
  QChartView* chvCuda;
  QPlainTextEdit* edCudaLog;
  QPushButton* btnTest;

  // The transferred-bytes count at the previous speed sample.
  int64_t LastCount = 0;

 private:
  QWidget* CreateWebServicePage();
  QWidget* CreateMiscPage();
  QWidget* CreateProfilingPage();
  QWidget* CreateCudaPage();
  void AddCudaBar(const char* label, uint32_t color, double milliseconds);
  void CudaLog(const std::string& line);
};

extern TfrmDebugConsole* frmDebugConsole;

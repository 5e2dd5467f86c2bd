#pragma once
// The main window: the floating black hole that takes dropped files, offers every
// command in one menu (shared by the tray icon, the right click and the button strip),
// and draws the progress of the one transfer that can run at a time.

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/uLogger.h"
#include "transfer/uTransferManager.h"
#include "transfer/uTransferSpeed.h"
#include "ui/uGuiElements.h"

class TOverlayForm;
class TBlackHole;
class TDesktopIntegration;
class TfrmButtons;
class TImage;

// The identifier of this build: the commit it was built from, 40 hexadecimal digits.
[[nodiscard]] const char* BuildId();

// The transfer's progress in percent: 0 while the total is 0, else rounded (halves to
// even) and kept within 0...100.
[[nodiscard]] int ProgressPercent(int64_t transferred, int64_t total);
// The tray icon's hint: the application title while idle, "42% @ 130 KB/s" while busy.
[[nodiscard]] std::string TrayHint(TTransferManagerState state, int percent,
                                   const std::string& speed);
// Where the iris heads for a pointer at Point (window coordinates): open only while the
// pointer is strictly inside the black hole's circle and nothing is transferred.
[[nodiscard]] TBladesState HoverState(TPoint point, bool busy);
// "Version: <build> (<file version>)\r\nClick OK to copy this into clipboard".
[[nodiscard]] std::string VersionBoxText();
// What OK in the version box puts into the clipboard: "<build> (<file version>)".
[[nodiscard]] std::string VersionClipboardText();

// The support windows that the main window opens. They are drawn with the main window's
// elements, so the program hands them over at start instead of this window naming them;
// an empty entry opens nothing.
struct TSupportWindows {
  QWidget* DebugConsole = nullptr;
  QWidget* UpdateCentre = nullptr;
  // The update centre's check, each time the black hole appears.
  std::function<void()> CheckForUpdates;
  // The feedback dialog, without an error to report.
  std::function<void()> Feedback;
  // The application-wide handler: the error dialog, and feedback with the error if asked.
  std::function<void(ILogger&, const std::exception&)> HandleException;
};

// Lives on the window thread: its timer and every handler run there, except the two
// completion callbacks, which the transfer manager calls on its coordinator thread and
// which hand what they show to the window thread.
class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // The command tags; one handler dispatches on them.
  enum TCommand {
    cmdShowHide = 1,
    cmdSendFile = 2,
    cmdSettings = 3,
    cmdExit = 4,
    cmdDownloadFile = 5,
    cmdShowDbgConsole = 6,
    cmdFeedback = 7,
    cmdCancel = 8,
    cmdShowFiles = 9,
    cmdStayOnTop = 10,
    cmdUpdates = 11,
  };

  // Writes the missing default settings, logs the start, plays the start-up sound, then
  // builds the strip, the visuals, the menu and the tray icon (not yet shown), and
  // registers for the transfer manager's completion callbacks.
  TfrmMain();
  // Waits for a transfer still running (its callbacks reach this window) first.
  ~TfrmMain() override;

  // Runs the command of that tag.
  void alMainExecute(int tag);
  // Sets enabled, visible, caption and check state of every command from the moment's
  // state; runs before the menu shows and on every redraw tick.
  void alMainUpdate();
  // The one entry for sending: asks for the account, then the send dialog, then starts.
  void DoSend(const std::string& fileName);
  // Sends the first of the dropped files, unless a transfer runs.
  void DropFiles(const QStringList& fileNames);
  void SetStayOnTop(bool value);
  // One redraw tick: frame, stop button, tray hint, pending password question.
  void ReDraw();
  void ComposeFrame();
  // Moves the window to Proposed, snapped to the work area's edges within 20 pixels.
  void MoveSnapped(QPoint proposed);
  // The application-wide error handler: logs, then a plain box for user errors or the
  // error dialog for the rest.
  // Until the support windows are handed over, every error gets a plain box.
  void AEException(const std::exception& e);
  void SetSupportWindows(TSupportWindows windows);
  void ShowVersion();
  // Brings the program to the front: the open dialog when one waits for an answer, else
  // the black hole, shown again when it was hidden.
  void BringToFront();
  // The action of a tag.
  [[nodiscard]] QAction* Action(int tag) const;

  QMenu* pmTray;
  // The tray icon, the notices and the File ID item of pmTray.
  TDesktopIntegration* Desktop;
  QAction* AShowHide;
  QAction* ASendFile;
  QAction* ASettings;
  QAction* AExit;
  QAction* ADownloadFile;
  QAction* AShowDbgConsole;
  QAction* AFeedback;
  QAction* AShowVersion;
  QAction* ACancel;
  QAction* AShowFiles;
  QAction* AStayOnTop;
  QAction* AUpdates;
  QTimer* tmrReDraw;
  TImage* imgStopTransfer;
  std::unique_ptr<TOverlayForm> Overlay;
  std::unique_ptr<TBlades> Blades;
  std::unique_ptr<TBlackHole> BlackHole;
  TfrmButtons* FButtons;
  std::unique_ptr<THorizontalProgressBar> Progress;
  std::unique_ptr<TInfoText> InfoText;
  std::unique_ptr<TInfoText> InfoText2;
  TTransferSpeedMeter TransferSpeed;
  std::shared_ptr<ILogger> Log;
  TSupportWindows Support;

 signals:
  // The user ended the program ("Exit", or closing the main window): the message loop is
  // to end.
  void Terminate();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* AddAction(int tag, const QString& caption, const char* icon);
  [[nodiscard]] bool Busy() const;
  void PlaceButtons();
  // Keeps the strip above the black hole, whatever the black hole's layer.
  void RaiseButtons();

  bool FTerminating = false;
  // The direction of the transfer this window started last, for the notice of its failure.
  TTransferManagerState FDirection = tmsIdle;
  bool FDragging = false;
  bool FDragMoved = false;
  QPoint FDragStart;   // the pointer on the screen when the press began
  QPoint FDragOffset;  // the pointer's position in the window when the press began
};

// The main window of the run; null before start-up created it and after exit.
extern TfrmMain* frmMain;

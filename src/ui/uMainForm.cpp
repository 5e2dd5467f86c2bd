/*
 * Runs the main window, the draggable black hole. The constructor writes the default settings and
 * runs the first-run check. It then builds the overlay canvas, the iris, the progress pieces, the
 * tray menu and the desktop integration, and hooks up the transfer manager's finish callbacks. A
 * 100 ms timer drives ReDraw, which builds each frame through ComposeFrame and updates the tray
 * hint from the transfer manager's counters. Menu actions carry integer tags, which alMainExecute
 * dispatches; alMainUpdate refreshes the items before the menu opens. The button strip FButtons
 * follows the window on show, move, resize and activation. FTerminating, once set, stops redrawing
 * and keeps closeEvent from cancelling a transfer.
 */
#include "ui/uMainForm.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "core/uAppSettings.h"
#include "core/uFormsUserInteractions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "uBuildId.h"
#include "ui/uBlackHole.h"
#include "ui/uButtonsForm.h"
#include "ui/uDesktopIntegration.h"
#include "ui/uFileIDDialog.h"
#include "ui/uFirstRun.h"
#include "ui/uOverlayForm.h"
#include "ui/uQtPlatform.h"
#include "ui/uResImageProvider.h"
#include "ui/uSendFile.h"
#include "ui/uSettings.h"
#include "ui/uWindowUtils.h"

TfrmMain* frmMain = nullptr;

namespace {
// At one step per 100 ms redraw, the iris goes from closed to open in about 18 steps, under two
// seconds.
constexpr double BladesStep = 0.08726646259971647;  // 5 degrees
constexpr TCircle HoleCircle{85, 85, 85};
constexpr int SnapMargin = 20;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A null window is skipped, so a support window that was never supplied leaves its command doing
// nothing. Raising and activating bring a window that is already open to the front.
void ShowModeless(QWidget* window) {
  if (window == nullptr) return;
  window->show();
  window->raise();
  window->activateWindow();
}
}  // namespace

const char* BuildId() {
  return ZORVANE_BUILD_ID;
}

int ProgressPercent(int64_t transferred, int64_t total) {
  // A zero total gives 0 instead of a division by zero. The result is rounded to the nearest value
  // and kept within 0...100: 2 of 3 bytes gives 67, and a count past the total gives 100.
  if (total == 0) return 0;
  const double percent =
      std::nearbyint(static_cast<double>(transferred) * 100.0 / static_cast<double>(total));
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::string TrayHint(TTransferManagerState state, int percent, const std::string& speed) {
  if (state == tmsIdle) return ApplicationTitle;
  return Format("%d%% @ %s", percent, speed);
}

TBladesState HoverState(TPoint point, bool busy) {
  // The iris opens only while the cursor is inside the hole circle and no transfer is running;
  // otherwise it closes, so the progress display always sits over a closing or closed iris.
  return PointInCircle(point, HoleCircle) && !busy ? bsOpening : bsClosing;
}

std::string VersionBoxText() {
  // \r\n splits the message box text into two lines; the clipboard receives VersionClipboardText,
  // without the prompt.
  return Format("Version: %s (%s)\r\nClick OK to copy this into clipboard", std::string(BuildId()),
                GetFileVersionText(Platform().GetExecutablePath()));
}

std::string VersionClipboardText() {
  return Format("%s (%s)", std::string(BuildId()),
                GetFileVersionText(Platform().GetExecutablePath()));
}

TfrmMain::TfrmMain() : QWidget(nullptr) {
  setObjectName("frmMain");
  setWindowTitle(ApplicationTitle);

  // Before anything reads a setting, the written defaults exist.
  TfrmSettings::SetDefaultSettings();
  Log = CreateLogger("TfrmMain");
  Log->Print("Application started. Version: %s", std::string(BuildId()));
  // With no account stored the first-run wizard comes first. A pickup it starts is timed
  // from its start; a cancelled wizard ends the program once the message loop runs.
  if (const auto firstRun = FirstRunCheck()) {
    if (*firstRun == frrDownloadFile) {
      // FDirection is recorded so that a failure notice in AEException can name the transfer's
      // direction.
      FDirection = tmsDwnoading;
      TransferSpeed.Start();
    }
    if (*firstRun == frrCancel) {
      FTerminating = true;
      // FTerminating is set first, so ReDraw stays idle until the queued Terminate arrives.
      QMetaObject::invokeMethod(this, &TfrmMain::Terminate, Qt::QueuedConnection);
    }
  }
  PlayEventSound("Startup");

  FButtons = new TfrmButtons(this);
  connect(FButtons, &TfrmButtons::CloseRequested, this, &QWidget::close);
  // The strip's menu request opens the same tray menu at the point the strip gives.
  connect(FButtons, &TfrmButtons::MenuRequested, this, [this](QPoint at) { pmTray->popup(at); });

  const QImage& blackHole = ImageProvider->GetImage("black_hole");
  // The window takes the black hole picture's size. The iris box, the bar at (15, 80) and the text
  // rows at y 52 and 65 are all placed in this frame.
  setFixedSize(blackHole.size());
  Overlay = std::make_unique<TOverlayForm>(this, ImageProvider->GetImage("shape"));
  // The iris, the bar and both texts all draw onto the overlay's one canvas, so the order of calls
  // in ComposeFrame decides what covers what.
  Blades = std::make_unique<TBlades>(Overlay->GetCanvas(), 0, 0, width(), height(), BladesStep);
  BlackHole = std::make_unique<TBlackHole>(blackHole);

  Progress = std::make_unique<THorizontalProgressBar>(Overlay->GetCanvas(), 15, 80, 140);
  InfoText = std::make_unique<TInfoText>(Overlay->GetCanvas(), 15, 52, 140);
  InfoText2 = std::make_unique<TInfoText>(Overlay->GetCanvas(), 15, 65, 140);
  // Both lines use a bold 7-point copy of the application font; only their colours differ.
  for (auto* text : {InfoText.get(), InfoText2.get()}) {
    text->Font = QGuiApplication::font();
    text->Font.setPointSize(7);
    text->Font.setBold(true);
  }
  InfoText->FontColor = QColor(0xFF, 0xFF, 0xFF);
  InfoText2->FontColor = QColor(0xC0, 0xC0, 0xC0);

  const QImage& stop = ImageProvider->GetImage("stop");
  imgStopTransfer = new TImage(this);
  imgStopTransfer->setObjectName("imgStopTransfer");
  imgStopTransfer->setFixedSize(stop.size());
  // The widget is centred horizontally at y = 100. ComposeFrame paints the stop picture onto the
  // canvas at this widget's pos(), and the widget's Click signal asks to cancel.
  imgStopTransfer->move((width() - stop.width()) / 2, 100);
  imgStopTransfer->setToolTip("Stop transfer");
  imgStopTransfer->hide();
  connect(imgStopTransfer, &TImage::Click, this, [this] { alMainExecute(cmdCancel); });

  // The commands, in the menu's order, with their tags and icons.
  pmTray = new QMenu(this);
  // AddAction stores each tag in the action's data, where Action() looks it up.
  ASendFile = AddAction(cmdSendFile, "Send file...", "upload");
  ADownloadFile = AddAction(cmdDownloadFile, "Pickup file...", "download");
  ACancel = AddAction(cmdCancel, "Cancel", "cancel");
  AShowFiles = AddAction(cmdShowFiles, "Show received files...", "show_folder");
  pmTray->addSeparator();
  AFeedback = AddAction(cmdFeedback, "Bug reporting/Feedback...", "feedback");
  AUpdates = AddAction(cmdUpdates, "Updates...", "updates");
  ASettings = AddAction(cmdSettings, "Settings...", "settings");
  AShowDbgConsole = AddAction(cmdShowDbgConsole, "Show debug console...", "debug_console");
  pmTray->addSeparator();
  AStayOnTop = AddAction(cmdStayOnTop, "Stay on top", "on_top");
  AStayOnTop->setCheckable(true);
  AShowHide = AddAction(cmdShowHide, "Hide", "hide");
  AExit = AddAction(cmdExit, "Exit", "exit");
  pmTray->setDefaultAction(ASendFile);
  // alMainUpdate runs each time the menu is about to open, so its items match the transfer state
  // at that moment.
  connect(pmTray, &QMenu::aboutToShow, this, &TfrmMain::alMainUpdate);
  // The console's command is never in sight, but its shortcut works.
  AShowDbgConsole->setVisible(false);
  auto* console = new QShortcut(QKeySequence("Ctrl+Shift+F9"), this);
  connect(console, &QShortcut::activated, this, [this] { alMainExecute(cmdShowDbgConsole); });
  // The action belongs to the window, not to the menu, so only its shortcut reaches it, and only
  // while the window is active.
  AShowVersion = new QAction(this);
  AShowVersion->setShortcut(QKeySequence("Ctrl+Alt+V"));
  addAction(AShowVersion);
  connect(AShowVersion, &QAction::triggered, this, &TfrmMain::ShowVersion);
  // dragEnterEvent decides whether a drop is accepted, and dropEvent handles it.
  setAcceptDrops(true);

  const QIcon icon(QPixmap::fromImage(ProgramPicture()));
  setWindowIcon(icon);
  Desktop = new TDesktopIntegration(pmTray, icon, this);
  // A show request from the desktop integration brings the window back through BringToFront.
  connect(Desktop, &TDesktopIntegration::ShowRequested, this, &TfrmMain::BringToFront);

  // The callbacks run on the coordinator's thread; the notices belong to this one.
  TransferManager->SetOnFinishUpload([this](ITransferManager& sender, const TUploadFileInfo& info) {
    // The name and the file ID are read on the coordinator's thread, and the queued lambda holds
    // copies of them rather than sender.
    const std::string name = ExtractFileName(info.FileName);
    const std::string fileID = sender.GetFileID();
    QMetaObject::invokeMethod(
        this, [this, name, fileID] { Desktop->UploadFinished(name, fileID); },
        Qt::QueuedConnection);
    PlayEventSound("TransferFinished");
  });
  TransferManager->SetOnFinishDownload([this](ITransferManager&, const std::string& fileName) {
    PlayEventSound("TransferFinished");
    QMetaObject::invokeMethod(
        this, [this, fileName] { Desktop->DownloadFinished(fileName); }, Qt::QueuedConnection);
  });
  // When QtPlatform() returns null, errors are not sent to AEException.
  if (TQtPlatform* platform = QtPlatform())
    platform->SetExceptionHandler([this](const std::exception& e) { AEException(e); });

  const bool onTop = AppSettings->GetBool("OnTop");
  AStayOnTop->setChecked(onTop);
  // SetStayOnTop also writes the value back to the settings and applies it to the strip.
  SetStayOnTop(onTop);

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  tmrReDraw = new QTimer(this);
  // Each tick runs ReDraw, which composes one frame and steps the iris once.
  tmrReDraw->setInterval(100);
  connect(tmrReDraw, &QTimer::timeout, this, &TfrmMain::ReDraw);
  tmrReDraw->start();
}

TfrmMain::~TfrmMain() {
  // Stopped first, so that no redraw runs while the window is being destroyed.
  tmrReDraw->stop();
  if (TQtPlatform* platform = QtPlatform()) platform->SetExceptionHandler({});
  if (TransferManager) {
    // Empty callbacks stop further finish notices from reaching this window.
    TransferManager->SetOnFinishUpload({});
    TransferManager->SetOnFinishDownload({});
    // A coordinator may have taken a callback that reaches this window just before.
    if (TransferManager->Running()) TransferManager->Shutdown();
  }
}

QAction* TfrmMain::AddAction(int tag, const QString& caption, const char* icon) {
  auto* action =
      new QAction(QIcon(QPixmap::fromImage(ImageProvider->GetImage(icon))), caption, this);
  action->setData(tag);
  // Each trigger passes its tag to alMainExecute, where the menu commands are dispatched.
  connect(action, &QAction::triggered, this, [this, tag] { alMainExecute(tag); });
  pmTray->addAction(action);
  return action;
}

QAction* TfrmMain::Action(int tag) const {
  // Separators are skipped because their empty data reads as 0 through toInt. The first match is
  // returned, and null when no action has the tag.
  for (QAction* action : pmTray->actions())
    if (action->data().toInt() == tag && !action->isSeparator()) return action;
  return nullptr;
}

bool TfrmMain::Busy() const {
  // Any state of the transfer manager other than idle counts as busy.
  return TransferManager->GetState() != tmsIdle;
}

void TfrmMain::alMainUpdate() {
  const bool busy = Busy();
  AShowHide->setText(isVisible() ? "Hide" : "Show");
  // Without a tray icon a hidden window could not be brought back.
  AShowHide->setVisible(!isVisible() || Desktop->TrayAvailable());
  ASendFile->setEnabled(!busy);
  ADownloadFile->setEnabled(!busy);
  // Cancel is shown only during a transfer, and while one runs, sending and pickup are disabled.
  ACancel->setVisible(busy);
}

void TfrmMain::alMainExecute(int tag) {
  switch (tag) {
    case cmdShowHide:
      ToggleWindowVisible(*this);
      break;
    case cmdSendFile: {
      // An empty name means the dialog was dismissed, and nothing is sent.
      const QString fileName = QFileDialog::getOpenFileName();
      if (!fileName.isEmpty()) DoSend(fileName.toStdString());
      break;
    }
    case cmdSettings:
      ShowModeless(frmSettings);
      break;
    case cmdExit:
      FTerminating = true;
      emit Terminate();
      break;
    case cmdDownloadFile: {
      const std::optional<std::string> fileID = TFileIDDialog::Execute();
      // A dismissed dialog returns no ID, and nothing starts.
      if (!fileID) break;
      // FDirection is set before the start because AEException reports failures by it; the speed
      // meter restarts so that its rate covers this transfer only.
      FDirection = tmsDwnoading;
      TransferManager->StartDownload(*fileID);
      TransferSpeed.Start();
      break;
    }
    case cmdShowDbgConsole:
      ShowModeless(Support.DebugConsole);
      break;
    case cmdFeedback:
      if (Support.Feedback) Support.Feedback();
      break;
    case cmdCancel:
      // The transfer is cancelled only after a Yes; clicks on the stop picture arrive here too.
      if (ShowMessageBox("Are you sure you want to cancel transmission?",
                         MB_YESNO | MB_ICONQUESTION) == IDYES)
        TransferManager->Cancel();
      break;
    case cmdShowFiles:
      ShellOpen("explorer.exe", AppSettings->GetString("DownloadDir"));
      break;
    case cmdStayOnTop:
      // The action is checkable, so by the time this runs its checked state already holds the new
      // choice.
      SetStayOnTop(AStayOnTop->isChecked());
      break;
    case cmdUpdates:
      ShowModeless(Support.UpdateCentre);
      break;
    default:
      break;
  }
}

void TfrmMain::DoSend(const std::string& fileName) {
  // Sending needs a stored user name. Without one, the user is offered the settings window, and
  // the send is dropped whatever the answer.
  if (AppSettings->GetString("UserName").empty()) {
    if (ShowMessageBox("You did not provide Zorvane account information. Would you like to open "
                       "setting dialog?",
                       MB_YESNO) == IDYES)
      ShowModeless(frmSettings);
    return;
  }
  Log->Print("DoSend(%s)", fileName);
  TUploadFileInfo info;
  info.FileName = fileName;
  // When SendFile returns false, the send ends here and nothing is started.
  if (!TfrmSendFile::SendFile(info)) return;
  FDirection = tmsUploading;
  TransferManager->StartUpload(info);
  TransferSpeed.Start();
  PlayEventSound("TransferStarted");
}

void TfrmMain::DropFiles(const QStringList& fileNames) {
  if (fileNames.isEmpty()) return;
  if (Busy()) {
    ShowMessageBox("Another file is currently transfering. Please, try again later...",
                   MB_ICONINFORMATION);
    return;
  }
  // Only the first local file of a drop with several files is sent.
  DoSend(fileNames.first().toStdString());
}

void TfrmMain::SetStayOnTop(bool value) {
  // The choice is written to the settings before either window changes.
  AppSettings->SetBool("OnTop", value);
  // The strip shares the black hole's layer, so that it can stay above it.
  for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(FButtons)}) {
    if (QWindow* handle = window->windowHandle()) {
      // Changed on the shown window in place: recreating it would hide it for a moment.
      window->overrideWindowFlags(value ? window->windowFlags() | Qt::WindowStaysOnTopHint
                                        : window->windowFlags() & ~Qt::WindowStaysOnTopHint);
      // overrideWindowFlags updates the widget's flags without recreating the native window, and
      // setFlag on the QWindow passes the change to the window system.
      handle->setFlag(Qt::WindowStaysOnTopHint, value);
    } else {
      // Before the native window exists, the flag is only kept, and it takes effect when the
      // window is created.
      window->setWindowFlag(Qt::WindowStaysOnTopHint, value);
    }
  }
  // Activating the window and raising the strip afterwards bring both to the front after the layer
  // change.
  activateWindow();
  RaiseButtons();
}

void TfrmMain::ReDraw() {
  // A hidden or terminating window draws nothing, and the tray hint is not updated either.
  if (!isVisible() || FTerminating) return;
  ComposeFrame();
  const TTransferManagerState state = TransferManager->GetState();
  imgStopTransfer->setVisible(state != tmsIdle);
  Overlay->Repaint();
  const int percent =
      ProgressPercent(TransferManager->GetTransferred(), TransferManager->GetTotalBytes());
  const QString hint =
      Q(TrayHint(state, percent, state == tmsIdle ? std::string() : TransferSpeed.GetSpeedAsStr()));
  Desktop->SetHint(hint);
  // The static_cast does no check, so UserInteractions must be a TFormsUserInteractions; its Idle
  // runs once per frame.
  static_cast<TFormsUserInteractions&>(*UserInteractions).Idle();
}

void TfrmMain::ComposeFrame() {
  // The order sets the layers: the iris over the next black hole bitmap first, then, while busy,
  // the progress background, bar, texts and stop picture, and the main picture last, on top of
  // everything.
  Blades->MakeStep();
  Blades->Draw(BlackHole->NextBitmap());
  const TTransferManagerState state = TransferManager->GetState();
  const bool busy = state != tmsIdle;
  if (busy) {
    // Uploading shows UP, and any other non-idle state shows Down.
    const std::string label = state == tmsUploading ? "UP" : "Down";
    Overlay->Draw({0, 0}, ImageProvider->GetImage("progress_back"));
    Progress->Draw(static_cast<uint8_t>(
        ProgressPercent(TransferManager->GetTransferred(), TransferManager->GetTotalBytes())));
    InfoText->Draw(Q(label + " @ " + TransferSpeed.GetSpeedAsStr()));
    InfoText2->Draw(Q(TransferSpeed.GetTimeRemainingAsStr()));
    Overlay->Draw(imgStopTransfer->pos(), ImageProvider->GetImage("stop"));
  }
  Overlay->Draw({0, 0}, ImageProvider->GetImage("main"));
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  // The hover state is set after this frame's step, so it takes effect at the next MakeStep; the
  // cursor is mapped into window coordinates to match HoleCircle.
  Blades->State = HoverState({cursor.x(), cursor.y()}, busy);
}

void TfrmMain::MoveSnapped(QPoint proposed) {
  TWindowPos position{proposed.x(), proposed.y(), width(), height()};
  SnapToWorkArea(position, WorkArea(), SnapMargin);
  move(position.x, position.y);
}

void TfrmMain::AEException(const std::exception& e) {
  // A coordinator hands over the error that ended its transfer after going idle, and
  // waits: the notice says which transfer failed, beside the error's own window.
  const bool transferFailed = dynamic_cast<const EAbort*>(&e) == nullptr && TransferManager &&
                              TransferManager->Running() && TransferManager->GetState() == tmsIdle;
  // The tray notice is given before, and regardless of, which handler deals with the error below.
  if (transferFailed) Desktop->TransferFailed(FDirection, e.what());
  // A supplied handler takes every error, aborts included, and the default log entry and message
  // box are skipped.
  if (Support.HandleException) {
    Support.HandleException(*Log, e);
    return;
  }
  if (dynamic_cast<const EAbort*>(&e) != nullptr) return;  // the silent abort
  Log->Print("%s: %s", ExceptionClassName(e), std::string(e.what()));
  ShowMessageBox(e.what(), MB_ICONERROR | MB_OK);
}

void TfrmMain::SetSupportWindows(TSupportWindows windows) {
  Support = std::move(windows);
}

void TfrmMain::ShowVersion() {
  // MB_DEFBUTTON2 makes Cancel the default button, so pressing Enter closes the box without
  // copying.
  if (ShowMessageBox(VersionBoxText(), MB_OKCANCEL | MB_DEFBUTTON2) == IDOK)
    QGuiApplication::clipboard()->setText(Q(VersionClipboardText()));
}

void TfrmMain::BringToFront() {
  // When RaiseActiveModal returns true, the window is left as it is.
  if (RaiseActiveModal()) return;
  ShowModeless(this);
  RaiseButtons();
}

void TfrmMain::PlaceButtons() {
  // StripPosition works out the strip's place from the window's geometry; raising it keeps it
  // above the black hole.
  FButtons->move(StripPosition(geometry(), FButtons->size()));
  RaiseButtons();
}

void TfrmMain::RaiseButtons() {
  if (FButtons->isVisible()) FButtons->raise();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Closing ends the program; a transfer is cancelled without asking. "Exit" ends it
  // without this query, so its closing cancels nothing.
  if (!FTerminating && Busy()) TransferManager->Cancel();
  // Set before Terminate is emitted, so ReDraw stops and a later close cancels nothing.
  FTerminating = true;
  event->accept();
  emit Terminate();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The strip appears together with the window and is placed at once.
  FButtons->show();
  PlaceButtons();
  // Each time the black hole appears, the update centre looks for a newer version.
  if (Support.CheckForUpdates) Support.CheckForUpdates();
}

void TfrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window manager raises the black hole when it is clicked or activated. Only then:
  // when a dialog takes the keyboard from it, the strip must stay below the dialog.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) RaiseButtons();
}

void TfrmMain::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hiding the window hides the strip with it; showEvent shows it again.
  FButtons->hide();
}

void TfrmMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves of a hidden window, such as the centring in the constructor, do not place the strip.
  if (!isVisible()) return;
  FButtons->show();
  PlaceButtons();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) PlaceButtons();
}

void TfrmMain::mousePressEvent(QMouseEvent* event) {
  // Any button moves the window (the stop button takes its own presses).
  FButtons->show();
  PlaceButtons();
  // FDragStart, in screen coordinates, detects movement. FDragOffset is the press point inside the
  // window, so the window follows the pointer by the same offset.
  FDragging = true;
  FDragMoved = false;
  FDragStart = event->globalPosition().toPoint();
  FDragOffset = event->position().toPoint();
  event->accept();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event) {
  if (!FDragging) return;
  const QPoint pointer = event->globalPosition().toPoint();
  // Once set, FDragMoved stays set until the next press, so returning to the start point still
  // drags.
  if (pointer != FDragStart) FDragMoved = true;
  if (FDragMoved) MoveSnapped(pointer - FDragOffset);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event) {
  // Only a press and release with no movement between them counts as a click, and only the right
  // button opens the menu.
  const bool clicked = FDragging && !FDragMoved;
  FDragging = false;
  if (clicked && event->button() == Qt::RightButton)
    pmTray->popup(event->globalPosition().toPoint());
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  // Only the first URL is checked here; dropEvent then collects every local file of the drop.
  if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile())
    event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  QStringList fileNames;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) fileNames << url.toLocalFile();
  event->acceptProposedAction();
  // The drop is finished first, so that the program the file came from is not held up
  // by a question or the send dialog.
  QTimer::singleShot(0, this, [this, fileNames] { DropFiles(fileNames); });
}

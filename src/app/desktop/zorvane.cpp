// zorvane: the desktop program, the floating black hole.
//
//   zorvane [--home DIR] [--journal FILE]
//
// --home DIR is the application folder (Settings.ini, Zorvane.log); without it, the
// program's own folder. --journal FILE appends a line for every sound, message box,
// opened document and balloon that the program asks of the desktop, so that a test, or a
// person, can follow them.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "engine/uStartup.h"
#include "services/uIniAddressBook.h"
#include "support/uDbgConsole.h"
#include "support/uException.h"
#include "support/uFeedback.h"
#include "support/uUpdate.h"
#include "ui/uMainForm.h"
#include "ui/uQtKeychainStore.h"
#include "ui/uQtPlatform.h"
#include "ui/uQuitShortcut.h"
#include "ui/uResImageProvider.h"
#include "ui/uSettings.h"
#include "ui/uSingleInstance.h"
#include "ui/uWindowUtils.h"

namespace {
// The application object of the desktop: an error that escapes the handling of a window
// event goes to the application-wide handler, and the program goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      HandleApplicationException(std::current_exception());
      return false;
    }
  }
};

// Set once the program is to end: the message loop is not entered any more.
bool Terminating = false;

// Ends the program as "Exit" does, whatever runs: every message loop ends, the main one
// and those of the modal dialogs and of the first-run wizard (whose answers become their
// "Cancel"), so that transfers are cancelled and every thread is joined before the log
// closes.
void EndProgram() {
  Terminating = true;
  QCoreApplication::exit(0);
}

// SIGTERM and SIGINT end the program. The handler only writes to a socket that the window
// thread watches.
int SignalSocket[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  (void)!::write(SignalSocket[0], &byte, 1);
}

void QuitOnSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalSocket) != 0) return;
  auto* notifier = new QSocketNotifier(SignalSocket[1], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte = 0;
    (void)!::read(SignalSocket[1], &byte, 1);
    EndProgram();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

struct TOptions {
  std::string Home;
  std::string Journal;
};

TOptions ParseOptions(int argc, char* argv[]) {
  TOptions options;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--home")
      options.Home = argv[++i];
    else if (name == "--journal")
      options.Journal = argv[++i];
  }
  return options;
}

// The windows that live for the whole run, in the order of their creation.
struct TWindows {
  std::unique_ptr<TfrmMain> Main;
  std::unique_ptr<TfrmSettings> Settings;
  std::unique_ptr<TfrmDebugConsole> DebugConsole;
  std::unique_ptr<TfrmUpdate> Update;

  void Create() {
    Main = std::make_unique<TfrmMain>();
    frmMain = Main.get();
    Settings = std::make_unique<TfrmSettings>(Main.get());  // centred on the main window
    frmSettings = Settings.get();
    DebugConsole = std::make_unique<TfrmDebugConsole>();
    frmDebugConsole = DebugConsole.get();
    Update = std::make_unique<TfrmUpdate>();
    frmUpdate = Update.get();
    TSupportWindows support;
    support.DebugConsole = DebugConsole.get();
    support.UpdateCentre = Update.get();
    support.CheckForUpdates = [update = Update.get()] { update->CheckForUpdates(); };
    support.Feedback = [] { TfrmFeedback::Execute(nullptr); };
    support.HandleException = HandleAppException;
    Main->SetSupportWindows(std::move(support));
  }

  // In the reverse order of creation.
  ~TWindows() {
    if (Main) Main->SetSupportWindows({});
    frmUpdate = nullptr;
    Update.reset();
    frmDebugConsole = nullptr;
    DebugConsole.reset();
    frmSettings = nullptr;
    Settings.reset();
    frmMain = nullptr;
    Main.reset();
  }
};
}  // namespace

int main(int argc, char* argv[]) {
  const TOptions options = ParseOptions(argc, argv);
  TApplication app(argc, argv);
  QApplication::setApplicationName(ApplicationTitle);
  // Hiding the black hole, or closing a dialog, does not end the program: only "Exit" and
  // closing the main window do.
  QApplication::setQuitOnLastWindowClosed(false);
  QuitOnSignals(app);

  auto platform = std::make_shared<TQtPlatform>(options.Home);
  platform->SetJournal(options.Journal);
  InstallPlatform(platform);
  // A program of this folder runs already: it comes to the front, this one ends.
  TSingleInstance instance(platform->GetAppFolder());
  bool running = instance.AskRunningToShow();
  const bool listening = !running && instance.Listen();
  // Two started at once: the one that did not get the socket asks the other.
  if (!running && !listening) running = instance.AskRunningToShow();
  if (running) {
    std::cout << "zorvane: already running; its window comes to the front\n";
    return 0;
  }
  QObject::connect(&instance, &TSingleInstance::ShowRequested, &app, [] {
    if (!RaiseActiveModal() && frmMain != nullptr) frmMain->BringToFront();
  });
  TQuitShortcut quitShortcut;
  app.installEventFilter(&quitShortcut);
  QObject::connect(&quitShortcut, &TQuitShortcut::Triggered, &app, EndProgram);
  InitializeModules();
  RegisterServices(std::make_shared<TQtKeychainStore>());
  ImageProvider = std::make_shared<TResImageProvider>();
  RegisterAddressBook();
  if (!listening)
    CreateLogger("TSingleInstance")
        ->Print("Cannot listen at %s: a later start opens a second window", instance.SocketPath());

  int status = 0;
  {
    TWindows windows;
    try {
      windows.Create();
    } catch (const std::exception& e) {
      // Before the message loop there is no window to show the error in.
      std::cerr << "zorvane: " << ExceptionClassName(e) << ": " << e.what() << "\n";
      status = 1;
    }
    if (status == 0 && !Terminating) {
      QObject::connect(windows.Main.get(), &TfrmMain::Terminate, &app, EndProgram,
                       Qt::QueuedConnection);
      // Once the update's installer runs, the program ends so that it can be replaced.
      QObject::connect(windows.Update.get(), &TfrmUpdate::Terminate, &app, EndProgram,
                       Qt::QueuedConnection);
      windows.Main->show();
      status = QApplication::exec();
    }
    // Questions still waiting get their negative answer, and every transfer thread ends,
    // before the windows that its callbacks reach are gone.
    Platform().AbortQuestions();
    TransferManager->Shutdown();
  }
  FinalizeModules();
  TQtKeychainStore::Shutdown();
  return status;
}

/*
 * Implements the desktop platform over Qt. Calls from any thread that need the user (message
 * boxes, the password dialog, error reports) go through RunOnWindowThread, which blocks the caller
 * on FCallEnded until the queued call ends or questions are aborted. Sounds and opening files go
 * through Post instead and return at once. FLock guards the journal path, the exception handler
 * and the per-call completion flags, and AbortQuestions wakes every waiter.
 */
#include "ui/uQtPlatform.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <fstream>

#include "core/uExceptions.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "ui/uPassword.h"
#include "ui/uResImageProvider.h"
#include "ui/uWindowUtils.h"

namespace {
const char* const LogName = "TQtPlatform";

// Logs Line when the log exists; the platform also serves before and after the services.
void LogLine(const std::string& line) {
  // LoggerService may be null before the services start or after they stop; the line is then
  // dropped.
  if (LoggerService) CreateLogger(LogName)->Print(line);
}

bool OnWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Trims spaces at both ends, then strips one pair of surrounding double quotes: `  "a b"  ` gives
// `a b`. A lone `"` stays, since at least two characters are needed.
std::string Unquoted(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// "scheme:" with a scheme of two or more letters: web and mail addresses, not paths.
bool IsAddress(const std::string& text) {
  const size_t colon = text.find(':');
  // colon < 2 rejects a one-letter scheme, so a drive path such as C:\x is not an address;
  // "mailto:x" passes with the colon at 6.
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) return false;
  return true;
}
}  // namespace

bool SessionBusAvailable() {
  // A bus address in the environment counts without being checked; otherwise the socket
  // XDG_RUNTIME_DIR/bus must exist.
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

TExplorerRequest ParseExplorerParameters(std::string_view parameters) {
  constexpr std::string_view select = "/select,";
  // The prefix must match exactly at the start: "/select,\"a b\"" gives {"a b", true}, while
  // "/SELECT,x" is a folder named "/SELECT,x".
  if (parameters.substr(0, select.size()) == select)
    return {Unquoted(parameters.substr(select.size())), true};
  return {Unquoted(parameters), false};
}

int ExecuteMessageBox(const std::string& text, unsigned style) {
  QString message = QString::fromStdString(text);
  message.replace("\r\n", "\n");
  QMessageBox box;
  box.setWindowTitle(ApplicationTitle);
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  switch (style & 0xF0) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  QList<QPair<QMessageBox::StandardButton, int>> buttons;
  // The low nibble picks the button set, and any other value gives a single OK. Each button is
  // paired with the ID returned for it.
  switch (style & 0x0F) {
    case MB_YESNO:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_OKCANCEL:
      buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    default:
      buttons = {{QMessageBox::Ok, IDOK}};
      break;
  }
  for (const auto& [button, id] : buttons) box.addButton(button);
  // MB_DEFBUTTON2 selects the second button only where one exists; with a single OK it falls back
  // to index 0.
  const int defaultIndex = (style & MB_DEFBUTTON2) != 0 && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[defaultIndex].first);
  // Escape and the close box give the negative button, as the program expects.
  box.setEscapeButton(buttons.back().first);
  BringToFrontWhenShown(box);
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  for (const auto& [button, id] : buttons)
    if (button == pressed) return id;
  // Reached when the pressed button matches no pair; the style's negative answer is returned.
  return TPlatformBase::NegativeAnswer(style);
}

TQtPlatform::TQtPlatform(std::string home)
    : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      FHome(std::move(home)) {}

TQtPlatform::~TQtPlatform() = default;

std::string TQtPlatform::GetAppFolder() {
  // An empty home falls back to the base class's folder; a set one gets a trailing delimiter, so
  // file names can be appended directly.
  return FHome.empty() ? TPlatformBase::GetAppFolder() : IncludeTrailingPathDelimiter(FHome);
}

void TQtPlatform::SetJournal(std::string fileName) {
  std::lock_guard lock(FLock);
  FJournal = std::move(fileName);
}

void TQtPlatform::Record(const std::string& line) {
  std::lock_guard lock(FLock);
  if (FJournal.empty()) return;
  // A journal that cannot be written only misses lines: the program itself goes on.
  std::ofstream(FJournal, std::ios::app) << line << "\n";
}

void TQtPlatform::SetExceptionHandler(std::function<void(const std::exception&)> handler) {
  std::lock_guard lock(FLock);
  FExceptionHandler = std::move(handler);
}

void TQtPlatform::AbortQuestions() {
  TPlatformBase::AbortQuestions();
  // Taking the lock orders the flag before the wake-up: no waiter misses it.
  { std::lock_guard lock(FLock); }
  // Wakes every caller blocked in RunOnWindowThread; each sees QuestionsAborted in its predicate
  // and returns false.
  FCallEnded.notify_all();
}

bool TQtPlatform::RunOnWindowThread(std::function<void()> call) {
  if (QuestionsAborted() || QCoreApplication::instance() == nullptr) return false;
  if (OnWindowThread()) {
    // On the window thread the call runs inline; queuing it and waiting would deadlock, because
    // this thread would have to process the queue it is blocked on.
    call();
    return true;
  }
  struct TCall {
    bool Ran = false;
    bool Ended = false;
  };
  // The state is held on the heap rather than the stack because, after an abort, the caller may
  // return while the queued lambda still writes to it.
  auto state = std::make_shared<TCall>();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, state, call = std::move(call)] {
        // Checked again on the window thread, so an abort that arrives after posting but before
        // this call runs skips it, and Ran stays false.
        const bool run = !QuestionsAborted();
        if (run) call();
        {
          std::lock_guard lock(FLock);
          state->Ran = run;
          state->Ended = true;
        }
        FCallEnded.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(FLock);
  FCallEnded.wait(lock, [&] { return state->Ended || QuestionsAborted(); });
  // True only when the call actually ran; after an abort the result is false even if the call ends
  // later.
  return state->Ended && state->Ran;
}

void TQtPlatform::Post(std::function<void()> call) {
  if (QCoreApplication::instance() == nullptr) return;
  if (OnWindowThread())
    call();
  else
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

int TQtPlatform::ShowMessageBox(const std::string& text, unsigned style) {
  Record("box\t" + text);
  // Shared so that a queued box can still write its answer after an aborted caller has returned;
  // any refusal gives the style's negative answer.
  auto answer = std::make_shared<int>(NegativeAnswer(style));
  if (!RunOnWindowThread([answer, text, style] { *answer = ExecuteMessageBox(text, style); }))
    return NegativeAnswer(style);
  return *answer;
}

bool TQtPlatform::ExecutePasswordDialog(std::string& password, const TPasswordQuestion& question) {
  Record("password\t" + question.Problem + "\t" + question.Note);
  // The dialog edits a shared copy. Password is written back only on acceptance, so Cancel or an
  // abort leaves it unchanged.
  auto shared = std::make_shared<std::pair<std::string, bool>>(password, false);
  if (!RunOnWindowThread(
          [shared, question] { shared->second = TfrmPassword::Execute(shared->first, question); }))
    return false;
  if (shared->second) password = shared->first;
  return shared->second;
}

void TQtPlatform::HandleException(std::exception_ptr error) {
  std::function<void(const std::exception&)> handler;
  {
    std::lock_guard lock(FLock);
    // Copied under the lock, so a concurrent SetExceptionHandler cannot change the handler while
    // it runs; the window thread uses only this copy.
    handler = FExceptionHandler;
  }
  const bool handled = RunOnWindowThread([error, handler] {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      // An installed handler takes every std::exception; nothing is logged or shown here then.
      if (handler) {
        handler(e);
        return;
      }
      const std::string text = ExceptionClassName(e) + ": " + e.what();
      LogLine(text);
      // A message meant for the user is shown as it is, without the class name.
      ExecuteMessageBox(dynamic_cast<const EUserError*>(&e) ? e.what() : text, MB_ICONERROR);
    }
  });
  // False when questions were aborted or no application object exists.
  if (handled) return;
  // Nobody is left to show it: the program is going down. The log keeps it.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    LogLine(ExceptionClassName(e) + ": " + e.what());
  }
}

void TQtPlatform::PlaySoundFile(const std::string& path) {
  Record("sound\t" + path);
  const QUrl source = QUrl::fromLocalFile(QString::fromStdString(path));
  // Recorded before playing, so the journal shows the request even when no audio device exists.
  Post([this, source] { Play(source); });
}

bool TQtPlatform::PlaySoundResource(const std::string& name) {
  const QUrl source = SoundResourceUrl(name);
  if (source.isEmpty()) return false;
  Record("sound\t" + name);
  Post([this, source] { Play(source); });
  return true;
}

void TQtPlatform::Play(const QUrl& source) {
  // Without an output device nothing is created or played; only the log notes the skipped sound.
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    LogLine("No audio device: " + source.toString().toStdString() + " is not played");
    return;
  }
  if (!FSound) {
    // One effect is reused for every sound. Parenting it to the application object ties its
    // lifetime to that object, and the QPointer becomes null if it is deleted.
    FSound = new QSoundEffect(QCoreApplication::instance());
    QObject::connect(FSound, &QSoundEffect::statusChanged, FSound, [this] {
      if (FSound->status() == QSoundEffect::Error)
        LogLine("Sound " + FSound->source().toString().toStdString() + " cannot be played");
    });
  }
  // Stopping first makes a new sound cut off the one still playing rather than overlap it.
  FSound->stop();
  FSound->setSource(source);
  FSound->play();
}

void TQtPlatform::ShellOpen(const std::string& fileName, const std::string& parameters) {
  Record("open\t" + fileName + "\t" + parameters);
  Post([this, fileName, parameters] { OpenNow(fileName, parameters); });
}

void TQtPlatform::OpenNow(const std::string& fileName, const std::string& parameters) {
  // The guard's destructor restores the cursor on every return path, including the early return
  // after ShowInFileManager.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  bool opened = true;
  if (ExtractFileName(fileName) == "explorer.exe") {
    const TExplorerRequest request = ParseExplorerParameters(parameters);
    if (request.Select) {
      ShowInFileManager(request.Path);
      return;
    }
    opened = UrlOpener(QUrl::fromLocalFile(QString::fromStdString(request.Path)));
  } else if (IsAddress(fileName)) {
    opened = UrlOpener(QUrl(QString::fromStdString(fileName)));
  } else if (const QFileInfo file(QString::fromStdString(fileName));
             file.isFile() && file.isExecutable()) {
    opened = QProcess::startDetached(file.absoluteFilePath(),
                                     QProcess::splitCommand(QString::fromStdString(parameters)));
  } else {
    opened = UrlOpener(QUrl::fromLocalFile(QString::fromStdString(fileName)));
  }
  // The user sees that nothing opened; the log says why.
  if (!opened) LogLine("Cannot open " + fileName + " " + parameters);
}

void TQtPlatform::ShowInFileManager(const std::string& path) {
  const QString file = QString::fromStdString(path);
  const auto openFolder = [this, file, path] {
    if (!UrlOpener(QUrl::fromLocalFile(QFileInfo(file).absolutePath())))
      LogLine("Cannot open the folder of " + path);
  };
  // Without a reachable session bus, connecting could launch one, so the folder opens instead,
  // without a selection.
  if (!SessionBusAvailable()) {
    openFolder();
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                     "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded())} << QString();
  // The call is asynchronous, so the window thread is not blocked. The watcher is parented to the
  // application object and deletes itself once it has answered.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [openFolder](QDBusPendingCallWatcher* w) {
                     // No file manager answers on the bus: the folder opens instead.
                     if (w->isError()) openFolder();
                     w->deleteLater();
                   });
}

TQtPlatform* QtPlatform() {
  return dynamic_cast<TQtPlatform*>(&Platform());
}

#pragma once
// Helpers of the dialog tests: the program's artwork in the image provider, a record of
// every settings write in its order, and a way to answer a modal dialog while the code
// under test waits in it.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/uAppSettings.h"

// For the life of the object: the image provider of the desktop; and, unless the program
// names a service already, the service at an address where nothing listens, so that
// account refreshes fail at once.
class TDesktopParts {
 public:
  TDesktopParts();
  ~TDesktopParts();
  TDesktopParts(const TDesktopParts&) = delete;
  TDesktopParts& operator=(const TDesktopParts&) = delete;
};

// Puts itself between the settings object and the settings file, and keeps the keys
// written, in order. A key in FailOn raises as an unwritable file would.
class TSettingsRecorder : public IAppSettingsProvider {
 public:
  // Installs a new settings object over a recorder in the AppSettings slot; the old one
  // comes back with the recorder's end.
  static std::shared_ptr<TSettingsRecorder> Install();
  ~TSettingsRecorder() override;

  std::string GetValue(std::string_view key, std::string_view defaultValue) override;
  void SetValue(std::string_view key, std::string_view value) override;

  std::vector<std::string> Writes;
  std::string FailOn;

 private:
  std::shared_ptr<IAppSettingsProvider> FFile;
  std::shared_ptr<TAppSettings> FPrevious;
};

// Runs Action on the next modal dialog of type T once it shows (the caller is expected to
// be about to wait in that dialog's exec()). Gives up after Seconds; deleting the timer
// that it returns gives up at once.
template <class T>
QPointer<QTimer> OnNextModal(std::function<void(T&)> action, int seconds = 20) {
  auto* timer = new QTimer;
  auto started = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, started, action, seconds] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        dialog != nullptr && dialog->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(*dialog);
      return;
    }
    if (++*started > seconds * 100) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
  return timer;
}

// Processes events until Done or Seconds have passed; Done's last answer.
bool WaitUntil(const std::function<bool()>& done, int seconds = 20);

// Every visible label, button and box of Root whose text does not fit its width or
// height ("<class> '<text>' <width>x<height> < <needed width>x<needed height>"), and
// every visible widget whose laid-out contents need more room than it has.
[[nodiscard]] std::vector<std::string> CutOffTexts(QWidget& root);

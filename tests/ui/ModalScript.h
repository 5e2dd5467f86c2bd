#pragma once
// Drives modal dialogs from inside their own event loops: each step waits until a modal
// window of its type shows, then acts on it (presses buttons, checks what it shows). Steps
// run in the order they were added; a step's dialog may open another one, which a later
// step handles while the first is still running. A step whose dialog never shows fails
// the test, and after a time-out every modal window is closed so the test cannot hang.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class TModalScript {
 public:
  explicit TModalScript(int timeoutMs = 20000) : FTimeoutMs(timeoutMs) {
    FClock.start();
    // A dialog that no step closes would wait for ever: after the time-out, close it.
    FWatchdog.setInterval(100);
    QObject::connect(&FWatchdog, &QTimer::timeout, [this] {
      if (FClock.elapsed() <= FTimeoutMs || !QApplication::activeModalWidget()) return;
      ADD_FAILURE() << "a dialog was still open after " << FTimeoutMs << " ms; closing it";
      CloseAll();
    });
    FWatchdog.start();
  }
  ~TModalScript() {
    for (size_t i = 0; i < FSteps.size(); ++i)
      if (!FSteps[i]->Started)
        ADD_FAILURE() << "step " << i + 1 << " (" << FSteps[i]->TypeName
                      << "): its dialog never showed";
  }
  TModalScript(const TModalScript&) = delete;
  TModalScript& operator=(const TModalScript&) = delete;

  // Adds a step for the next modal window of type T.
  template <class T>
  TModalScript& Then(std::function<void(T&)> action) {
    auto step = std::make_unique<TStep>();
    step->TypeName = T::staticMetaObject.className();
    TStep* raw = step.get();
    const size_t index = FSteps.size();
    step->Timer.setInterval(5);
    QObject::connect(&step->Timer, &QTimer::timeout, [this, raw, index, action] {
      if (raw->Started) return;
      if (index > 0 && !FSteps[index - 1]->Started) return;
      if (FClock.elapsed() > FTimeoutMs) {
        raw->Timer.stop();
        ADD_FAILURE() << "time-out waiting for " << raw->TypeName << "; closing every dialog";
        CloseAll();
        return;
      }
      auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!window || !window->isVisible() || FBusy.count(window)) return;
      raw->Started = true;
      raw->Timer.stop();
      FBusy.insert(window);
      try {
        action(*window);
      } catch (const std::exception& e) {
        // Nothing may leave through the event loop: fail, and let the dialogs go.
        ADD_FAILURE() << raw->TypeName << " step failed: " << e.what();
        CloseAll();
      }
      FBusy.erase(window);  // only its address: the window may be gone
    });
    step->Timer.start();
    FSteps.push_back(std::move(step));
    return *this;
  }

  [[nodiscard]] bool AllStarted() const {
    for (const auto& step : FSteps)
      if (!step->Started) return false;
    return true;
  }

 private:
  struct TStep {
    QTimer Timer;
    std::string TypeName;
    bool Started = false;
  };

  static void CloseAll() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
      QApplication::processEvents();
      if (QApplication::activeModalWidget() == modal) break;
    }
  }

  int FTimeoutMs;
  QElapsedTimer FClock;
  QTimer FWatchdog;
  std::vector<std::unique_ptr<TStep>> FSteps;
  std::set<QWidget*> FBusy;
};

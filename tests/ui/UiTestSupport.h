#pragma once
// Helpers for the window tests: answering modal dialogs as a person would, waiting on the
// window thread, and a registered program with the desktop's image provider.

#include <QWidget>
#include <chrono>
#include <functional>

#include "support/TestApp.h"

// Runs Action on the next modal dialog that opens, once, on the window thread.
void OnNextModal(std::function<void(QWidget* dialog)> action);
// Processes window events until Done holds or Timeout passed; returns Done's last value.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The child of Parent, of type T, whose text is Text; null when there is none.
template <class T>
T* FindByText(QWidget* parent, const QString& text) {
  for (T* child : parent->findChildren<T*>())
    if (child->text() == text) return child;
  return nullptr;
}

// A registered program in a temporary folder with the compiled-in images, its documents
// folder inside the temporary one.
class TDesktopTestApp : public TTestApp {
 public:
  TDesktopTestApp();
};

/*
 * Test helpers for dialogs. TDesktopParts fills the image provider slot and, if needed, the
 * service URL. TSettingsRecorder puts itself behind AppSettings, so a test sees which keys were
 * saved and can make one save fail. WaitUntil polls a condition while Qt keeps handling events.
 * CutOffTexts lists the widgets and texts under a window that have less room than they need.
 */
#include "DialogTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include "core/uIniAppSettingsProvider.h"
#include "core/uReg.h"
#include "ui/uResImageProvider.h"

// Installs the resource image provider. An empty ServiceURL gets a loopback address; a URL a test
// already set is kept.
TDesktopParts::TDesktopParts() {
  ImageProvider = std::make_shared<TResImageProvider>();
  if (AppSettings->GetString("ServiceURL").empty())
    AppSettings->SetString("ServiceURL", "http://127.0.0.1:1");
}

// Empties the image provider slot the constructor filled. The provider that was there before is
// not put back.
TDesktopParts::~TDesktopParts() {
  ImageProvider.reset();
}

// Replaces the global AppSettings with one backed by the recorder. Reads go to the INI settings
// file, and writes are recorded and then written there. FPrevious keeps the settings that were in
// place before.
std::shared_ptr<TSettingsRecorder> TSettingsRecorder::Install() {
  auto recorder = std::make_shared<TSettingsRecorder>();
  recorder->FFile = std::make_shared<TIniAppSettingsProvider>(SettingsFileName(), "Zorvane");
  recorder->FPrevious = AppSettings;
  AppSettings = std::make_shared<TAppSettings>(recorder);
  return recorder;
}

TSettingsRecorder::~TSettingsRecorder() = default;

std::string TSettingsRecorder::GetValue(std::string_view key, std::string_view defaultValue) {
  return FFile->GetValue(key, defaultValue);
}

// A key equal to FailOn throws before it is recorded or written, so a test can make exactly that
// save fail.
void TSettingsRecorder::SetValue(std::string_view key, std::string_view value) {
  if (key == FailOn) throw EInOutError("Unable to write to " + SettingsFileName());
  Writes.emplace_back(key);
  FFile->SetValue(key, value);
}

// Each pass lets Qt handle events for up to 10 ms, then sleeps 2 ms. At the deadline it asks Done
// once more and returns that answer, so a condition met on the last pass still counts.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
  QDeadlineTimer deadline(seconds * 1000);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Returns one line per widget that is smaller than it needs, such as "QLabel 'Name' 40x16 <
// 52x16". An empty list means everything fits.
std::vector<std::string> CutOffTexts(QWidget& root) {
  std::vector<std::string> faults;
  auto check = [&](QWidget* widget, const QString& text) {
    if (!widget->isVisible() || text.isEmpty()) return;
    QSize needed = widget->minimumSizeHint();
    // A wrapping label can grow downward, so only the height its text needs at its current width
    // is checked.
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap())
      needed = QSize(1, label->heightForWidth(label->width()));
    // A push button's hint has a minimum width of the style's; its text needs less.
    if (qobject_cast<QPushButton*>(widget))
      needed = QSize(widget->fontMetrics().horizontalAdvance(text) + 8,
                     widget->fontMetrics().height() + 2);
    if (widget->width() >= needed.width() && widget->height() >= needed.height()) return;
    faults.push_back(widget->metaObject()->className() + std::string(" '") + text.toStdString() +
                     "' " + std::to_string(widget->width()) + "x" +
                     std::to_string(widget->height()) + " < " + std::to_string(needed.width()) +
                     "x" + std::to_string(needed.height()));
  };
  // A widget whose contents need more room than it has: they overlap what lies beside.
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    // A widget with a layout is checked against the layout's minimum size and reported by its
    // object name.
    if (!widget->isVisible() || widget->layout() == nullptr) continue;
    const QSize needed = widget->layout()->minimumSize();
    if (widget->width() >= needed.width() && widget->height() >= needed.height()) continue;
    faults.push_back(widget->metaObject()->className() + std::string(" ") +
                     widget->objectName().toStdString() + " " + std::to_string(widget->width()) +
                     "x" + std::to_string(widget->height()) + " < " +
                     std::to_string(needed.width()) + "x" + std::to_string(needed.height()));
  }
  // Hidden widgets and empty texts are skipped inside check.
  for (QLabel* label : root.findChildren<QLabel*>()) check(label, label->text());
  for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
    check(button, button->text());
  return faults;
}

/*
 * Supplies two test aids: a settings provider that sits between the global settings object and an
 * INI file, and a scan of a widget tree for contents squeezed below the size they need. Install
 * puts the recorder in place, so every later write through AppSettings passes SetValue, is logged
 * in Writes in order, and can be made to fail for one chosen key.
 */
#include "SettingsTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "core/uExceptions.h"
#include "core/uIniAppSettingsProvider.h"
#include "core/uReg.h"

// The test keeps the returned pointer to read Writes and set FailOn after Install.
std::shared_ptr<TSettingsRecorder> TSettingsRecorder::Install() {
  auto recorder = std::make_shared<TSettingsRecorder>();
  recorder->FFile = std::make_shared<TIniAppSettingsProvider>(SettingsFileName(), "Zorvane");
  AppSettings = std::make_shared<TAppSettings>(recorder);
  return recorder;
}

std::string TSettingsRecorder::GetValue(std::string_view key, std::string_view defaultValue) {
  return FFile->GetValue(key, defaultValue);
}

void TSettingsRecorder::SetValue(std::string_view key, std::string_view value) {
  // The key is compared before it is recorded or written, so a failing key leaves both Writes and
  // the file unchanged.
  if (key == FailOn) throw EInOutError("Unable to write to " + SettingsFileName());
  Writes.emplace_back(key);
  FFile->SetValue(key, value);
}

std::vector<std::string> CutOffTexts(QWidget& root) {
  std::vector<std::string> faults;
  auto describe = [](QWidget* widget, const std::string& what, QSize needed) {
    return widget->metaObject()->className() + std::string(" ") + what + " " +
           std::to_string(widget->width()) + "x" + std::to_string(widget->height()) + " < " +
           std::to_string(needed.width()) + "x" + std::to_string(needed.height());
  };
  // A widget whose contents need more room than it has: they overlap what lies beside.
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    // Only widgets with a layout are measured here; the layout's minimumSize is what their
    // children need together.
    if (!widget->isVisible() || widget->layout() == nullptr) continue;
    const QSize needed = widget->layout()->minimumSize();
    if (widget->width() < needed.width() || widget->height() < needed.height())
      faults.push_back(describe(widget, widget->objectName().toStdString(), needed));
  }
  auto check = [&](QWidget* widget, const QString& text) {
    if (!widget->isVisible() || text.isEmpty()) return;
    QSize needed = widget->minimumSizeHint();
    // A wrapping label can narrow to any width, so only its height is tested, against the height
    // its text takes at its present width.
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap())
      needed = QSize(1, label->heightForWidth(label->width()));
    // A push button's hint has the style's minimum width; its text needs less.
    if (qobject_cast<QPushButton*>(widget))
      needed = QSize(widget->fontMetrics().horizontalAdvance(text) + 8,
                     widget->fontMetrics().height() + 2);
    // Example: a push button whose text advances 40 pixels needs 48 wide, so at 45 wide it is
    // reported.
    if (widget->width() < needed.width() || widget->height() < needed.height())
      faults.push_back(describe(widget, "'" + text.toStdString() + "'", needed));
  };
  for (QLabel* label : root.findChildren<QLabel*>()) check(label, label->text());
  for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
    check(button, button->text());
  return faults;
}

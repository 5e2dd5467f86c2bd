#pragma once
// The end of every error that escapes a window action or ends a transfer: the log line,
// then a plain box for errors meant for the user, nothing for the silent abort, and the
// error dialog, with its offer of a bug report, for everything else.

#include <QDialog>
#include <exception>
#include <string>

class ILogger;
class QLabel;
class QPushButton;
class QTextEdit;

enum TExceptionAction { eaSendReport, eaSkip };

// Window thread only.
class TfrmException : public QDialog {
  Q_OBJECT

 public:
  // Shows the dialog for E modally: eaSendReport for "Send bug report", eaSkip for "Skip
  // this message", Escape or any other way of closing it.
  static TExceptionAction Execute(const std::exception& e);

  explicit TfrmException(QWidget* parent = nullptr);

  // The error label: the class name, a blank, a line break and the message.
  void SetError(const std::exception& e);
  // The web search for the error label's text, without the passwords it may hold.
  [[nodiscard]] std::string SearchAddress() const;

  // The error label: read-only text that looks like a label, so that a long word such as
  // a path or an address wraps too, and a long message scrolls.
  QTextEdit* lblError;
  QLabel* lblGoogle;
  QPushButton* btnSkip;
  QPushButton* btnSend;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Fits the dialog to the error's text: the laid-out width, as tall as the text needs.
  void FitToContent();

  std::string FErrorText;  // the error label's text, with CR LF as its line break
};

// The application-wide handler, on the window thread: logs "%s: %s" (class name, message)
// through Log, then shows an EUserError's message in an error box, or the error dialog for
// any other error, and the feedback dialog with the error when the user asks to report it.
// The silent abort shows and logs nothing. Never raises.
void HandleAppException(ILogger& log, const std::exception& e);

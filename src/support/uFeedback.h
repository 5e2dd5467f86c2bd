#pragma once
// Feedback, questions and bug reports from inside the program: the dialog that collects a
// ticket, with the system report and the log of the run attached unless the user says no,
// and the thread that sends it to the help desk without bothering the user.

#include <QDialog>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "core/uThread.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Window thread only.
class TfrmFeedback : public QDialog {
  Q_OBJECT

 public:
  // Composes the report, shows the dialog modally and, on "Send feedback", starts sending
  // the ticket; returns without waiting for it. With Error, the dialog opens as a bug
  // report about it: "Incident", "Urgent", its message as the subject and its class name
  // and message heading the report.
  static void Execute(const std::exception* error = nullptr);

  explicit TfrmFeedback(QWidget* parent = nullptr);

  // Shows Report in a window of its own, whatever the check box says.
  void ViewReport();

  // What goes with the ticket when "Include anonymous system information" is ticked: the
  // error, the system report and the log of this run, passwords hidden.
  std::string Report;

  QComboBox* cbTicketType;
  QComboBox* cbPriority;
  QLineEdit* edSubject;
  QPlainTextEdit* edDescription;
  QCheckBox* chkIncludeReport;
  QLabel* lblViewIt;
  QPushButton* btnSend;
};

// The report of Execute: "<class name>: <message>" and a blank line for an error, the
// system report, "Log:" and the log of the run, with every password hidden.
[[nodiscard]] std::string ComposeReport(const std::exception* error);
// Text with every password that it may hold hidden, as it goes to the help desk: those the
// log knows by their shape, the account's, and those that this run handled.
[[nodiscard]] std::string HideSecrets(const std::string& text);

// Sends one ticket to the help desk on a thread of its own, then frees itself; a failure
// is logged and shown to nobody. Every text goes with its passwords hidden (HideSecrets),
// whoever wrote it. The fields are set before Resume; after it only the thread
// itself touches them, so it needs no lock.
class TFeedbackThread {
 public:
  TFeedbackThread() = default;  // does not run yet
  TFeedbackThread(const TFeedbackThread&) = delete;
  TFeedbackThread& operator=(const TFeedbackThread&) = delete;

  int TicketTypeID = 0;
  int PriorityID = 0;
  std::string Subject;
  std::string Description;
  std::string Report;  // the attachment; none when empty

  // Lets Thread run; from now on the list of running senders owns it and frees it once it
  // has ended. Any thread.
  static void Resume(std::unique_ptr<TFeedbackThread> thread);
  // Gives the senders still running Grace to end, then stops the rest (their tickets are
  // lost, and logged so) and waits for them: for the program's end, before the services
  // go. Sending works again afterwards.
  static void WaitForAll(std::chrono::milliseconds grace);

 private:
  void Execute();

  std::atomic<bool> FDone{false};
  TThread FThread;  // last: ends before the fields it reads
};

/*
 * Collects user feedback and sends it to the help desk on background threads.
 * TfrmFeedback::Execute fills the dialog, presetting type, priority and subject when an error is
 * given. It composes a report from the error, the system report and the log, and on acceptance
 * copies the choices into a TFeedbackThread that it hands to Resume. Resume keeps each sender in a
 * process-wide list guarded by one mutex, and each thread marks itself done under that mutex; this
 * lets WaitForAll wait for the senders, then raise the shared abort switch and join them. Every
 * text that leaves the program passes through HideSecrets, including a second time inside the
 * thread.
 */
#include "support/uFeedback.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <condition_variable>
#include <list>
#include <mutex>

#include "core/uAppSettings.h"
#include "core/uLogger.h"
#include "core/uPasswordFilter.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "services/uSysInfo.h"
#include "services/uZenDesk.h"
#include "ui/uFormStyle.h"

namespace {
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

void CenterOnScreen(QWidget& window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
}

QLabel* NewLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The senders that run, and the one switch that stops them all at the program's end.
struct TRunningSenders {
  std::mutex Lock;
  std::condition_variable Ended;
  // Holds every sender that has been started and not yet pruned; a finished sender stays here
  // until the next Resume or WaitForAll.
  std::list<std::unique_ptr<TFeedbackThread>> Threads;
  // Handed by pointer to each help-desk client; only WaitForAll sets it, and it resets it
  // afterwards.
  std::atomic<bool> Abort{false};
};

TRunningSenders& Senders() {
  // Never destroyed: a sender may still end while static objects go away.
  static auto* senders = new TRunningSenders();
  return *senders;
}
}  // namespace

std::string ComposeReport(const std::exception* error) {
  std::string report;
  // Without an error the report starts directly with the system report; with one, a heading such
  // as "EFoo: bad" and a blank line come first.
  if (error != nullptr) report = ExceptionClassName(*error) + ": " + error->what() + "\r\n\r\n";
  report += GetSystemReport();
  report += "\r\nLog:\r\n";
  report += LoggerService->GetContent();
  // Hiding is applied to the whole assembled text, so a secret in the system report or the log is
  // covered as well as one in the message.
  return HideSecrets(report);
}

std::string HideSecrets(const std::string& text) {
  // The log hides what it knows to be a password; the account's own password and every
  // password that this run handled (files', FTP accounts') are hidden too, wherever they
  // might stand.
  return HideKnownSecrets(text, {AppSettings->GetString("Password")});
}

TfrmFeedback::TfrmFeedback(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Feedback?");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName("pnlHeader");
  PaintBlack(*header);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(16, 12, 16, 12);
  headerLayout->setSpacing(4);
  QLabel* title = NewLabel("We need your feedback", header);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  title->setFont(bold);
  headerLayout->addWidget(title);
  headerLayout->addWidget(
      NewLabel("This product is a BETA product. Help us make it GREAT!", header));
  layout->addWidget(header);

  auto* body = new QGridLayout();
  body->setContentsMargins(16, 12, 16, 0);
  body->setHorizontalSpacing(12);
  body->setVerticalSpacing(6);
  cbTicketType = new QComboBox(this);
  cbTicketType->addItems({"Feedback", "Question", "Incident", "Problem"});
  cbTicketType->setCurrentIndex(0);
  cbPriority = new QComboBox(this);
  cbPriority->addItems({"I don't know", "No hurry", "Normal", "Urgent", "VERY URGENT"});
  // Index 2 is "Normal", the default when no error is passed.
  cbPriority->setCurrentIndex(2);
  body->addWidget(NewLabel("What would you like to report?", this), 0, 0);
  body->addWidget(cbTicketType, 0, 1);
  body->addWidget(NewLabel("How urgent is it?", this), 1, 0);
  body->addWidget(cbPriority, 1, 1);
  body->setColumnStretch(1, 1);

  edSubject = new QLineEdit(this);
  edSubject->setPlaceholderText("Like, \"How can I send a folder?\"");
  edDescription = new QPlainTextEdit(this);
  edDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edDescription->setTabChangesFocus(true);
  edDescription->setMinimumHeight(110);
  chkIncludeReport = new QCheckBox("Include anonymous system information", this);
  chkIncludeReport->setChecked(true);
  QLabel* notice = NewLabel(
      "This attachment includes basic system information and specific system events that can "
      "help us identify any problems with software/hardware. All information is kept private "
      "and doesn\u2019t contain personal information.",
      this);
  notice->setWordWrap(true);
  QFont small = notice->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  notice->setFont(small);
  lblViewIt = new QLabel("<a href=\"report\">View it</a>", this);
  lblViewIt->setTextFormat(Qt::RichText);
  lblViewIt->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lblViewIt->setCursor(Qt::PointingHandCursor);
  lblViewIt->setFont(small);
  connect(lblViewIt, &QLabel::linkActivated, this, [this] { ViewReport(); });

  body->addWidget(NewLabel("Short description:", this), 2, 0, 1, 2);
  body->addWidget(edSubject, 3, 0, 1, 2);
  body->addWidget(NewLabel("Describe in detail the issue/problem/idea:", this), 4, 0, 1, 2);
  body->addWidget(edDescription, 5, 0, 1, 2);
  body->setRowStretch(5, 1);
  body->addWidget(chkIncludeReport, 6, 0, 1, 2);
  body->addWidget(notice, 7, 0, 1, 2);
  body->addWidget(lblViewIt, 8, 0, 1, 2);
  layout->addLayout(body);

  btnSend = new QPushButton("Send feedback", this);
  btnSend->setDefault(true);
  btnSend->setAutoDefault(true);
  connect(btnSend, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(16, 10, 16, 0);
  buttons->addStretch(1);
  buttons->addWidget(btnSend);
  layout->addLayout(buttons);

  // The width is fixed at 480 and the height comes from the laid-out content.
  resize(480, sizeHint().height());
  CenterOnScreen(*this);
}

void TfrmFeedback::Execute(const std::exception* error) {
  TfrmFeedback dialog;
  dialog.Report.clear();
  if (error != nullptr) {
    // An error turns the ticket into an "Incident" at "Urgent" priority, and the subject is the
    // message with its secrets hidden.
    dialog.cbTicketType->setCurrentIndex(2);
    dialog.cbPriority->setCurrentIndex(3);
    dialog.edSubject->setText(Q(HideSecrets(error->what())));
    dialog.edSubject->setCursorPosition(0);  // a long message shows from its start
  }
  // Composed before the dialog opens, so that "View it" can show the report whether or not the box
  // ends up checked.
  dialog.Report = ComposeReport(error);
  if (dialog.exec() != QDialog::Accepted) return;

  auto thread = std::make_unique<TFeedbackThread>();
  // The ids are list positions, so "Incident" is sent as 2 and "VERY URGENT" as 4.
  thread->TicketTypeID = dialog.cbTicketType->currentIndex();
  thread->PriorityID = dialog.cbPriority->currentIndex();
  thread->Subject = dialog.edSubject->text().toStdString();
  thread->Description = dialog.edDescription->toPlainText().toStdString();
  // An unchecked box leaves the report empty, which makes the thread skip the upload.
  if (dialog.chkIncludeReport->isChecked()) thread->Report = dialog.Report;
  // Returns at once; the dialog has closed before delivery succeeds or fails.
  TFeedbackThread::Resume(std::move(thread));
}

void TfrmFeedback::ViewReport() {
  QDialog view(this, Qt::Tool);
  view.setObjectName("frmReport");
  view.setWindowTitle("Report");
  view.setSizeGripEnabled(true);
  auto* memo = new QPlainTextEdit(&view);
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // If Courier New is not installed, the TypeWriter hint picks another monospaced font.
  QFont courier("Courier New");
  courier.setStyleHint(QFont::TypeWriter);
  memo->setFont(courier);
  // CR LF pairs in the report become single line breaks for display.
  memo->setPlainText(Q(Report).replace("\r\n", "\n"));
  auto* layout = new QVBoxLayout(&view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo);
  view.resize(600, 500);
  CenterOnScreen(view);
  view.exec();
}

void TFeedbackThread::Resume(std::unique_ptr<TFeedbackThread> thread) {
  TRunningSenders& senders = Senders();
  std::lock_guard lock(senders.Lock);
  // Finished senders are freed before the new one is added, so the list holds only senders still
  // running or finished since the last pruning.
  senders.Threads.remove_if([](const auto& sender) { return sender->FDone.load(); });
  TFeedbackThread* sender = thread.get();
  senders.Threads.push_back(std::move(thread));
  // The sender is in the list before its thread starts, and Resume removes only done senders, so
  // the raw pointer captured here stays valid while the thread runs.
  sender->FThread.Start([sender, &senders] {
    sender->Execute();
    std::lock_guard ended(senders.Lock);
    // Set under the mutex, so a waiter cannot miss the change between checking its predicate and
    // starting to wait.
    sender->FDone = true;
    senders.Ended.notify_all();
  });
}

void TFeedbackThread::WaitForAll(std::chrono::milliseconds grace) {
  TRunningSenders& senders = Senders();
  std::list<std::unique_ptr<TFeedbackThread>> threads;
  {
    std::unique_lock lock(senders.Lock);
    // Returns when every sender is done or the grace period runs out, whichever comes first; with
    // no senders it returns at once.
    senders.Ended.wait_for(lock, grace, [&] {
      for (const auto& sender : senders.Threads)
        if (!sender->FDone) return false;
      return true;
    });
    senders.Abort = true;
    // Moving the list out lets the joins happen after the lock is released; joining while holding
    // it would stall, because each ending thread needs the lock to set FDone.
    threads.swap(senders.Threads);
  }
  threads.clear();  // joins each
  // Reset so that senders started after this call are not aborted from the start.
  senders.Abort = false;
}

void TFeedbackThread::Execute() {
  const auto log = CreateLogger("TFeedbackThread");
  // The client gets the shared abort switch that WaitForAll raises.
  TZenDesk helpDesk(HelpDeskAccount, &Senders().Abort);
  // What the user typed may hold a password too: the help desk never sees one.
  Subject = HideSecrets(Subject);
  Description = HideSecrets(Description);
  Report = HideSecrets(Report);
  // The user is never bothered with the outcome; what fails is told to the log only.
  std::string token;
  // The token starts empty; after a successful upload it carries the upload's result to the
  // ticket, and if the upload fails the ticket is still created with the empty token.
  if (!Report.empty()) {
    try {
      token = helpDesk.UploadAttachment("report.txt", token, Report);
    } catch (const std::exception& e) {
      log->Print("Unable to send the report to the help desk: %s", std::string(e.what()));
    }
  }
  try {
    helpDesk.CreateTicket(Subject, Description, "zorvane", token, PriorityID, TicketTypeID);
  } catch (const std::exception& e) {
    log->Print("Unable to create the help-desk ticket \"%s\": %s", Subject, std::string(e.what()));
  }
  // The report holds the whole log; it is not kept until the list of senders frees this one.
  std::string().swap(Report);
}

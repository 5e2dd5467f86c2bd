/*
 * Builds the first-run wizard as one dialog that holds six pages in a QStackedWidget, whose
 * indices are the TPage values. Navigation reads the Steps table, one entry per page. The welcome
 * page's radio choices rewrite the entries for Next from the welcome page and for Back from the
 * finish page. Next first runs the current page's action: the File ID page checks its box, and the
 * two account pages ask WebService and store the account in AppSettings only when the call returns
 * normally. FirstRunCheck opens the wizard when no user name is stored and then acts on its
 * result.
 */
#include "ui/uFirstRun.h"

#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "services/uLinks.h"
#include "transfer/uTransferManager.h"
#include "ui/uFileIDDialog.h"
#include "ui/uFormStyle.h"
#include "ui/uPasswordBox.h"
#include "ui/uProxySettings.h"
#include "ui/uResImageProvider.h"
#include "webservice/uWebService.h"

namespace {
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string S(const QLineEdit* edit) {
  return edit->text().toStdString();
}

// The hourglass while the wizard waits for the service.
class TWaitCursor {
 public:
  // The override cursor is restored in the destructor. A service call that throws therefore still
  // clears the hourglass before RunPageAction's handlers show the error.
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The black hole as the main window shows it at rest, small, for the header.
QPixmap HeaderPicture(int size) {
  // The picture starts from the top-left 170 by 170 pixels of "black_hole", with "main" drawn over
  // it at the origin.
  QImage picture = ImageProvider->GetImage("black_hole")
                       .copy(0, 0, 170, 170)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&picture);
    painter.drawImage(0, 0, ImageProvider->GetImage("main"));
  }
  // The alpha of "shape" replaces the picture's alpha, cutting the combined image to that outline
  // before it is scaled down to the requested square.
  picture.setAlphaChannel(ImageProvider->GetImage("shape").convertToFormat(QImage::Format_Alpha8));
  return QPixmap::fromImage(
      picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Letters A to Z in lower case; every other character stays.
std::string LowerLatin(std::string text) {
  // Only ASCII capitals change. The bytes of a UTF-8 letter lie outside 'A' to 'Z' and stay as
  // they are, so "Ånna" keeps its first letter and becomes "Ånna" in lower-case ASCII where it
  // can.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

QLabel* RedLabel(QWidget* parent, const QString& text) {
  QLabel* label = MakeLabel(parent, text, true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  // Every red mark starts hidden and is shown only by a failed check.
  label->setVisible(false);
  return label;
}

// Label and edit rows of a form, the labels right of the left edge.
QLineEdit* AddEditRow(QGridLayout* grid, int row, const QString& caption) {
  // The grid must already be installed on its widget, because the new label and edit take that
  // widget as their parent.
  QWidget* parent = grid->parentWidget();
  auto* edit = new QLineEdit(parent);
  QLabel* label = MakeLabel(parent, caption);
  label->setBuddy(edit);
  grid->addWidget(label, row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}
}  // namespace

TfrmWizard::TfrmWizard(QWidget* parent) : QDialog(parent) {
  setObjectName("frmWizard");
  setWindowTitle("Welcome to Zorvane!");
  setFont(DialogFont());
  // Indexed by TPage as {Next, Prev}. Welcome has no Next until UpdateSteps sets one. The File ID
  // page leads to Download and back to Welcome. Download finishes and goes back to File ID.
  // Account details and New account both lead to Finish and back to Welcome. Finish finishes and
  // goes back to Account details until UpdateSteps repoints it.
  Steps = {{-1, -1}, {2, 0}, {-1, 1}, {4, 0}, {-1, 3}, {4, 0}};

  // The pages are added in TPage order, so each page's stack index equals its enum value, which
  // ShowPage and the Steps table rely on.
  pcPages = new QStackedWidget(this);
  CreateWelcomePage();
  CreateFileIDPage();
  CreateDownloadPage();
  CreateAccountDetailsPage();
  CreateFinishPage();
  CreateNewAccountPage();

  btnNext = new QPushButton("Next \u00bb", this);
  QFont bold = btnNext->font();
  bold.setBold(true);
  btnNext->setFont(bold);
  btnNext->setDefault(true);
  btnBack = new QPushButton("\u00ab Back", this);
  btnExit = new QPushButton("Exit", this);
  btnProxy = new QPushButton("Proxy...", this);
  connect(btnNext, &QPushButton::clicked, this, &TfrmWizard::btnNextClick);
  connect(btnBack, &QPushButton::clicked, this, &TfrmWizard::btnBackClick);
  connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnProxy, &QPushButton::clicked, this, [this] {
    // The proxy dialog can be used from any page; a failure to save it does not close the wizard.
    try {
      TfrmProxySettings::Execute(this);
    } catch (...) {
      // The settings could not be written: the user is told, the wizard goes on.
      HandleApplicationException(std::current_exception());
    }
  });

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 8, 10, 10);
  buttons->addWidget(btnProxy);
  buttons->addStretch(1);
  buttons->addWidget(btnBack);
  buttons->addWidget(btnNext);
  buttons->addSpacing(10);
  buttons->addWidget(btnExit);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateHeader());
  layout->addWidget(pcPages, 1);
  layout->addWidget(line);
  layout->addLayout(buttons);
  // Tab order among the buttons is set explicitly, since they were created in a different order
  // than they are laid out.
  setTabOrder(btnNext, btnBack);
  setTabOrder(btnBack, btnExit);
  setTabOrder(btnExit, btnProxy);

  resize(503, 377);
  setMinimumSize(460, 360);
  // With no primary screen the dialog keeps its default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // setChecked does not emit clicked, so the steps are updated by hand. This must happen before
  // ShowPage, or the welcome page would show "Finish", because its Next is still -1.
  rbNewAccount->setChecked(true);
  UpdateSteps();
  ShowPage(pgWelcome);
}

QWidget* TfrmWizard::CreateHeader() {
  auto* header = new QWidget(this);
  header->setObjectName("pnlHeader");
  header->setFixedHeight(62);
  PaintBlack(*header);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(MakeLabel(header, "Zorvane", true, 18));
  texts->addWidget(MakeLabel(header, "First run wizard will help you to start using Zorvane"));
  auto* picture = new QLabel(header);
  picture->setObjectName("imgHeader");
  picture->setPixmap(HeaderPicture(52));
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(16, 5, 12, 5);
  layout->addLayout(texts, 1);
  layout->addWidget(picture);
  return header;
}

QWidget* TfrmWizard::CreatePage(const QString& caption, const QString& heading) {
  auto* page = new QWidget(this);
  // The page index in the object name matches the stack index it receives below.
  page->setObjectName(caption);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(22, 12, 22, 8);
  layout->setSpacing(6);
  layout->addWidget(MakeLabel(page, heading, true, 15));
  pcPages->addWidget(page);
  return page;
}

void TfrmWizard::CreateWelcomePage() {
  QWidget* page = CreatePage("0:Welcome", "Welcome!");
  // CreatePage gave every page a QVBoxLayout, which this cast depends on.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addWidget(
      MakeLabel(page, "Please, select one of the available options below and press \"Next\"", false,
                0, true));
  layout->addSpacing(4);
  const std::string site = SiteName();
  struct TChoice {
    QRadioButton** Field;
    QString Caption;
    const char* Explanation;
  };
  // The Field pointers let one loop create all three radio buttons and store each in its member,
  // in the order in which they appear on the page.
  const TChoice choices[] = {
      {&rbDownloadFile, "I have been sent a file",
       "Select this option if you just received a file from your friend and want to download "
       "it fast and secure. You will be asked for the File ID"},
      {&rbExistingAccount, Q("I have an account on " + site),
       "If you are registered user of our service, you will be prompted to enter your account "
       "details. This information is required for fast and secure sending files"},
      {&rbNewAccount, Q("I want to register new " + site + " account"),
       "Select this option to register new account and be able to send files fast and secure. "
       "Registration is free"}};
  for (const TChoice& choice : choices) {
    auto* radio = new QRadioButton(choice.Caption, page);
    QFont bold = radio->font();
    bold.setBold(true);
    radio->setFont(bold);
    // clicked fires only on user clicks, which is why the constructor's setChecked needs its own
    // UpdateSteps call.
    connect(radio, &QRadioButton::clicked, this, [this] {
      UpdateSteps();
      UpdateButtons();
    });
    QLabel* explanation = MakeLabel(page, choice.Explanation, false, 0, true);
    explanation->setContentsMargins(22, 0, 0, 0);
    // The buddy lets the explanation's label point at its choice.
    explanation->setBuddy(radio);
    layout->addWidget(radio, 0, Qt::AlignLeft);
    layout->addWidget(explanation);
    *choice.Field = radio;
  }
  layout->addStretch(1);
  auto* details = new QHBoxLayout;
  details->setSpacing(4);
  details->addWidget(MakeLabel(page, "Need more details?"));
  lblVisit = new TLinkLabel(page, Q("Visit " + SiteURL()), [] { OpenLink(SiteURL()); });
  details->addWidget(lblVisit);
  details->addWidget(MakeLabel(page, "or read our"));
  lblFAQ = new TLinkLabel(page, "FAQ", [] { OpenLink(SiteURL() + "/faq/"); });
  details->addWidget(lblFAQ);
  details->addStretch(1);
  layout->addLayout(details);
}

void TfrmWizard::CreateFileIDPage() {
  QWidget* page = CreatePage("1:File ID", "Download a file");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addWidget(
      MakeLabel(page, "Please, enter the File ID you received into the box below", false, 0, true));
  layout->addSpacing(10);
  auto* row = new QHBoxLayout;
  edFileID = new QLineEdit(page);
  QLabel* label = MakeLabel(page, "File ID:");
  label->setBuddy(edFileID);
  btnPaste = new QPushButton("Paste from Clipboard", page);
  connect(btnPaste, &QPushButton::clicked, this,
          [this] { edFileID->setText(QGuiApplication::clipboard()->text().trimmed()); });
  row->addWidget(label);
  row->addWidget(edFileID, 1);
  row->addWidget(btnPaste);
  layout->addLayout(row);
  lblFileIDEmpty = RedLabel(page, EmptyFileIDText);
  // Any edit of the box hides the "empty" mark again until Next checks once more.
  connect(edFileID, &QLineEdit::textChanged, lblFileIDEmpty, &QLabel::hide);
  layout->addWidget(lblFileIDEmpty);
  layout->addStretch(1);
}

void TfrmWizard::CreateDownloadPage() {
  QWidget* page = CreatePage("2:Download", "Ready!");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addWidget(
      MakeLabel(page, "Everything is ready for downloading your file. Press \"Finish\" to start!",
                false, 0, true));
  layout->addStretch(1);
}

void TfrmWizard::CreateAccountDetailsPage() {
  QWidget* page = CreatePage("3:Account details", "Account details");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addWidget(MakeLabel(page,
                              "Please, provide us your Zorvane account details. \nYou can find "
                              "them in e-mail message, that was sent to you after registration",
                              false, 0, true));
  lblSendAgain = new TLinkLabel(page, "Send again?", [] { OpenLink(SiteURL() + "/oss6/"); });
  layout->addWidget(lblSendAgain);

  shpRequired = new TRedFrame(page);
  // The three edits sit inside the red frame, so the frame can outline exactly the required
  // fields.
  auto* grid = new QGridLayout(shpRequired);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setVerticalSpacing(5);
  edUserName = AddEditRow(grid, 0, "User name:");
  edPassword = AddEditRow(grid, 1, "Password:");
  MakePasswordBox(*edPassword, "Your Zorvane password");
  edEMail = AddEditRow(grid, 2, "E-mail address:");
  auto* row = new QHBoxLayout;
  row->addWidget(shpRequired, 1);
  // The fixed space keeps the framed fields from stretching across the whole page.
  row->addSpacing(140);
  layout->addLayout(row);

  lblCantBeBlank = RedLabel(page, "These fields can't be blank!");
  layout->addWidget(lblCantBeBlank);
  layout->addStretch(1);
  btnRegister = new QPushButton("Register new account", page);
  connect(btnRegister, &QPushButton::clicked, this, [this] {
    // Switching the choice makes the finish page's Back lead to the new-account page, and the
    // new-account page's Back leads to Welcome.
    rbNewAccount->setChecked(true);
    UpdateSteps();
    ShowPage(pgNewAccount);
  });
  layout->addWidget(btnRegister, 0, Qt::AlignLeft);
}

void TfrmWizard::CreateFinishPage() {
  QWidget* page = CreatePage("4:Finish", "Thank you!");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addWidget(
      MakeLabel(page, "Everything is ready for sending files fast and secure!", false, 0, true));
  layout->addSpacing(12);
  layout->addWidget(MakeLabel(page, "Useful tip", true));
  layout->addWidget(MakeLabel(page,
                              "The simplest way to send a file is using Drag&Drop technique: just "
                              "drop a file onto Zorvane and it will be sent with lightning speed!",
                              false, 0, true));
  layout->addSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* button = new QLabel(page);
  button->setObjectName("imgMenuButton");
  button->setPixmap(QPixmap::fromImage(ImageProvider->GetImage("more_normal")));
  PaintBlack(*button);
  button->setContentsMargins(4, 4, 4, 4);
  row->addWidget(button, 0, Qt::AlignTop);
  row->addWidget(
      MakeLabel(page, "This button provides you access to all features of Zorvane", false, 0, true),
      1);
  layout->addLayout(row);
  layout->addStretch(1);
}

void TfrmWizard::CreateNewAccountPage() {
  QWidget* page = CreatePage("5:New account", "New account");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addWidget(MakeLabel(page,
                              "Zorvane software will allow you to send huge files fast and "
                              "secure.\nPlease, fill all fields below to register new account",
                              false, 0, true));
  auto* form = new QWidget(page);
  auto* grid = new QGridLayout(form);
  grid->setContentsMargins(0, 2, 0, 0);
  grid->setVerticalSpacing(4);
  edFirstName = AddEditRow(grid, 0, "First name:");
  edLastName = AddEditRow(grid, 1, "Last name:");
  edNewUserName = AddEditRow(grid, 2, "Zorvane user name:");
  edNewPassword = AddEditRow(grid, 3, "Password:");
  edNewPassword->setEchoMode(QLineEdit::Password);
  edNewPassword->setStyleSheet("lineedit-password-character: 42");  // "*"
  edNewEMail = AddEditRow(grid, 4, "E-mail address:");
  chkShowPassword = new QCheckBox("Show password", form);
  grid->addWidget(chkShowPassword, 3, 2, Qt::AlignLeft);
  grid->setColumnMinimumWidth(1, 220);
  grid->setColumnStretch(2, 1);
  connect(chkShowPassword, &QCheckBox::toggled, this, [this](bool show) {
    edNewPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
  });
  // Leaving the last-name box triggers FillUserName through eventFilter.
  edLastName->installEventFilter(this);
  layout->addWidget(form);
  lblFillAll = RedLabel(page, "You need to fill all fields");
  layout->addWidget(lblFillAll);
  layout->addStretch(1);

  // Typing in any of these edits hides the account-details page's red frame and its "can't be
  // blank" label; lblFillAll is not touched here.
  for (QLineEdit* edit : {edUserName, edPassword, edEMail, edFirstName, edLastName, edNewUserName,
                          edNewPassword, edNewEMail})
    connect(edit, &QLineEdit::textChanged, this, &TfrmWizard::HideBlankFieldsMark);
}

bool TfrmWizard::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on in every case, so the edit still handles its own focus change.
  if (watched == edLastName && event->type() == QEvent::FocusOut) FillUserName();
  return QDialog::eventFilter(watched, event);
}

void TfrmWizard::FillUserName() {
  // An existing user name is never overwritten, and both names are needed. For example, "Anna" and
  // "Berg" give "anna_berg".
  if (!edNewUserName->text().isEmpty() || edFirstName->text().isEmpty() ||
      edLastName->text().isEmpty())
    return;
  edNewUserName->setText(Q(LowerLatin(S(edFirstName)) + "_" + LowerLatin(S(edLastName))));
}

void TfrmWizard::HideBlankFieldsMark() {
  shpRequired->SetFrameVisible(false);
  lblCantBeBlank->setVisible(false);
}

TFirsRunResult TfrmWizard::Execute() {
  // The exec return value is not used; Result reads the dialog's result code instead.
  exec();
  return Result();
}

TFirsRunResult TfrmWizard::Result() const {
  // Both account choices end as frrRegistered; only the pick-up choice differs.
  if (result() != QDialog::Accepted) return frrCancel;
  return rbDownloadFile->isChecked() ? frrDownloadFile : frrRegistered;
}

std::string TfrmWizard::DownloadFileID() const {
  return Trim(S(edFileID));
}

void TfrmWizard::UpdateSteps() {
  // The pick-up choice leaves Steps[pgFinish].Prev unchanged, since that path ends at the download
  // page and never reaches the finish page.
  if (rbDownloadFile->isChecked()) {
    Steps[pgWelcome].Next = pgFileID;
  } else if (rbExistingAccount->isChecked()) {
    Steps[pgWelcome].Next = pgAccountDetails;
    Steps[pgFinish].Prev = pgAccountDetails;
  } else if (rbNewAccount->isChecked()) {
    Steps[pgWelcome].Next = pgNewAccount;
    Steps[pgFinish].Prev = pgNewAccount;
  }
}

void TfrmWizard::UpdateButtons() {
  // -1 for Prev disables Back; -1 for Next turns the label into "Finish", which btnNextClick
  // treats as accept.
  const TWizardStep& step = Steps[CurrentPage()];
  btnBack->setEnabled(step.Prev != -1);
  btnNext->setText(step.Next == -1 ? "Finish" : "Next \u00bb");
}

void TfrmWizard::ShowPage(int index) {
  pcPages->setCurrentIndex(index);
  UpdateButtons();
  // The page's first field takes the keyboard, else the next button, so that typing goes
  // into the page and Enter moves on.
  if (const auto edits = pcPages->widget(index)->findChildren<QLineEdit*>(); !edits.isEmpty())
    edits.front()->setFocus();
  else
    btnNext->setFocus();
}

void TfrmWizard::btnBackClick() {
  const int prev = Steps[CurrentPage()].Prev;
  if (prev != -1) ShowPage(prev);
}

void TfrmWizard::btnNextClick() {
  // The page action decides whether the page may be left at all; when it fails the wizard stays
  // where it is.
  const int next = Steps[CurrentPage()].Next;
  if (!RunPageAction()) return;
  if (next == -1)
    accept();
  else
    ShowPage(next);
}

bool TfrmWizard::RunPageAction() {
  try {
    switch (CurrentPage()) {
      case pgAccountDetails:
        return SignIn();
      case pgNewAccount:
        return Register();
      case pgFileID:
        // The mark and the return value come from the same trimmed text, so a box holding only
        // blanks counts as empty.
        lblFileIDEmpty->setVisible(DownloadFileID().empty());
        return !DownloadFileID().empty();
      default:
        return true;
    }
  } catch (const EWebServiceError& e) {
    // An answer the client did not expect: the user reads it, and stays on the page.
    ShowMessageBox(e.Message(), MB_OK | MB_ICONWARNING);
  } catch (...) {
    // Refusals (wrong password, a taken name) and failed requests reach the user through
    // the application-wide handler; the page stays for another try.
    HandleApplicationException(std::current_exception());
  }
  // Reached only after an exception was reported, which keeps the user on the current page.
  return false;
}

bool TfrmWizard::CheckFilled(const std::vector<QLineEdit*>& edits) {
  for (QLineEdit* edit : edits) {
    // Raw text is checked, so a box with only spaces counts as filled here, unlike the File ID
    // box.
    if (!edit->text().isEmpty()) continue;
    // The focus is set only on an edit that can take it; the check fails either way.
    if (edit->isEnabled() && edit->isVisible()) edit->setFocus();
    return false;
  }
  return true;
}

bool TfrmWizard::SignIn() {
  if (!CheckFilled({edUserName, edPassword, edEMail})) {
    shpRequired->SetFrameVisible(true);
    lblCantBeBlank->setVisible(true);
    return false;
  }
  {
    TWaitCursor wait;
    // Only proves the details; the account's figures are the settings window's.
    (void)WebService->GetAccountInfo(S(edUserName), S(edPassword));
  }
  // Only details the service accepted are stored. A non-empty "UserName" is also what stops
  // FirstRunCheck from opening the wizard again.
  AppSettings->SetString("UserName", S(edUserName));
  AppSettings->SetString("Password", S(edPassword));
  AppSettings->SetString("EMail", S(edEMail));
  return true;
}

bool TfrmWizard::Register() {
  if (!CheckFilled({edFirstName, edLastName, edNewUserName, edNewPassword, edNewEMail})) {
    lblFillAll->setVisible(true);
    return false;
  }
  TZVNewAccountInfo account;
  account.FirstName = S(edFirstName);
  account.LastName = S(edLastName);
  account.UserName = S(edNewUserName);
  account.Email = S(edNewEMail);
  account.Password = S(edNewPassword);
  {
    TWaitCursor wait;
    // If registration throws, nothing is stored and RunPageAction keeps the user on the
    // new-account page.
    WebService->RegisterNewAccount(account);
  }
  AppSettings->SetString("UserName", account.UserName);
  AppSettings->SetString("Password", account.Password);
  AppSettings->SetString("EMail", account.Email);
  return true;
}

std::optional<TFirsRunResult> FirstRunCheck(QWidget* parent) {
  // Any stored user name skips the wizard, whether it came from this wizard or from anywhere else.
  if (!AppSettings->GetString("UserName").empty()) return std::nullopt;
  TfrmWizard wizard(parent);
  const TFirsRunResult result = wizard.Execute();
  switch (result) {
    case frrRegistered:
      ShowMessageBox("Account information saved", MB_OK | MB_ICONINFORMATION);
      break;
    case frrDownloadFile:
      // DownloadFileID returns the trimmed text, which the File ID page has already checked to be
      // non-empty before the wizard could finish.
      TransferManager->StartDownload(wizard.DownloadFileID());
      break;
    case frrCancel:
      break;
  }
  return result;
}

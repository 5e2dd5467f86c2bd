#pragma once
// The first-run wizard: on the first start, before any account is stored, the user picks
// up a file someone sent, signs in with an existing account, or registers a new one.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TLinkLabel;
class TRedFrame;

// Where the navigation buttons lead from one page; -1 for Next finishes the wizard, -1
// for Prev means there is no way back.
struct TWizardStep {
  int32_t Next = -1;
  int32_t Prev = -1;
  bool operator==(const TWizardStep&) const = default;
};
using TWizardSteps = std::vector<TWizardStep>;

enum TFirsRunResult { frrRegistered, frrDownloadFile, frrCancel };

// Used on the window thread only. The service calls of its pages run on that thread too:
// the wizard waits for the service's answer.
class TfrmWizard : public QDialog {
  Q_OBJECT

 public:
  // The pages, by index.
  enum TPage {
    pgWelcome = 0,
    pgFileID = 1,
    pgDownload = 2,
    pgAccountDetails = 3,
    pgFinish = 4,
    pgNewAccount = 5,
  };

  // Starts on the welcome page with the new-account choice selected.
  explicit TfrmWizard(QWidget* parent = nullptr);

  // Shows the wizard modally. frrCancel unless it was closed with "Finish"; then
  // frrDownloadFile for the pick-up choice, frrRegistered for either account choice.
  TFirsRunResult Execute();
  // The result of the wizard as it was closed (see Execute).
  [[nodiscard]] TFirsRunResult Result() const;
  // The "File ID:" edit's text without the blanks and line breaks around it.
  [[nodiscard]] std::string DownloadFileID() const;

  [[nodiscard]] int CurrentPage() const { return pcPages->currentIndex(); }
  // The step table from the selected choice: where Next leads from the welcome page and
  // where Back leads from the last page.
  void UpdateSteps();
  // Back enabled when there is a way back; Next reads "Finish" on a last page.
  void UpdateButtons();
  // Shows the page of that index with the keyboard in its first field, or on the next
  // button when it has none.
  void ShowPage(int index);
  // Runs the current page's action; when it succeeds, finishes or shows the next page.
  void btnNextClick();
  void btnBackClick();
  // The action of the current page: true when the page may be left. The account pages
  // check their fields, ask the service and store the account; a refusal of the service
  // goes to a warning box (unexpected answers) or to the application-wide handler.
  bool RunPageAction();

  TWizardSteps Steps;

  QStackedWidget* pcPages;
  QPushButton* btnNext;
  QPushButton* btnBack;
  QPushButton* btnExit;
  QPushButton* btnProxy;

  // Welcome
  QRadioButton* rbDownloadFile;
  QRadioButton* rbExistingAccount;
  QRadioButton* rbNewAccount;
  TLinkLabel* lblVisit;
  TLinkLabel* lblFAQ;
  // File ID
  QLineEdit* edFileID;
  QPushButton* btnPaste;
  QLabel* lblFileIDEmpty;  // shown when Next is pressed with the box empty
  // Account details
  TLinkLabel* lblSendAgain;
  TRedFrame* shpRequired;  // the red frame around the three edits
  QLineEdit* edUserName;
  QLineEdit* edPassword;
  QLineEdit* edEMail;
  QPushButton* btnRegister;
  QLabel* lblCantBeBlank;
  // New account
  QLineEdit* edFirstName;
  QLineEdit* edLastName;
  QLineEdit* edNewUserName;
  QLineEdit* edNewPassword;
  QLineEdit* edNewEMail;
  QCheckBox* chkShowPassword;
  QLabel* lblFillAll;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateHeader();
  QWidget* CreatePage(const QString& caption, const QString& heading);
  void CreateWelcomePage();
  void CreateFileIDPage();
  void CreateDownloadPage();
  void CreateAccountDetailsPage();
  void CreateFinishPage();
  void CreateNewAccountPage();
  // The first empty edit of the list gets the focus; false when one was empty.
  static bool CheckFilled(const std::vector<QLineEdit*>& edits);
  bool SignIn();
  bool Register();
  // Fills "Zorvane user name:" from the first and last name when it is empty.
  void FillUserName();
  void HideBlankFieldsMark();
};

// The first-run check of the main window's creation. When no account user name is stored,
// runs the wizard and acts on its result: "Account information saved" for a stored
// account, the start of the pick-up of the typed File ID for a file. Returns the result,
// or nothing when an account is stored and the wizard was not needed. On frrCancel the
// caller ends the program; after frrDownloadFile it times the pick-up that was started.
std::optional<TFirsRunResult> FirstRunCheck(QWidget* parent = nullptr);

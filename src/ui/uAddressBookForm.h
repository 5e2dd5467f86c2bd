#pragma once
// The address book dialog: the user's own contacts and those imported from a vCard file,
// with check boxes; the addresses of the checked ones go to whoever opened it.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class ILogger;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Window thread only.
class TfrmAddressBook : public QDialog {
  Q_OBJECT

 public:
  // Runs the dialog modally over Parent. True when the user closed it with "Done"; then
  // the address of every checked entry has been appended to Emails, in the list's order.
  // Otherwise false, and Emails is unchanged. Saved and removed contacts stay so either way.
  static bool Execute(std::vector<std::string>& Emails, QWidget* Parent = nullptr);

  // The groups of the list, in the order they are shown.
  enum TGroup { grOwn = 0, grImported = 1 };

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  explicit TfrmAddressBook(QWidget* parent);

  void FillList();
  // Name -> address pairs of the imported contacts: a later name that equals an earlier
  // one without regard to case replaces it, and one without an address removes it.
  [[nodiscard]] std::vector<std::pair<QString, QString>> ReadImportedContacts();
  QTreeWidgetItem* AddEntry(const QString& name, const QString& email, TGroup group);
  // Orders every entry by name, by character code, and numbers them in that order.
  void SortList();
  void ShowEmptyGroups();
  // The selected contact; none when nothing or a group heading is selected.
  [[nodiscard]] QTreeWidgetItem* SelectedEntry() const;
  void UpdateCommands();
  void OpenEditor();
  void ShowListPage();
  [[nodiscard]] std::vector<std::string> CheckedEmails() const;

  void AddContactClick();
  void RemoveClick();
  void SaveClick();

  QStackedWidget* pcPages;
  QTreeWidget* lvContacts;
  QTreeWidgetItem* FGroups[2];
  QMenu* pmContacts;
  QAction* AAddContact;
  QAction* AEdit;
  QAction* ARemove;
  QPushButton* btnAddContact;
  QPushButton* btnEdit;
  QPushButton* btnRemove;
  QPushButton* btnDone;
  QLineEdit* edName;
  QLineEdit* edEmail;
  QPushButton* btnCancel;
  QPushButton* btnSave;
  int FNextOrder = 0;  // the list position of the next entry added
  std::shared_ptr<ILogger> Log;
};

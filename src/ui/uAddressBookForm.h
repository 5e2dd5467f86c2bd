#pragma once
// The address book dialog: the user's own contacts and those imported from a vCard file,
// with check boxes; the addresses of the checked ones go to whoever opened it.

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/uThread.h"

class ILogger;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Window thread only, but for the reading of the vCard file (ReadImportedContacts), which
// runs on a thread of its own and hands its result back to the window thread.
class TfrmAddressBook : public QDialog {
  Q_OBJECT

 public:
  // Runs the dialog modally over Parent. True when the user closed it with "Done"; then
  // the address of every checked entry has been appended to Emails, in the list's order.
  // Otherwise false, and Emails is unchanged. Saved and removed contacts stay so either way.
  static bool Execute(std::vector<std::string>& Emails, QWidget* Parent = nullptr);

  // The groups of the list, in the order they are shown.
  enum TGroup { grOwn = 0, grImported = 1 };

  // Waits for the reading of the imported contacts, stopping it first.
  ~TfrmAddressBook() override;
  // True while the contacts of the chosen vCard file are being read; the list shows the
  // user's own contacts meanwhile.
  [[nodiscard]] bool ImportingContacts() const { return FImporting; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  explicit TfrmAddressBook(QWidget* parent);

  using TNamedAddresses = std::vector<std::pair<QString, QString>>;
  // What the reading of the vCard file found: its contacts, or why there are none.
  struct TImport {
    TNamedAddresses Contacts;
    std::string Error;       // the error's message; empty after a success
    bool UserError = false;  // the file is one that is never read (a pipe, too large)
  };

  void FillList();
  // Starts reading the vCard file chosen in the settings on a thread of its own; a file
  // that is large, or on a slow disk, must not stop the window.
  void StartImport();
  // On the reading thread. Name -> address pairs of the imported contacts: a later name
  // that equals an earlier one without regard to case replaces it, and one without an
  // address removes it.
  [[nodiscard]] static TNamedAddresses ReadImportedContacts(const std::string& fileName,
                                                            const std::atomic<bool>& abort);
  // On the window thread: the imported contacts join the list, or the error shows.
  void ImportDone(const TImport& import);
  QTreeWidgetItem* AddEntry(const QString& name, const QString& email, TGroup group);
  // Orders every entry by name, by character code, and numbers them in that order.
  void SortList();
  // Orders the entries of one group by name, after every entry of the list.
  void SortGroup(TGroup group);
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
  QLabel* lblImport;    // the reading of the vCard file, and why it failed
  int FNextOrder = 0;   // the list position of the next entry added
  bool FSaved = false;  // an entry was added or edited: the list is no longer in name order
  bool FImporting = false;
  std::shared_ptr<ILogger> Log;
  std::atomic<bool> FClosing{false};
  TThread FImportThread;  // last: it ends before the members it reports to go
};

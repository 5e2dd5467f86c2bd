/*
 * Shows the user's own contacts under one heading and, when a contacts file is set, the contacts
 * read from that vCard file on a background thread under a second heading. The checked entries
 * give the addresses for the "To" field. The constructor builds a list page and an editor page in
 * a stacked widget: Add and Edit switch to the editor, and Save writes to the address book and
 * returns to the list. Each entry carries its group and an order number in item data roles, and
 * CheckedEmails returns the addresses in that order. Only own contacts can be edited or removed.
 */
#include "ui/uAddressBookForm.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "services/uAddressBook.h"
#include "services/uVCard.h"
#include "ui/uFormStyle.h"
#include "ui/uGuarded.h"
#include "ui/uResImageProvider.h"

namespace {

// GroupRole holds the TGroup value that tells which heading an entry goes back under after
// sorting. OrderRole holds a number from FNextOrder, by which CheckedEmails orders its addresses.
constexpr int GroupRole = Qt::UserRole;      // the entry's group
constexpr int OrderRole = Qt::UserRole + 1;  // the entry's position in the list's order

std::string Utf8(const QString& text) {
  return text.toStdString();
}
QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// By character code: upper-case letters before lower-case ones.
bool ByName(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
  // So "Zoe" sorts before "adam", since 'Z' has a lower code than 'a'.
  return a->text(0).compare(b->text(0), Qt::CaseSensitive) < 0;
}

// A name is a key of the settings file: one that holds "=" or starts with "[" or ";"
// would not read back as typed, and could hide the contacts stored after it.
bool StorableName(const QString& name) {
  return !name.contains('=') && !name.startsWith('[') && !name.startsWith(';');
}

}  // namespace

TfrmAddressBook::TfrmAddressBook(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Log(CreateLogger("TfrmAddressBook")) {
  setWindowTitle("Address book");
  resize(369, 334);
  setMinimumSize(369, 334);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // The black header band with the icon, the title and what to do here.
  auto* header = new QWidget(this);
  header->setObjectName("pnlHeader");
  header->setFixedHeight(65);
  PaintBlack(*header);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(8, 4, 8, 4);
  headerLayout->setSpacing(10);
  auto* imgIcon = new QLabel(header);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setFixedSize(48, 48);
  imgIcon->setPixmap(QPixmap::fromImage(ImageProvider->GetImage("address_book")));
  headerLayout->addWidget(imgIcon);
  auto* headerText = new QVBoxLayout;
  headerText->setSpacing(2);
  auto* lblTitle = new QLabel("Zorvane address book", header);
  lblTitle->setObjectName("lblTitle");
  QFont titleFont = lblTitle->font();
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);
  auto* lblHint = new QLabel(
      "Check contacts and they will appear in \"To\" field. You can add, edit and remove "
      "contacts",
      header);
  lblHint->setObjectName("lblHint");
  lblHint->setWordWrap(true);
  headerText->addStretch();
  headerText->addWidget(lblTitle);
  headerText->addWidget(lblHint);
  headerText->addStretch();
  headerLayout->addLayout(headerText, 1);
  root->addWidget(header);

  // Page 0 is the list and page 1 the editor, in the order of the addWidget calls below;
  // keyPressEvent and OpenEditor rely on these indexes.
  pcPages = new QStackedWidget(this);
  pcPages->setObjectName("pcPages");
  root->addWidget(pcPages, 1);

  // The list page.
  auto* tsList = new QWidget(pcPages);
  tsList->setObjectName("tsList");
  auto* listLayout = new QVBoxLayout(tsList);
  listLayout->setContentsMargins(8, 8, 8, 8);
  lvContacts = new QTreeWidget(tsList);
  lvContacts->setObjectName("lvContacts");
  lvContacts->setColumnCount(2);
  lvContacts->setHeaderLabels({"Name", "E-mail"});
  lvContacts->header()->setSectionsClickable(false);
  lvContacts->header()->setSectionsMovable(false);
  lvContacts->header()->setStretchLastSection(true);
  lvContacts->setColumnWidth(0, 180);
  lvContacts->setColumnWidth(1, 150);
  lvContacts->setRootIsDecorated(false);
  lvContacts->setItemsExpandable(false);
  lvContacts->setExpandsOnDoubleClick(false);
  lvContacts->setIndentation(0);
  lvContacts->setSelectionMode(QAbstractItemView::SingleSelection);
  lvContacts->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvContacts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvContacts->setSortingEnabled(false);
  lvContacts->setContextMenuPolicy(Qt::CustomContextMenu);
  // groupCaptions and FGroups are both indexed by the group value, so each heading gets its
  // caption and FGroups maps a group to its heading item.
  const char* groupCaptions[] = {"Zorvane contacts", "Imported contacts"};
  for (int group : {grOwn, grImported}) {
    auto* item = new QTreeWidgetItem(lvContacts, {groupCaptions[group]});
    // A heading is enabled but neither selectable nor checkable, so it never counts as a chosen
    // contact.
    item->setFlags(Qt::ItemIsEnabled);
    item->setFirstColumnSpanned(true);
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setForeground(0, QColor(0x1E, 0x3C, 0x96));
    item->setExpanded(true);
    FGroups[group] = item;
  }
  listLayout->addWidget(lvContacts, 1);
  lblImport = new QLabel(tsList);
  lblImport->setObjectName("lblImport");
  lblImport->setWordWrap(true);
  lblImport->hide();
  listLayout->addWidget(lblImport);
  auto* listButtons = new QHBoxLayout;
  btnAddContact = new QPushButton("Add contact", tsList);
  btnAddContact->setObjectName("btnAddContact");
  btnEdit = new QPushButton("Edit", tsList);
  btnEdit->setObjectName("btnEdit");
  btnRemove = new QPushButton("Remove", tsList);
  btnRemove->setObjectName("btnRemove");
  btnDone = new QPushButton("Done", tsList);
  btnDone->setObjectName("btnDone");
  // Without auto-default, Enter does not press whichever list button has focus. The stretch goes
  // in before Done, which pushes Done to the right end.
  for (QPushButton* button : {btnAddContact, btnEdit, btnRemove, btnDone}) {
    button->setAutoDefault(false);
    if (button == btnDone) listButtons->addStretch();
    listButtons->addWidget(button);
  }
  listLayout->addLayout(listButtons);
  pcPages->addWidget(tsList);

  pmContacts = new QMenu(this);
  pmContacts->setObjectName("pmContacts");
  AAddContact = pmContacts->addAction("Add contact");
  AEdit = pmContacts->addAction("Edit");
  ARemove = pmContacts->addAction("Remove");

  // The editor page.
  auto* tsEditor = new QWidget(pcPages);
  tsEditor->setObjectName("tsEditor");
  auto* editorLayout = new QVBoxLayout(tsEditor);
  editorLayout->setContentsMargins(8, 8, 8, 8);
  auto* fields = new QGridLayout;
  edName = new QLineEdit(tsEditor);
  edName->setObjectName("edName");
  edEmail = new QLineEdit(tsEditor);
  edEmail->setObjectName("edEmail");
  fields->addWidget(new QLabel("Name:", tsEditor), 0, 0);
  fields->addWidget(edName, 0, 1);
  fields->addWidget(new QLabel("E-mail:", tsEditor), 1, 0);
  fields->addWidget(edEmail, 1, 1);
  editorLayout->addLayout(fields);
  editorLayout->addStretch();
  auto* editorButtons = new QHBoxLayout;
  btnCancel = new QPushButton("Cancel", tsEditor);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);
  btnSave = new QPushButton("Save", tsEditor);
  btnSave->setObjectName("btnSave");
  QFont saveFont = btnSave->font();
  saveFont.setBold(true);
  btnSave->setFont(saveFont);
  btnSave->setDefault(true);
  editorButtons->addStretch();
  editorButtons->addWidget(btnCancel);
  editorButtons->addWidget(btnSave);
  editorLayout->addLayout(editorButtons);
  pcPages->addWidget(tsEditor);
  setTabOrder(edName, edEmail);
  setTabOrder(edEmail, btnCancel);
  setTabOrder(btnCancel, btnSave);

  // Add contact and Edit share the editor. AddContactClick clears the selection first, so
  // OpenEditor and SaveClick then treat the contact as new.
  connect(btnAddContact, &QPushButton::clicked, this,
          [this] { Guarded([this] { AddContactClick(); }); });
  connect(AAddContact, &QAction::triggered, this,
          [this] { Guarded([this] { AddContactClick(); }); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { Guarded([this] { OpenEditor(); }); });
  connect(AEdit, &QAction::triggered, this, [this] { Guarded([this] { OpenEditor(); }); });
  connect(lvContacts, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item->parent()) Guarded([this] { OpenEditor(); });  // a group heading edits nothing
  });
  connect(btnRemove, &QPushButton::clicked, this, [this] { Guarded([this] { RemoveClick(); }); });
  connect(ARemove, &QAction::triggered, this, [this] { Guarded([this] { RemoveClick(); }); });
  // Done accepts the dialog, and only then does Execute read the checked addresses.
  connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { SaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { ShowListPage(); });
  // Edit and Remove follow the selection and are enabled only for an entry of the own group.
  connect(lvContacts, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
  // The commands are brought up to date before the menu shows, so its actions match the current
  // selection.
  connect(lvContacts, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateCommands();
    pmContacts->popup(lvContacts->viewport()->mapToGlobal(at));
  });

  // The own contacts are listed and sorted before the import starts, so the imported ones that
  // ImportDone adds later find them in place.
  FillList();
  SortList();
  ShowListPage();
  StartImport();
  // Centred on the desktop, whoever opened it.
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// FClosing is the abort flag handed to ReadImportedContacts. Setting it before the join lets a
// running read end early instead of the destructor waiting for the whole file.
TfrmAddressBook::~TfrmAddressBook() {
  FClosing = true;
  FImportThread.Join();
}

// Runs the dialog modally. Only when it is closed with Done does it append the checked addresses
// to Emails, in list order; otherwise Emails is left as it was.
bool TfrmAddressBook::Execute(std::vector<std::string>& Emails, QWidget* Parent) {
  TfrmAddressBook dialog(Parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  for (std::string& email : dialog.CheckedEmails()) Emails.push_back(std::move(email));
  return true;
}

void TfrmAddressBook::keyPressEvent(QKeyEvent* event) {
  // Escape on the editor leaves it, as its "Cancel" does; on the list it closes the dialog.
  if (event->key() == Qt::Key_Escape && pcPages->currentIndex() == 1) {
    ShowListPage();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Added in the address book's order; the constructor sorts them afterwards.
void TfrmAddressBook::FillList() {
  std::vector<std::string> names;
  AddressBook->GetContacts(names);
  for (const std::string& name : names)
    AddEntry(Text(name), Text(AddressBook->GetEmail(name)), grOwn);
}

void TfrmAddressBook::StartImport() {
  const std::string fileName = AppSettings->GetString(ContactsFileKey);
  if (fileName.empty()) return;  // the user chose no file to import from
  FImporting = true;
  lblImport->setText(QString("Reading contacts from %1...").arg(Text(ExtractFileName(fileName))));
  lblImport->setStyleSheet("color: grey;");
  lblImport->show();
  // The thread touches no widget. It only builds a TImport and queues ImportDone on the window
  // thread, which is where lblImport and the list are changed.
  FImportThread.Start([this, fileName] {
    TImport import;
    try {
      import.Contacts = ReadImportedContacts(fileName, FClosing);
    } catch (const EAbort&) {
      return;  // the dialog is closing: nobody waits for the contacts
    } catch (const EUserError& e) {
      import.Error = e.Message();
      import.UserError = true;
    } catch (const std::exception& e) {
      import.Error = e.what();
    }
    // Handed to the window thread; dropped there if the dialog is gone by then.
    QMetaObject::invokeMethod(
        this, [this, import = std::move(import)] { ImportDone(import); }, Qt::QueuedConnection);
  });
}

// The thread queued this call as its last step, so the join waits only for it to return.
void TfrmAddressBook::ImportDone(const TImport& import) {
  FImportThread.Join();
  FImporting = false;
  if (!import.Error.empty()) {
    // The dialog goes on with the user's own contacts; the log and the line under the
    // list say why the imported ones are missing.
    Log->Print("Error getting imported contacts: %s", import.Error);
    lblImport->setText(Text(
        import.UserError ? import.Error : Format("Contacts cannot be imported: %s", import.Error)));
    lblImport->setStyleSheet("color: #b00000;");
    return;
  }
  lblImport->hide();
  // After a save, only the imported group is sorted; otherwise both groups are sorted together,
  // which also renumbers every entry's order from 0.
  for (const auto& [name, email] : import.Contacts) AddEntry(name, email, grImported);
  // Entries the user added or edited meanwhile stay where they were placed.
  if (FSaved)
    SortGroup(grImported);
  else
    SortList();
  // Sorting takes entries out and puts them back, so Edit and Remove are set again from the
  // selection as it now stands.
  UpdateCommands();
}

TfrmAddressBook::TNamedAddresses TfrmAddressBook::ReadImportedContacts(
    const std::string& fileName, const std::atomic<bool>& abort) {
  TNamedAddresses pairs;
  const std::vector<TVCardContact> contacts = ReadVCardFile(fileName, &abort);
  // Thousands of cards are common on phones: names are found through an index of their
  // case-folded forms, and removed pairs leave a gap until the end.
  std::vector<std::optional<std::pair<QString, QString>>> found;
  // Maps a case-folded name to its slot in found.
  QHash<QString, size_t> index;
  for (const TVCardContact& contact : contacts) {
    const QString name = Text(contact.FullName);
    const QString email = Text(contact.Email);
    // Names that differ only in case count as one contact: "Ann" and "ANN" share a key, and the
    // later card wins.
    const QString key = name.toCaseFolded();
    const auto same = index.constFind(key);
    // A later card with the same name but no address removes the earlier pair. For example, cards
    // Ann/a@x, Bob/b@x and ann/(none) leave found as [empty, Bob], so the result holds only Bob. A
    // card with no address and no earlier match is skipped.
    if (email.isEmpty()) {
      if (same != index.constEnd()) {
        found[*same].reset();
        index.erase(same);
      }
    } else if (same != index.constEnd()) {
      // Replaced in place: the contact keeps the position of its first card but takes the name and
      // address of the latest one.
      found[*same] = {name, email};
    } else {
      index.insert(key, found.size());
      found.emplace_back(std::pair{name, email});
    }
  }
  // The gaps are dropped, and the order of first appearance is kept.
  for (auto& pair : found)
    if (pair) pairs.push_back(std::move(*pair));
  return pairs;
}

QTreeWidgetItem* TfrmAddressBook::AddEntry(const QString& name, const QString& email,
                                           TGroup group) {
  // Added at the end of its group. FNextOrder only rises, so this entry orders after every earlier
  // one until SortList renumbers them.
  auto* entry = new QTreeWidgetItem(FGroups[group], {name, email});
  entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                  Qt::ItemNeverHasChildren);
  entry->setCheckState(0, Qt::Unchecked);
  entry->setData(0, GroupRole, int(group));
  entry->setData(0, OrderRole, FNextOrder++);
  ShowEmptyGroups();
  return entry;
}

void TfrmAddressBook::SortList() {
  std::vector<QTreeWidgetItem*> entries;
  // Takes the entries out from under both headings; they are put back below under the heading that
  // their GroupRole names.
  for (QTreeWidgetItem* group : FGroups)
    for (QTreeWidgetItem* entry : group->takeChildren()) entries.push_back(entry);
  // One stable sort across both groups, numbered in that single order, means CheckedEmails lists
  // own and imported addresses interleaved by name rather than group by group.
  std::stable_sort(entries.begin(), entries.end(), ByName);
  FNextOrder = 0;
  for (QTreeWidgetItem* entry : entries) {
    entry->setData(0, OrderRole, FNextOrder++);
    FGroups[entry->data(0, GroupRole).toInt()]->addChild(entry);
  }
  ShowEmptyGroups();
}

// Numbering goes on from FNextOrder rather than restarting. With own entries at 0 to 4 and
// imported ones added as 5 to 9, the sorted imported entries become 10 to 14 and still order after
// every own entry.
void TfrmAddressBook::SortGroup(TGroup group) {
  QList<QTreeWidgetItem*> entries = FGroups[group]->takeChildren();
  std::stable_sort(entries.begin(), entries.end(), ByName);
  for (QTreeWidgetItem* entry : entries) {
    entry->setData(0, OrderRole, FNextOrder++);
    FGroups[group]->addChild(entry);
  }
  ShowEmptyGroups();
}

void TfrmAddressBook::ShowEmptyGroups() {
  // A group without entries shows no heading.
  for (QTreeWidgetItem* group : FGroups) {
    // Runs after every add, sort and removal, so a heading appears with its first entry and
    // disappears with its last.
    group->setHidden(group->childCount() == 0);
    group->setExpanded(true);
  }
}

QTreeWidgetItem* TfrmAddressBook::SelectedEntry() const {
  const auto selected = lvContacts->selectedItems();
  // A heading row has no parent and counts as no selection. Under single selection only the first
  // item can be selected.
  if (selected.isEmpty() || selected.first()->parent() == nullptr) return nullptr;
  return selected.first();
}

void TfrmAddressBook::UpdateCommands() {
  const QTreeWidgetItem* entry = SelectedEntry();
  // Imported entries stay read only, so Edit and Remove are enabled only for own contacts.
  const bool own = entry && entry->data(0, GroupRole).toInt() == grOwn;
  for (QAction* action : {AEdit, ARemove}) action->setEnabled(own);
  for (QPushButton* button : {btnEdit, btnRemove}) button->setEnabled(own);
}

void TfrmAddressBook::AddContactClick() {
  // With no selection, OpenEditor shows empty fields and SaveClick adds a new contact instead of
  // renaming the selected one.
  lvContacts->clearSelection();
  OpenEditor();
}

void TfrmAddressBook::OpenEditor() {
  const QTreeWidgetItem* entry = SelectedEntry();
  if (entry && entry->data(0, GroupRole).toInt() != grOwn) return;  // imported: read only
  edName->setText(entry ? entry->text(0) : QString());
  edEmail->setText(entry ? entry->text(1) : QString());
  // The selection is left as it was; SaveClick uses it to tell an edit from an add.
  pcPages->setCurrentIndex(1);
  edName->setFocus();
}

void TfrmAddressBook::ShowListPage() {
  pcPages->setCurrentIndex(0);
  // Returns focus to the list and sets the commands again for whatever is now selected.
  UpdateCommands();
  lvContacts->setFocus();
}

void TfrmAddressBook::RemoveClick() {
  QTreeWidgetItem* entry = SelectedEntry();
  if (!entry || entry->data(0, GroupRole).toInt() != grOwn) return;
  // The name as shown is the key under which the address book stores the contact.
  const std::string name = Utf8(entry->text(0));
  const std::string question =
      Format("Do you really want to remove %s from your address book?", name);
  if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Removed from the address book before the item goes. Deleting a QTreeWidgetItem also takes it
  // out of its heading.
  AddressBook->RemoveContact(name);
  delete entry;
  ShowEmptyGroups();
  UpdateCommands();
}

void TfrmAddressBook::SaveClick() {
  // The settings file keeps no blanks at the ends of a name or an address.
  const QString name = edName->text().trimmed();
  const QString email = edEmail->text().trimmed();
  if (name.isEmpty()) {
    ShowMessageBox("Enter contact's name", MB_OK | MB_ICONWARNING);
    edName->setFocus();
    return;
  }
  if (email.isEmpty()) {
    ShowMessageBox("Enter contact's e-mail address", MB_OK | MB_ICONWARNING);
    edEmail->setFocus();
    return;
  }
  if (!StorableName(name)) {
    ShowMessageBox("A contact's name cannot contain \"=\" or begin with \"[\" or \";\"",
                   MB_OK | MB_ICONWARNING);
    edName->setFocus();
    return;
  }
  QTreeWidgetItem* entry = SelectedEntry();
  // An edit renames the stored contact first, so the address is then written under the new name.
  if (entry) {
    AddressBook->RenameContact(Utf8(entry->text(0)), Utf8(name));
    AddressBook->SetEmail(Utf8(name), Utf8(email));
  } else {
    AddressBook->AddContact(Utf8(name), Utf8(email));
    entry = AddEntry(name, email, grOwn);
  }
  // Set on both paths; for a new entry they repeat what AddEntry set. A saved contact is checked,
  // so its address goes into the "To" field.
  entry->setText(0, name);
  entry->setText(1, email);
  entry->setCheckState(0, Qt::Checked);
  // From now on ImportDone sorts only the imported group, leaving this entry where it is.
  FSaved = true;
  ShowListPage();
}

// Collects the checked entries from both headings together with their order numbers. An entry
// saved after the last sort carries the highest number, so its address comes last.
std::vector<std::string> TfrmAddressBook::CheckedEmails() const {
  std::vector<std::pair<int, std::string>> checked;
  for (const QTreeWidgetItem* group : FGroups)
    for (int i = 0; i < group->childCount(); ++i)
      if (const QTreeWidgetItem* entry = group->child(i); entry->checkState(0) == Qt::Checked)
        checked.emplace_back(entry->data(0, OrderRole).toInt(), Utf8(entry->text(1)));
  // The order numbers are unique, since FNextOrder only rises between full renumberings, so an
  // unstable sort is enough.
  std::sort(checked.begin(), checked.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> emails;
  for (auto& [order, email] : checked) emails.push_back(std::move(email));
  return emails;
}

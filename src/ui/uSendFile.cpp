#include "ui/uSendFile.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "chunks/uChunkProcessor.h"
#include "core/uEmailAddress.h"
#include "core/uFormat.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "ui/uAddressBookForm.h"
#include "ui/uFormStyle.h"
#include "ui/uPasswordBox.h"
#include "ui/uGuarded.h"
#include "ui/uResImageProvider.h"

namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// Text of a multi-line box with its lines separated by CR LF, as the service expects.
std::string CrLfText(const QPlainTextEdit& box) {
  return box.toPlainText().replace('\n', "\r\n").toStdString();
}

// The addresses of the recipients box one per line, as the service takes them.
std::string RecipientLines(const QPlainTextEdit& box) {
  std::string lines;
  for (const std::string& address : SplitAddresses(box.toPlainText().toStdString()).Addresses)
    lines += (lines.empty() ? "" : "\r\n") + address;
  return lines;
}

bool IsFolder(const std::string& path) {
  std::error_code ignored;  // a path that cannot be examined is not a folder
  return std::filesystem::is_directory(path, ignored);
}

// What the desktop knows of a file by its name alone: the icon of its type from the
// icon theme and the type's description from the MIME database.
struct TFileTypeInfo {
  QIcon Icon;
  QString TypeName;
};

// Without a desktop session (a bare X display, a kiosk) Qt knows only the "hicolor" icon
// theme, which holds no file-type icons; then the GNOME theme stands in when installed.
void UseInstalledIconTheme() {
  static const bool once = [] {
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != "hicolor") return true;
    for (const QString& folder : QIcon::themeSearchPaths()) {
      if (QFileInfo::exists(folder + "/Adwaita/index.theme")) {
        QIcon::setThemeName("Adwaita");
        break;
      }
    }
    return true;
  }();
  (void)once;
}

TFileTypeInfo FileTypeInfo(const QString& fileName) {
  UseInstalledIconTheme();
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  TFileTypeInfo info;
  info.TypeName = mime.comment();
  info.Icon = QIcon::fromTheme(mime.iconName());
  if (info.Icon.isNull()) info.Icon = QIcon::fromTheme(mime.genericIconName());
  if (info.Icon.isNull()) info.Icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  return info;
}

QLabel* LinkLabel(const QString& caption, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  StyleAsLink(*label, colour);
  return label;
}

// Selects Length characters of Box from Start, and puts the keyboard there.
void SelectInBox(QPlainTextEdit& box, int start, int length) {
  QTextCursor cursor = box.textCursor();
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  box.setTextCursor(cursor);
  box.setFocus(Qt::OtherFocusReason);
}

}  // namespace

TfrmSendFile::TfrmSendFile() : QDialog(nullptr) {
  // No owner and an ordinary window, not a dialog (which the desktop would tie to the
  // program's hidden leader window): the dialog has its own taskbar button.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle("Send file...");
  resize(469, 398);
  setMinimumSize(400, 300);
  setSizeGripEnabled(true);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // The dark band with the product's logo.
  auto* pnlHeader = new QWidget(this);
  pnlHeader->setObjectName("pnlHeader");
  pnlHeader->setFixedHeight(65);
  pnlHeader->setAutoFillBackground(true);
  QPalette headerPalette = pnlHeader->palette();
  headerPalette.setColor(QPalette::Window, QColor(18, 18, 18));
  pnlHeader->setPalette(headerPalette);
  auto* headerLayout = new QHBoxLayout(pnlHeader);
  headerLayout->setContentsMargins(12, 0, 12, 0);
  imgLogo = new QLabel(pnlHeader);
  imgLogo->setObjectName("imgLogo");
  imgLogo->setFixedSize(288, 40);
  imgLogo->setPixmap(QPixmap::fromImage(ImageProvider->GetImage("logo")));
  headerLayout->addWidget(imgLogo);
  headerLayout->addStretch();
  root->addWidget(pnlHeader);

  // The file: icon, name, type and size, and the button that picks another one.
  auto* fileArea = new QHBoxLayout;
  fileArea->setContentsMargins(10, 8, 10, 4);
  fileArea->setSpacing(8);
  imgFileIcon = new QLabel(this);
  imgFileIcon->setObjectName("imgFileIcon");
  imgFileIcon->setFixedSize(32, 32);
  fileArea->addWidget(imgFileIcon);
  auto* fileText = new QVBoxLayout;
  fileText->setSpacing(0);
  lblFileName = new QLabel("My document.pdf", this);
  lblFileName->setObjectName("lblFileName");
  QFont nameFont = lblFileName->font();
  nameFont.setPixelSize(16);
  lblFileName->setFont(nameFont);
  // A long name is cut at the label's end rather than widening the dialog.
  lblFileName->setMinimumWidth(1);
  lblFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblFileDescription = new QLabel("Document, 3.2 Mb", this);
  lblFileDescription->setObjectName("lblFileDescription");
  lblFileDescription->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QFont smallFont = lblFileDescription->font();
  smallFont.setPointSizeF(smallFont.pointSizeF() * 0.9);
  lblFileDescription->setFont(smallFont);
  QPalette greyPalette = lblFileDescription->palette();
  greyPalette.setColor(QPalette::WindowText, Qt::gray);
  lblFileDescription->setPalette(greyPalette);
  fileText->addWidget(lblFileName);
  fileText->addWidget(lblFileDescription);
  fileArea->addLayout(fileText, 1);
  btnBrowse = new QPushButton("Pick another file...", this);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setAutoDefault(false);
  fileArea->addWidget(btnBrowse, 0, Qt::AlignVCenter);
  root->addLayout(fileArea);

  // Recipients, subject and message.
  auto* fields = new QGridLayout;
  fields->setContentsMargins(10, 4, 10, 4);
  fields->setHorizontalSpacing(8);
  fields->setVerticalSpacing(6);
  auto* Label1 = new QLabel("To:", this);
  Label1->setObjectName("Label1");
  edTo = new QPlainTextEdit(this);
  edTo->setObjectName("edTo");
  edTo->setFixedHeight(54);
  edTo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edTo->setTabChangesFocus(true);
  edTo->setToolTip("Enter E-mail addresses (one per line) or use Address Book");
  edTo->installEventFilter(this);
  // A link the keyboard reaches too (Tab, or Shift+Tab from the recipients), and Enter
  // opens.
  Label3 = new TLinkLabel(this, "Address\nBook", [this] { Guarded([this] { Label3Click(); }); });
  StyleAsLink(*Label3, QColor(0, 128, 0));
  Label3->setObjectName("Label3");
  auto* lblSubject = new QLabel("Subject:", this);
  lblSubject->setObjectName("lblSubject");
  edSubject = new QLineEdit(this);
  edSubject->setObjectName("edSubject");
  QFont boldFont = edSubject->font();
  boldFont.setBold(true);
  edSubject->setFont(boldFont);
  auto* Label2 = new QLabel("Comments:", this);
  Label2->setObjectName("Label2");
  edComments = new QPlainTextEdit(this);
  edComments->setObjectName("edComments");
  edComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edComments->setTabChangesFocus(true);
  edComments->setPlainText(
      "Hello!\nThis file is sent through Zorvane. It is fast and secure file sharing service.");
  fields->addWidget(Label1, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  fields->addWidget(edTo, 0, 1);
  fields->addWidget(Label3, 0, 2, Qt::AlignLeft | Qt::AlignTop);
  fields->addWidget(lblSubject, 1, 0);
  fields->addWidget(edSubject, 1, 1, 1, 2);
  fields->addWidget(Label2, 2, 0, 1, 3);
  fields->addWidget(edComments, 3, 0, 1, 3);
  fields->setRowStretch(3, 1);
  fields->setColumnStretch(1, 1);
  root->addLayout(fields, 1);

  // The password row.
  auto* passwordRow = new QHBoxLayout;
  passwordRow->setContentsMargins(10, 2, 10, 6);
  passwordRow->setSpacing(6);
  chUsePassword = new QCheckBox("Protect this file with password", this);
  chUsePassword->setObjectName("chUsePassword");
  imgLock = new QLabel(this);
  imgLock->setObjectName("imgLock");
  imgLock->setFixedSize(16, 16);
  imgLock->setPixmap(QPixmap::fromImage(ImageProvider->GetImage("lock")));
  edPassword = new QLineEdit(this);
  edPassword->setObjectName("edPassword");
  MakePasswordBox(*edPassword, "Password");
  lblMoreInfo = LinkLabel("More info...", QColor(0, 0, 255), this);
  lblMoreInfo->setObjectName("lblMoreInfo");
  passwordRow->addWidget(chUsePassword);
  passwordRow->addSpacing(6);
  passwordRow->addWidget(imgLock);
  passwordRow->addWidget(edPassword, 1);
  passwordRow->addWidget(lblMoreInfo);
  for (QWidget* part : {static_cast<QWidget*>(imgLock), static_cast<QWidget*>(edPassword),
                        static_cast<QWidget*>(lblMoreInfo)}) {
    // Hidden, the row keeps its place, so the dialog does not jump when it shows.
    QSizePolicy policy = part->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    part->setSizePolicy(policy);
    part->hide();
  }
  root->addLayout(passwordRow);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  root->addWidget(line);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 8, 10, 10);
  buttons->addStretch();
  edSendFile = new QPushButton("Send file", this);
  edSendFile->setObjectName("edSendFile");
  edSendFile->setDefault(true);
  edCancel = new QPushButton("Cancel", this);
  edCancel->setObjectName("edCancel");
  buttons->addWidget(edSendFile);
  buttons->addWidget(edCancel);
  root->addLayout(buttons);

  dlgSelectFile = new QFileDialog(this);
  dlgSelectFile->setObjectName("dlgSelectFile");
  dlgSelectFile->setFileMode(QFileDialog::ExistingFile);
  dlgSelectFile->setAcceptMode(QFileDialog::AcceptOpen);

  setTabOrder(edTo, edSubject);
  setTabOrder(edSubject, edComments);
  setTabOrder(edComments, chUsePassword);
  setTabOrder(chUsePassword, edPassword);
  setTabOrder(edPassword, edSendFile);
  setTabOrder(edSendFile, edCancel);
  setTabOrder(edCancel, btnBrowse);
  setTabOrder(btnBrowse, Label3);
  edTo->setFocus();

  connect(edSendFile, &QPushButton::clicked, this, [this] { edSendFileClick(); });
  connect(edCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnBrowse, &QPushButton::clicked, this,
          [this] { Guarded([this] { btnBrowseClick(); }); });
  connect(chUsePassword, &QCheckBox::toggled, this, [this](bool on) { chUsePasswordClick(on); });
  connect(edComments, &QPlainTextEdit::textChanged, this, [this] { LimitComments(); });

  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

bool TfrmSendFile::SendFile(TUploadFileInfo& Info) {
  TfrmSendFile dialog;
  if (IsFolder(Info.FileName)) {
    ShowMessageBox("Sorry, Zorvane does not support sending folders yet!", MB_OK | MB_ICONWARNING);
    return false;
  }
  dialog.FFileName = Info.FileName;
  dialog.UpdateFileInfo();
  if (dialog.exec() != QDialog::Accepted) return false;

  TUploadFileInfo result;
  result.FileName = dialog.FFileName;
  result.FileSize = FileSizeOf(dialog.FFileName);
  result.Recipients = RecipientLines(*dialog.edTo);
  result.Subject = dialog.edSubject->text().toStdString();
  result.Message = CrLfText(*dialog.edComments);
  result.Password = dialog.edPassword->text().toStdString();
  result.UsePassword = dialog.chUsePassword->isChecked();
  result.ChunkProcessorName = result.UsePassword ? LZipAES256ProcessorName : LZipProcessorName;
  Info = result;
  return true;
}

void TfrmSendFile::UpdateFileInfo() {
  // A pipe or a device would block the size query below, and cannot be sent anyway.
  RefuseWhatIsNotAFile(FFileName);
  const QString fileName = Text(FFileName);
  const TFileTypeInfo type = FileTypeInfo(fileName);
  const QString name = Text(ExtractFileName(FFileName));
  const int64_t size = FileSizeOf(FFileName);
  imgFileIcon->setPixmap(type.Icon.pixmap(32, 32));
  lblFileName->setText(name);
  lblFileName->setToolTip(fileName);
  lblFileDescription->setText(
      Text(Format("%s, %s", type.TypeName.toStdString(), FormatSize(size))));
  if (edSubject->text().isEmpty()) edSubject->setText(name);
}

bool TfrmSendFile::eventFilter(QObject* watched, QEvent* event) {
  // Reached with Tab, the recipients are selected, to be typed over; coming back to the
  // window (from the address book, say) leaves the cursor where it was.
  if (watched == edTo && event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) edTo->selectAll();
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmSendFile::edSendFileClick() {
  const std::string to = edTo->toPlainText().toStdString();
  const TAddressList recipients = SplitAddresses(to);
  if (recipients.Addresses.empty()) {
    ShowMessageBox("Please, enter at least one e-mail address into \"To\" field!",
                   MB_OK | MB_ICONWARNING);
    edTo->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!recipients.FirstBad.empty()) {
    ShowMessageBox(Format("\"%s\" is not an e-mail address. Please, correct it in the \"To\" "
                          "field!",
                          recipients.FirstBad),
                   MB_OK | MB_ICONWARNING);
    const int start = Text(to.substr(0, recipients.FirstBadOffset)).size();
    SelectInBox(*edTo, start, Text(recipients.FirstBad).size());
    return;
  }
  if (chUsePassword->isChecked() && edPassword->text().isEmpty()) {
    ShowMessageBox(
        "Please, enter the password that protects this file, or untick \"Protect this file "
        "with password\".",
        MB_OK | MB_ICONWARNING);
    edPassword->setFocus(Qt::OtherFocusReason);
    return;
  }
  accept();
}

void TfrmSendFile::btnBrowseClick() {
  dlgSelectFile->setDirectory(QFileInfo(Text(FFileName)).absolutePath());
  if (dlgSelectFile->exec() != QDialog::Accepted || dlgSelectFile->selectedFiles().isEmpty())
    return;
  const std::string previousFile = FFileName;
  const QString previousSubject = edSubject->text();
  // A subject filled in from the file's name follows the file; one the user typed stays.
  if (previousSubject == Text(ExtractFileName(FFileName))) edSubject->clear();
  FFileName = dlgSelectFile->selectedFiles().first().toStdString();
  try {
    UpdateFileInfo();
  } catch (...) {
    // The dialog keeps showing, and sending, the file it showed before.
    FFileName = previousFile;
    edSubject->setText(previousSubject);
    throw;
  }
}

void TfrmSendFile::chUsePasswordClick(bool checked) {
  imgLock->setVisible(checked);
  edPassword->setVisible(checked);
  lblMoreInfo->setVisible(checked);
  if (checked) edPassword->setFocus();
}

void TfrmSendFile::Label3Click() {
  std::vector<std::string> emails;
  if (!TfrmAddressBook::Execute(emails, this)) return;
  QString text = edTo->toPlainText();
  for (const std::string& email : emails) {
    if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
    text += Text(email);
  }
  // The next address typed starts a line of its own, after the chosen ones.
  if (!emails.empty()) text += '\n';
  edTo->setPlainText(text);
  edTo->moveCursor(QTextCursor::End);
  edTo->setFocus(Qt::OtherFocusReason);
}

void TfrmSendFile::LimitComments() {
  if (edComments->toPlainText().size() <= MaxCommentsLength) return;
  const QSignalBlocker blocker(edComments);
  QTextCursor cursor = edComments->textCursor();
  const int position = std::min(cursor.position(), MaxCommentsLength);
  edComments->setPlainText(edComments->toPlainText().left(MaxCommentsLength));
  cursor = edComments->textCursor();
  cursor.setPosition(position);
  edComments->setTextCursor(cursor);
}

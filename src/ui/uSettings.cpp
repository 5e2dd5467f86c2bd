/*
 * Builds the settings window: five pages behind a band of clickable tabs, OK and Cancel, and the
 * timer, file choosers and sound lists that serve those pages. Each showing that does not come
 * from the window system runs FormShow. FormShow centres the window on its owner, refills the
 * sound lists, reloads every control from AppSettings and asks the user-info service to refresh.
 * While the window is visible, a one-second timer copies the account figures into the Account
 * page. OK writes the controls back through SaveSettings and closes only when every write
 * succeeded. Cancel writes nothing, and the next showing reloads the stored values over any edits.
 */
#include "ui/uSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "chunks/uCUDA.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"
#include "services/uAddressBook.h"
#include "services/uLinks.h"
#include "services/uVCard.h"
#include "transfer/uInfoFile.h"
#include "ui/uCustomShape.h"
#include "ui/uFormStyle.h"
#include "ui/uResImageProvider.h"
#include "webservice/uUserInfo.h"

TfrmSettings* frmSettings = nullptr;

namespace {
// 2^20 bytes. ChunkSize is stored in bytes while the slider counts megabytes, so 5 × 1048576 =
// 5242880.
constexpr int64_t MegaByte = 1048576;
// Reset defaults puts these values back, and LoadSettings falls back on them; the Advanced page's
// note states the same 4 threads and 5MB.
constexpr int DefaultThreads = 4;
constexpr int DefaultChunkMegabytes = 5;
// First and last entries of every sound list: index 0 stands for silence, and choosing the last
// entry opens the sound file chooser.
const char* const NoSound = "(None)";
const char* const BrowseItem = "Browse...";
// Where sound files are looked for first: the desktop's sound themes.
const char* const SystemSoundsFolder = "/usr/share/sounds";

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A label and its value side by side, the value in a label of its own.
QLabel* AddValueRow(QGridLayout* grid, int row, const QString& caption, const QString& value,
                    bool bold = false) {
  // The labels take the widget that the grid's layout chain sits on, so the grid must already be
  // added to a page's layout.
  QWidget* parent = grid->parentWidget();
  grid->addWidget(MakeLabel(parent, caption), row, 0);
  QLabel* label = MakeLabel(parent, value, bold);
  // Mouse selection lets the user copy a shown value.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(label, row, 1);
  return label;
}

QPushButton* SmallButton(const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  // A fixed policy keeps the button at its own width instead of stretching with its row.
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

}  // namespace

// A sound list's settings key is its object name without the first two characters, so
// "cbSndStartup" is stored under "SndStartup".
std::string SoundListKey(const QComboBox& list) {
  return list.objectName().mid(2).toStdString();
}

void TfrmSettings::SetDefaultSettings() {
  WriteMissingDefaults(*AppSettings);
}

TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSettings");
  setWindowTitle("Zorvane settings...");
  setFont(DialogFont());
  // The width of 414 is the one CreateTabBand places its last tab against.
  setFixedSize(414, 413);

  // Pages are added in the order of the tab tags 0 to 4, which SelectPage uses as stack indexes.
  pcPages = new QStackedWidget(this);
  pcPages->addWidget(CreateAccountPage());
  pcPages->addWidget(CreateTweaksPage());
  pcPages->addWidget(CreateAdvancedPage());
  pcPages->addWidget(CreateGpuPage());
  pcPages->addWidget(CreateAboutPage());

  btnOK = new QPushButton("OK", this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);  // Esc, and the close box, hide unsaved
  // OK goes through SaveSettings, which accepts only after every value was written.
  connect(btnOK, &QPushButton::clicked, this, &TfrmSettings::SaveSettings);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 0, 8, 8);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateTabBand());
  layout->addWidget(pcPages, 1);
  layout->addLayout(buttons);

  // Enter means OK wherever the keyboard is: no other button becomes the default while it
  // has the focus (after "Choose...", Enter would open the folder chooser again), and a
  // link with the focus leaves Enter to the window (Space follows the link).
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button != btnOK) button->setAutoDefault(false);
  // Both searches run after every page is built, so they reach the buttons and links on all pages.
  for (TLinkLabel* link : findChildren<TLinkLabel*>()) link->SetEnterClicks(false);

  // The timer runs for the window's whole life; its handler does nothing while the window is
  // hidden.
  tmrAccountInfo = new QTimer(this);
  tmrAccountInfo->setInterval(1000);
  connect(tmrAccountInfo, &QTimer::timeout, this, &TfrmSettings::tmrAccountInfoTimer);
  tmrAccountInfo->start();

  // One chooser, made once, serves all three sound lists.
  dlgOpenSound = new QFileDialog(this);
  dlgOpenSound->setFileMode(QFileDialog::ExistingFile);
  dlgOpenSound->setAcceptMode(QFileDialog::AcceptOpen);
  dlgOpenSound->setNameFilters({"WAVE sound files (*.wav)", "All files (*)"});
  dlgOpenSound->setDefaultSuffix("wav");
  // The chooser opens in the desktop's sound themes folder when it exists, otherwise in the home
  // folder.
  dlgOpenSound->setDirectory(QDir(SystemSoundsFolder).exists() ? SystemSoundsFolder
                                                               : QDir::homePath());

  // The device list is read once, when the window is built, not at each showing.
  SelectPage(0);
  FillGpuDevices();
}

QWidget* TfrmSettings::CreateTabBand() {
  auto* band = new QWidget(this);
  band->setObjectName("pnlTabs");
  band->setFixedHeight(65);
  PaintBlack(*band);

  struct TTab {
    // Through this pointer, each tab is stored in its named field, and it is also stored in Tabs
    // under its tag.
    TShape** Field;
    const char* Name;
    const char* Caption;
    const char* Icon;
  };
  const TTab tabs[] = {{&shpAccount, "shpAccount", "Account", "tab_account"},
                       {&shpTweeks, "shpTweeks", "Tweaks", "tab_tweaks"},
                       {&shpAdvanced, "shpAdvanced", "Advanced", "tab_advanced"},
                       {&shpNVidia, "shpNVidia", "GPU", "tab_gpu"},
                       {&shpAboutUs, "shpAboutUs", "About us", "tab_about"}};
  for (int tag = 0; tag < 5; ++tag) {
    auto* tab = new TShape(band, QBrush(Qt::black), QPen(Qt::black));
    tab->setObjectName(tabs[tag].Name);
    tab->FCaption = tabs[tag].Caption;
    // The tab keeps a pointer into the provider's cache, which holds the image for as long as the
    // provider lives.
    tab->FImage = &ImageProvider->GetImage(tabs[tag].Icon);
    tab->setCursor(Qt::PointingHandCursor);
    // The last tab is one pixel wider and sits at the right edge.
    tab->setGeometry(tag < 4 ? QRect(tag * 72, 0, 72, 65) : QRect(414 - 73, 0, 73, 65));
    // The tag is also the page's index in pcPages.
    connect(tab, &TShape::Clicked, this, [this, tag] { SelectPage(tag); });
    *tabs[tag].Field = tab;
    Tabs[tag] = tab;
  }
  return band;
}

QWidget* TfrmSettings::CreateAccountPage() {
  auto* page = new QWidget(this);
  page->setObjectName("tsAccount");
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 16, 16, 10);
  // The grid needs a parent before its rows get labels.
  layout->addLayout(grid);
  // These are placeholders until tmrAccountInfoTimer fills them; LoadSettings shows the stored
  // user name at once.
  lblUserName = AddValueRow(grid, 0, "User name:", "(Unavailable)", true);
  lblEMail = AddValueRow(grid, 1, "E-mail:", "(Unavailable)", true);
  lblSignupDate = AddValueRow(grid, 2, "Signup date:", "(Unavailable)", true);

  auto* balance = new QFrame(page);
  balance->setObjectName("pnlBalance");
  balance->setFrameShape(QFrame::StyledPanel);
  balance->setFrameShadow(QFrame::Sunken);
  auto* balanceLayout = new QHBoxLayout(balance);
  balanceLayout->setContentsMargins(12, 6, 12, 6);
  balanceLayout->addWidget(MakeLabel(balance, "Balance:", true));
  balanceLayout->addStretch(1);
  // Shows "..." until the first account information arrives.
  lblCreditsCount = MakeLabel(balance, "...", false, 32);
  lblCreditsCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  balanceLayout->addWidget(lblCreditsCount);
  lblBuyCredits = new TLinkLabel(page, "Click to buy credits", [] { OpenLink(BuyCreditsURL()); });

  // Shown again at each showing until the service finishes, after which it holds the service's
  // last error text.
  lblLoading = MakeLabel(page, "Loading account information...", true, 0, true);
  lblLoading->setAlignment(Qt::AlignCenter);
  lblPasswordStorage = MakeLabel(page, "", false, 0, true);
  lblPasswordStorage->setObjectName("lblPasswordStorage");
  // Stays hidden until the timer reads a non-empty storage notice from the settings.
  lblPasswordStorage->setVisible(false);

  layout->addSpacing(16);
  layout->addWidget(balance);
  layout->addWidget(lblBuyCredits, 0, Qt::AlignRight);
  layout->addStretch(1);
  layout->addWidget(lblPasswordStorage);
  layout->addWidget(lblLoading);
  return page;
}

QWidget* TfrmSettings::CreateTweaksPage() {
  auto* page = new QWidget(this);
  page->setObjectName("tsTweeks");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 6, 10, 4);
  layout->setSpacing(4);

  auto* proxy = new QGroupBox("Proxy Settings", page);
  // Both buttons have the group box as parent, so Qt's auto-exclusivity keeps one of them checked
  // at a time.
  rbNoProxy = new QRadioButton("No proxy server", proxy);
  rbManualProxy = new QRadioButton("Manually enter proxy settings", proxy);
  // This is only the starting state; LoadSettings checks one of the two from UseProxy at each
  // showing.
  rbNoProxy->setChecked(true);
  edProxyServer = new QLineEdit(proxy);
  edProxyPort = new QLineEdit(proxy);
  edProxyPort->setFixedWidth(56);
  auto* proxyLayout = new QGridLayout(proxy);
  proxyLayout->setContentsMargins(8, 2, 8, 6);
  proxyLayout->setVerticalSpacing(4);
  auto* choices = new QHBoxLayout;
  choices->setSpacing(16);
  choices->addWidget(rbNoProxy);
  choices->addWidget(rbManualProxy);
  choices->addStretch(1);
  proxyLayout->addLayout(choices, 0, 0, 1, 4);
  auto* lblServer = MakeLabel(proxy, "Server:");
  lblServer->setBuddy(edProxyServer);
  auto* lblPort = MakeLabel(proxy, "Port:");
  lblPort->setBuddy(edProxyPort);
  proxyLayout->addWidget(lblServer, 1, 0);
  proxyLayout->addWidget(edProxyServer, 1, 1);
  proxyLayout->addWidget(lblPort, 1, 2);
  proxyLayout->addWidget(edProxyPort, 1, 3);
  proxyLayout->setColumnStretch(1, 1);

  // A folder or file name with its "Choose..." button, under a caption.
  auto addPathRow = [&](const QString& caption, QLineEdit*& edit, QPushButton*& button) {
    auto* label = MakeLabel(page, caption);
    // The edit and the button are references to member pointers, so each call fills the fields
    // named at its call site.
    edit = new QLineEdit(page);
    label->setBuddy(edit);
    button = SmallButton("Choose...", page);
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(button);
    layout->addWidget(label);
    layout->addLayout(row);
  };

  layout->addWidget(proxy);
  addPathRow("Downloaded files location", edDownloadDir, btnChooseDownloadDir);
  addPathRow("Imported contacts (vCard file)", edContactsFile, btnChooseContactsFile);
  // These are connected only after addPathRow has filled the two button pointers.
  connect(btnChooseDownloadDir, &QPushButton::clicked, this, &TfrmSettings::ChooseDownloadDir);
  connect(btnChooseContactsFile, &QPushButton::clicked, this, &TfrmSettings::ChooseContactsFile);

  chkTurnOffSound = new QCheckBox("Turn off all sound effects", page);
  layout->addWidget(chkTurnOffSound, 0, Qt::AlignLeft);

  auto* sounds = new QGroupBox("Sounds", page);
  auto* soundsLayout = new QGridLayout(sounds);
  soundsLayout->setContentsMargins(8, 2, 8, 6);
  soundsLayout->setVerticalSpacing(3);
  soundsLayout->setColumnStretch(1, 1);
  const char* captions[] = {"Startup:", "Transfer started:", "Transfer finished:"};
  // Each name carries a two-character prefix that SoundListKey drops to form the settings key.
  const char* names[] = {"cbSndStartup", "cbSndTransferStarted", "cbSndTransferFinished"};
  for (int i = 0; i < 3; ++i) {
    auto* list = new QComboBox(sounds);  // takes no typed text
    list->setObjectName(names[i]);
    // A long file path inserted later does not widen the window, because the list's size rests on
    // 12 characters.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(12);
    auto* label = MakeLabel(sounds, captions[i]);
    label->setBuddy(list);
    auto* play = SmallButton("\u00bb", sounds);
    play->setToolTip("Play");
    play->setFixedWidth(28);
    // Tags start at 1, and PlaySound subtracts one to reach SoundLists.
    const int tag = i + 1;
    connect(play, &QPushButton::clicked, this, [this, tag] { PlaySound(tag); });
    // activated comes only from the user. Index changes made by LoadSettings or BrowseSound
    // therefore never open the chooser. The last item is Browse....
    connect(list, &QComboBox::activated, this, [this, list](int index) {
      if (index == list->count() - 1) BrowseSound(list);
    });
    soundsLayout->addWidget(label, i, 0);
    soundsLayout->addWidget(list, i, 1);
    soundsLayout->addWidget(play, i, 2);
    SoundLists[i] = list;
    PlayButtons[i] = play;
  }
  // The named fields and SoundLists point at the same three lists.
  cbSndStartup = SoundLists[0];
  cbSndTransferStarted = SoundLists[1];
  cbSndTransferFinished = SoundLists[2];
  layout->addWidget(sounds);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmSettings::CreateAdvancedPage() {
  auto* page = new QWidget(this);
  page->setObjectName("tsAdvanced");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 14, 14, 10);

  auto* warning = new QHBoxLayout;
  auto* icon = new QLabel(page);
  icon->setPixmap(QPixmap::fromImage(ImageProvider->GetImage("warning")));
  icon->setAlignment(Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(MakeLabel(page, "Warning!", true));
  texts->addWidget(MakeLabel(page,
                             "This settings can affect program's performance and stability!\n"
                             "If you have any issues after changing settings manually - click "
                             "\"Reset defaults\" button",
                             false, 0, true));
  warning->addWidget(icon);
  warning->addSpacing(6);
  warning->addLayout(texts, 1);
  layout->addLayout(warning);
  layout->addSpacing(14);

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(14);
  auto addSlider = [&](int row, const QString& caption, int maximum, int initial,
                       const QString& initialText, QSlider*& slider, QLabel*& label) {
    slider = new QSlider(Qt::Horizontal, page);
    // The range starts at 1, with one tick and one page step per unit, so every position is a
    // whole count.
    slider->setRange(1, maximum);
    slider->setValue(initial);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    auto* caption_ = MakeLabel(page, caption);
    caption_->setBuddy(slider);
    label = MakeLabel(page, initialText);
    // Wide enough for the longest text these labels take, "20 Megabytes", so the grid does not
    // shift as a slider moves.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("20 Megabytes") + 4);
    grid->addWidget(caption_, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(label, row, 2);
  };
  // The initial texts match the defaults; once a slider moves, the handlers below write "N
  // threads" and "N Megabytes".
  addSlider(0, "Threads count:", 16, DefaultThreads, "4 threads", tbThreadsCount, lblThreadsCount);
  addSlider(1, "Chunk size:", 20, DefaultChunkMegabytes, "5MB", tbChunkSize, lblChunkSize);
  connect(tbThreadsCount, &QSlider::valueChanged, this,
          [this](int position) { lblThreadsCount->setText(QString("%1 threads").arg(position)); });
  connect(tbChunkSize, &QSlider::valueChanged, this,
          [this](int position) { lblChunkSize->setText(QString("%1 Megabytes").arg(position)); });
  layout->addLayout(grid);
  layout->addSpacing(12);
  layout->addWidget(MakeLabel(page, "By default, 4 threads and 5MB chunks are used"));
  btnResetDefaults = SmallButton("Reset defaults", page);
  connect(btnResetDefaults, &QPushButton::clicked, this, &TfrmSettings::ResetDefaults);
  layout->addWidget(btnResetDefaults, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmSettings::CreateGpuPage() {
  auto* page = new QWidget(this);
  page->setObjectName("tsNVidia");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 10, 14, 8);
  layout->setSpacing(5);

  chkUseCUDA = new QCheckBox("Use my video-card to boost encryption speed", page);
  layout->addWidget(chkUseCUDA, 0, Qt::AlignLeft);
  layout->addSpacing(4);
  auto* select = MakeLabel(page, "Select CUDA-compatible device:", true);
  layout->addWidget(select);
  cbCudaDevices = new QComboBox(page);
  // The placeholder stays when there is no CUDA object or it reports no device.
  cbCudaDevices->addItem("(No devices found)");
  select->setBuddy(cbCudaDevices);
  layout->addWidget(cbCudaDevices);
  // Activating the placeholder gives index 0, which ShowDeviceFigures rejects when no device
  // exists.
  connect(cbCudaDevices, &QComboBox::activated, this, &TfrmSettings::ShowDeviceFigures);

  auto* figures = new QGridLayout;
  figures->setColumnStretch(1, 1);
  // The grid joins the page's layout before AddValueRow runs, so its labels find the page as their
  // parent.
  layout->addLayout(figures);
  lblCoresCount = AddValueRow(figures, 0, "Cores count:", "(N/A)", true);
  lblMemAmount = AddValueRow(figures, 1, "Memory amount:", "(N/A)", true);
  layout->addSpacing(4);
  layout->addWidget(MakeLabel(page,
                              "We are using the most advanced technologies here and they require "
                              "you to have the newest drivers for your device. If your video card "
                              "is missing from the list above, please get the newest drivers from "
                              "the web site of your video card's vendor:",
                              false, 0, true));
  lblDriversLink = new TLinkLabel(page, Q(GpuDriversURL()), [] { OpenLink(GpuDriversURL()); });
  layout->addWidget(lblDriversLink);
  lblMoreInfo = new TLinkLabel(page, "More info...", [] { OpenLink(SiteURL() + "/faq/"); });
  layout->addWidget(lblMoreInfo);
  layout->addStretch(1);

  auto* powered = new QHBoxLayout;
  powered->addStretch(1);
  powered->addWidget(MakeLabel(page, "Powered by"));
  auto* logo = new QLabel(page);
  logo->setObjectName("imgGpuLogo");
  logo->setPixmap(QPixmap::fromImage(ImageProvider->GetImage("gpu_logo")));
  powered->addWidget(logo);
  layout->addLayout(powered);
  return page;
}

QWidget* TfrmSettings::CreateAboutPage() {
  auto* page = new QWidget(this);
  page->setObjectName("tsAboutUs");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 12, 16, 8);
  layout->setSpacing(2);
  layout->addWidget(MakeLabel(page, "Zorvane Labs Ltd.", true, 14));
  layout->addSpacing(4);
  layout->addWidget(MakeLabel(page,
                              "Unit 7, Harbour Yard, 31 Wharfside Road\n"
                              "London E14 9ZQ, United Kingdom"));
  layout->addSpacing(4);
  layout->addWidget(MakeLabel(page, "Phone: +44 20 7946 0815"));
  layout->addWidget(MakeLabel(page, "Fax: +44 20 7946 0816"));
  layout->addSpacing(4);
  // The mailto: scheme makes the address open as a mail link.
  lblMakerEMail = new TLinkLabel(page, Q(MakerEMail()), [] { OpenLink("mailto:" + MakerEMail()); });
  lblMakerPage =
      new TLinkLabel(page, "Zorvane Labs on social.example", [] { OpenLink(MakerPageURL()); });
  layout->addWidget(lblMakerEMail);
  layout->addWidget(lblMakerPage);
  layout->addSpacing(10);
  layout->addWidget(MakeLabel(page, "Credits", true, 13));
  auto* credits = new QGridLayout;
  credits->setHorizontalSpacing(16);
  credits->setVerticalSpacing(1);
  const char* const roles[][2] = {{"Product design", "Transfer engine"},
                                  {"Encryption and GPU", "Desktop interface"},
                                  {"Artwork and sounds", "Web service"},
                                  {"Quality assurance", "Customer support"}};
  // Fills a four-by-two grid row by row from roles, each entry with a bullet in front.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 2; ++column)
      credits->addWidget(MakeLabel(page, QString("\u2022 ") + roles[row][column]), row, column);
  layout->addLayout(credits);
  layout->addStretch(1);
  layout->addWidget(MakeLabel(page, "Thank you for choosing Zorvane!"), 0, Qt::AlignCenter);
  return page;
}

void TfrmSettings::FillGpuDevices() {
  // With no CUDA object or no device, the list keeps its placeholder and the figures stay at
  // (N/A).
  if (!CUDA) return;
  const int count = CUDA->DeviceCount();
  if (count <= 0) return;
  const int selected = CUDA->SelectedDeiviceID();
  // The list is cleared only once devices exist, so only then does the placeholder go.
  cbCudaDevices->clear();
  for (int device = 0; device < count; ++device) {
    std::string name = CUDA->GetDeviceName(device);
    // Each item is the device number, a colon and the name, and the device the CUDA object has
    // selected also ends in " *".
    if (device == selected) name += " *";
    cbCudaDevices->addItem(QString("%1: %2").arg(device).arg(Q(name)));
  }
  // Item index equals device number, so the selected device's number picks its item.
  cbCudaDevices->setCurrentIndex(selected);
  // A programmatic index change emits no activated signal, so the figures are shown by this direct
  // call.
  ShowDeviceFigures(cbCudaDevices->currentIndex());
}

void TfrmSettings::ShowDeviceFigures(int index) {
  // Rejects the placeholder's index when there are no devices, and any index beyond the devices
  // the CUDA object reports.
  if (!CUDA || index < 0 || index >= CUDA->DeviceCount()) return;
  lblCoresCount->setText(QString::number(CUDA->GetCoresCount(index)));
  lblMemAmount->setText(QString("%1 MB").arg(CUDA->GetDeviceMemory(index)));
}

void TfrmSettings::SelectPage(int index) {
  // SetChecked marks the tab, and the stack shows the page with the same index.
  Tabs[index]->SetChecked(true);
  pcPages->setCurrentIndex(index);
}

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window manager's own showing (after minimising) is not a new showing.
  if (!event->spontaneous()) FormShow();
}

void TfrmSettings::FormShow() {
  // Centred on the main window (its owner), wherever that floats now, and kept on its
  // screen.
  if (const QWidget* owner = parentWidget()) {
    QRect frame = frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
      const QRect area = screen->availableGeometry();
      // std::max keeps the upper bound at least the lower one, as std::clamp requires, when the
      // window is wider than the area; the window then sits at the area's left edge. With an area
      // from 0 to 1919 and a width of 414, the left edge can be anywhere from 0 to 1506.
      frame.moveLeft(std::clamp(frame.left(), area.left(),
                                std::max(area.left(), area.right() - frame.width() + 1)));
      // The same rule applies to the top: with an area from 0 to 1039 and a height of 413, the top
      // can be from 0 to 627.
      frame.moveTop(std::clamp(frame.top(), area.top(),
                               std::max(area.top(), area.bottom() - frame.height() + 1)));
    }
    move(frame.topLeft());
  }
  // The lists are refilled before LoadSettings selects in them, which also drops file paths
  // inserted at an earlier showing.
  FillSoundLists();
  LoadSettings();
  // Made visible again at each showing; the timer replaces its text once the refresh finishes.
  lblLoading->setVisible(true);
  UserInfoService->StartRefresh();
}

void TfrmSettings::FillSoundLists() {
  for (QComboBox* list : SoundLists) {
    list->clear();
    list->addItems({NoSound, "camera_click", "rollover", "success", BrowseItem});
  }
}

void TfrmSettings::SelectSound(QComboBox* list, const QString& sound) {
  // An empty stored value selects (None). A saved "(None)" is found as text by the search below.
  if (sound.isEmpty()) {
    list->setCurrentIndex(0);
    return;
  }
  const int found = list->findText(sound, Qt::MatchFixedString);  // ignores case
  if (found >= 0) {
    list->setCurrentIndex(found);
    return;
  }
  // A value that is not in the list, such as a file path, goes right after (None) and is selected,
  // so Browse... stays last.
  list->insertItem(1, sound);
  list->setCurrentIndex(1);
}

void TfrmSettings::LoadSettings() {
  TAppSettings& settings = *AppSettings;
  // The stored user name shows at once, before the account refresh ends.
  lblUserName->setText(Q(settings.GetString("UserName")));
  (settings.GetBool("UseProxy") ? rbManualProxy : rbNoProxy)->setChecked(true);
  edProxyServer->setText(Q(settings.GetString("ProxyHost")));
  edProxyPort->setText(Q(settings.GetString("ProxyPort")));
  // The sliders show the stored values that the transfers accept, within the sliders'
  // ranges; anything else, and nothing stored (a fresh install), shows the defaults, which
  // OK then writes.
  tbThreadsCount->setValue(static_cast<int>(
      std::clamp<int64_t>(settings.GetIntEx("ThreadsCount", 1, 256, DefaultThreads),
                          tbThreadsCount->minimum(), tbThreadsCount->maximum())));
  // ChunkSize is stored in bytes, so 5242880 / 1048576 gives 5. A stored half megabyte gives 0,
  // which is raised to the slider's minimum of 1. Any count above 20 is lowered to 20.
  tbChunkSize->setValue(static_cast<int>(std::clamp<int64_t>(
      settings.GetIntEx("ChunkSize", 1, MaxChunkSize, DefaultChunkMegabytes * MegaByte) / MegaByte,
      tbChunkSize->minimum(), tbChunkSize->maximum())));
  chkTurnOffSound->setChecked(settings.GetBool("NoSound"));
  edDownloadDir->setText(Q(settings.GetString("DownloadDir")));
  edContactsFile->setText(Q(settings.GetString(ContactsFileKey)));
  // Each list selects the sound stored under its own key.
  for (QComboBox* list : SoundLists) SelectSound(list, Q(settings.GetString(SoundListKey(*list))));
  chkUseCUDA->setChecked(settings.GetBool("UseCUDA"));
}

void TfrmSettings::SaveSettings() {
  try {
    TAppSettings& settings = *AppSettings;
    settings.SetBool("UseProxy", rbManualProxy->isChecked());
    settings.SetString("ProxyHost", edProxyServer->text().toStdString());
    settings.SetString("ProxyPort", edProxyPort->text().toStdString());
    settings.SetInt("ThreadsCount", tbThreadsCount->value());
    // Megabytes go back to bytes: a slider at 5 writes 5242880.
    settings.SetInt("ChunkSize", tbChunkSize->value() * MegaByte);
    settings.SetBool("NoSound", chkTurnOffSound->isChecked());
    for (QComboBox* list : SoundLists)
      settings.SetString(SoundListKey(*list), list->currentText().toStdString());
    settings.SetBool("UseCUDA", chkUseCUDA->isChecked());
    // "~/Downloads" as a shell reads it: the folder in the home folder, not one named "~".
    settings.SetString("DownloadDir", ExpandTilde(edDownloadDir->text().trimmed().toStdString()));
    settings.SetString(ContactsFileKey, edContactsFile->text().toStdString());
  } catch (...) {
    // The user sees why the settings were not stored; the window stays open with them.
    HandleApplicationException(std::current_exception());
    return;
  }
  accept();
}

void TfrmSettings::tmrAccountInfoTimer() {
  // The tick does nothing while the window is hidden or when there is no user-info service.
  if (!isVisible() || !UserInfoService) return;
  const QString notice = Q(AppSettings->PasswordStorageNotice());
  lblPasswordStorage->setText(notice);
  // The notice label shows only when the notice has text.
  lblPasswordStorage->setVisible(!notice.isEmpty());
  const TUserInfoService& info = *UserInfoService;
  // While the service is loading, the account labels keep what they showed.
  if (info.Loading()) {
    lblLoading->setText("Loading account information...");
    return;
  }
  // After a refresh, the loading label shows the service's last error text in place of the loading
  // notice.
  lblLoading->setText(Q(info.LastError()));
  // The user name and e-mail are read again from the settings at each tick.
  lblUserName->setText(Q(AppSettings->GetString("UserName")));
  lblEMail->setText(Q(AppSettings->GetString("EMail")));
  const TZVAccountInfo account = info.Account();
  lblSignupDate->setText(Q(account.SignupDateStr));
  lblCreditsCount->setText(QString::number(account.CreditsCount));
}

void TfrmSettings::BrowseSound(QComboBox* list) {
  // A chosen file is inserted right after (None) and selected, just as SelectSound does for stored
  // paths.
  if (dlgOpenSound->exec() == QDialog::Accepted && !dlgOpenSound->selectedFiles().isEmpty()) {
    list->insertItem(1, dlgOpenSound->selectedFiles().front());
    list->setCurrentIndex(1);
  } else {
    // When the chooser is cancelled, the list moves off Browse... to the entry above it (count −
    // 2), so it never stays on Browse...; in a fresh list that entry is the last sound name.
    list->setCurrentIndex(list->count() - 2);
  }
}

void TfrmSettings::PlaySound(int tag) {
  // Tags 1 to 3 index SoundLists from 0. The list's current text, which may be a full path, is
  // passed to PlaySoundByName.
  PlaySoundByName(SoundLists[tag - 1]->currentText().toStdString());
}

void TfrmSettings::ChooseDownloadDir() {
  // The chooser opens at the folder currently in the edit.
  QFileDialog dialog(this, "Directory to put received files", edDownloadDir->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // The edit changes only when a folder was chosen; OK stores the folder with a leading tilde
  // expanded.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edDownloadDir->setText(dialog.selectedFiles().front());
}

void TfrmSettings::ChooseContactsFile() {
  const QString current = edContactsFile->text();
  // The chooser starts in the folder of the current file, or in the home folder when the edit is
  // empty.
  const QString folder = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
  QFileDialog dialog(this, "Imported contacts", folder);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"vCard files (*.vcf *.vcard)", "All files (*)"});
  if (!current.isEmpty()) dialog.selectFile(current);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().front();
  try {
    // The file is checked now rather than at OK, so a refused file never reaches the edit. Only
    // EUserError is caught here, and any other exception leaves this method.
    CheckVCardFile(chosen.toStdString());
  } catch (const EUserError& e) {
    // A pipe, a device or a huge file would be refused each time the address book opens:
    // the user hears why now, and the edit keeps what it held.
    ShowMessageBox(e.Message(), MB_OK | MB_ICONWARNING);
    return;
  }
  edContactsFile->setText(chosen);
}

void TfrmSettings::ResetDefaults() {
  // Only the sliders move, and their labels follow through valueChanged; nothing is stored until
  // OK.
  tbThreadsCount->setValue(DefaultThreads);
  tbChunkSize->setValue(DefaultChunkMegabytes);
}

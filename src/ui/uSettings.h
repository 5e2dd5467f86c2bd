#pragma once
// The settings window, created once at start and shown modeless from the menu: the
// account (read only, with credits fetched in the background), the proxy, the download
// folder, the contacts file, the sounds, the transfer tuning and the GPU option; and the
// defaults that must exist before the program runs.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <array>

class TShape;
class TLinkLabel;

// Used on the window thread only.
class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  // Writes the settings that are still empty and have written defaults (the download
  // folder, created, and the three event sounds); the command line writes the same.
  static void SetDefaultSettings();

  // Builds the window hidden, on the "Account" page, with the GPU list filled once.
  explicit TfrmSettings(QWidget* parent = nullptr);

  // What every showing does: refill the sound lists, load every control from the
  // settings, and start an account refresh.
  void FormShow();
  // The controls from the settings, in the order of the save (user name, proxy, threads,
  // chunk size, sound switch, download folder, contacts file, sounds, GPU).
  void LoadSettings();
  // OK: writes the controls in a fixed order, then hides. A failed write goes to the
  // application-wide handler and leaves the window open; what was written stays.
  void SaveSettings();
  // Shows the page of that index and checks its tab.
  void SelectPage(int index);
  // The account page from the account information service; does nothing while hidden.
  void tmrAccountInfoTimer();
  // Cores and memory of the device at that index of the GPU list; only shown, never used.
  void ShowDeviceFigures(int index);
  // The sound lists' "Browse..." item: a chosen file becomes item 1; cancelling selects
  // the item above "Browse...".
  void BrowseSound(QComboBox* list);
  // Plays what the list of that tag (1 Startup, 2 Transfer started, 3 Transfer finished)
  // shows, even with sounds turned off.
  void PlaySound(int tag);
  // "Choose...": the folder browser, starting at the edit's folder.
  void ChooseDownloadDir();
  // The contacts file's "Choose...": a file dialog for vCard files.
  void ChooseContactsFile();
  // Puts the sliders back to 4 threads and 5 MB chunks (stored only on OK).
  void ResetDefaults();

  // The tabs in their band, in the order of their pages.
  std::array<TShape*, 5> Tabs{};
  TShape* shpAccount;
  TShape* shpTweeks;
  TShape* shpAdvanced;
  TShape* shpNVidia;
  TShape* shpAboutUs;
  QStackedWidget* pcPages;

  // Account
  QLabel* lblUserName;
  QLabel* lblEMail;
  QLabel* lblSignupDate;
  QLabel* lblCreditsCount;
  TLinkLabel* lblBuyCredits;
  QLabel* lblLoading;
  QLabel* lblPasswordStorage;  // says so when no keyring keeps the password
  QTimer* tmrAccountInfo;

  // Tweaks
  QRadioButton* rbNoProxy;
  QRadioButton* rbManualProxy;
  QLineEdit* edProxyServer;
  QLineEdit* edProxyPort;
  QLineEdit* edDownloadDir;
  QPushButton* btnChooseDownloadDir;
  QLineEdit* edContactsFile;
  QPushButton* btnChooseContactsFile;
  QCheckBox* chkTurnOffSound;
  QComboBox* cbSndStartup;
  QComboBox* cbSndTransferStarted;
  QComboBox* cbSndTransferFinished;
  std::array<QComboBox*, 3> SoundLists{};  // by tag - 1
  std::array<QPushButton*, 3> PlayButtons{};
  QFileDialog* dlgOpenSound;

  // Advanced
  QSlider* tbThreadsCount;
  QLabel* lblThreadsCount;
  QSlider* tbChunkSize;
  QLabel* lblChunkSize;
  QPushButton* btnResetDefaults;

  // GPU
  QCheckBox* chkUseCUDA;
  QComboBox* cbCudaDevices;
  QLabel* lblCoresCount;
  QLabel* lblMemAmount;
  TLinkLabel* lblDriversLink;
  TLinkLabel* lblMoreInfo;

  // About us
  TLinkLabel* lblMakerEMail;
  TLinkLabel* lblMakerPage;

  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* CreateTabBand();
  QWidget* CreateAccountPage();
  QWidget* CreateTweaksPage();
  QWidget* CreateAdvancedPage();
  QWidget* CreateGpuPage();
  QWidget* CreateAboutPage();
  void FillGpuDevices();
  void FillSoundLists();
  // Selects the stored sound, adding it as item 1 when the list lacks it.
  static void SelectSound(QComboBox* list, const QString& sound);
};

// The one settings window of the run; null before start-up created it and after exit.
extern TfrmSettings* frmSettings;

// The key of a sound list: its name without the prefix "cb" ("SndStartup").
[[nodiscard]] std::string SoundListKey(const QComboBox& list);

/*
 * Builds and tears down the program's global services. InitializeModules must run first: it makes
 * the chunk-processor registry that RegisterServices then fills, and it clears MutedModules before
 * RegisterServices adds to it. RegisterServices creates the logger, the web, HTTP and FTP clients,
 * the transfer manager and the settings. FinalizeModules stops transfers before releasing each
 * service in turn, with the logger released last.
 */
#include "engine/uStartup.h"

#include "chunks/uAES256Encryptor.h"
#include "chunks/uCUDA.h"
#include "chunks/uChunkProcessor.h"
#include "chunks/uLZipAES256Processor.h"
#include "chunks/uLZipCompressor.h"
#include "core/uAppSettings.h"
#include "core/uFileLogger.h"
#include "core/uFormsUserInteractions.h"
#include "core/uIniAppSettingsProvider.h"
#include "core/uKeyringAppSettingsProvider.h"
#include "core/uReg.h"
#include "core/uSecretStore.h"
#include "core/uThreadTimeCounter.h"
#include "transfer/uIndyFtpClient.h"
#include "transfer/uJSONInfoFileStorage.h"
#include "transfer/uZVTransferManager.h"
#include "webservice/uIndyHttpClient.h"
#include "webservice/uUserInfo.h"
#include "webservice/uWebService.h"
#include "webservice/uZVWebService.h"

void InitializeModules() {
  MutedModules.clear();
  ChunkProcessors = std::make_shared<TChunkProcessors>();
  CUDA = std::make_shared<TCUDA>();
  UserInfoService = std::make_shared<TUserInfoService>();
}

void RegisterServices(std::shared_ptr<ISecretStore> keyring) {
  MutedModules.push_back("TResImageProvider");
  LoggerService = std::make_shared<TFileLoggerService>(LogFileName());
  WebService = std::make_shared<TZVWebServie>();
  TransferManager = std::make_shared<TZVTransferManager>();
  HttpClient = std::make_shared<TIndyHttpClient>();
  FtpClient = std::make_shared<TIndyFtpClient>();
  auto settingsFile = std::make_shared<TIniAppSettingsProvider>(SettingsFileName(), "Zorvane");
  // With a keyring store, the INI settings are wrapped by the keyring provider, which is also
  // given ServiceBaseURL; without one, AppSettings reads the INI file directly.
  std::shared_ptr<TKeyringAppSettingsProvider> withKeyring;
  if (keyring)
    withKeyring = std::make_shared<TKeyringAppSettingsProvider>(settingsFile, std::move(keyring),
                                                                ServiceBaseURL);
  AppSettings = withKeyring ? std::make_shared<TAppSettings>(withKeyring)
                            : std::make_shared<TAppSettings>(settingsFile);
  InfoFileStorage = std::make_shared<TJSONInfoFileStorage>();
  TimeCounter = std::make_shared<TThreadTimeCounter>();
  UserInteractions = std::make_shared<TFormsUserInteractions>();
  // Registration needs the ChunkProcessors made by InitializeModules; the LZip processor is the
  // only one registered with true.
  ChunkProcessors->Reg(std::make_shared<TLZipChunkProcessor>(), true);
  ChunkProcessors->Reg(std::make_shared<TAES256Encryptor>(), false);
  ChunkProcessors->Reg(std::make_shared<TLZipAES256Processor>(), false);
  // Runs last, once AppSettings exists, and only when a keyring was given.
  if (withKeyring) withKeyring->MovePasswordToKeyring();
}

void FinalizeModules() {
  // No transfer thread may outlive the services it uses.
  if (TransferManager) TransferManager->Shutdown();
  UserInfoService.reset();
  AddressBook.reset();
  CUDA.reset();
  ImageProvider.reset();
  UserInteractions.reset();
  TimeCounter.reset();
  InfoFileStorage.reset();
  ChunkProcessors.reset();
  FtpClient.reset();
  TransferManager.reset();
  HttpClient.reset();
  WebService.reset();
  MutedModules.clear();
  LoggerService.reset();
}

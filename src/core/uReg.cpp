/*
 * Defines the storage of the service slots, and each slot stays empty until start-up or the
 * desktop fills it. Both file names are built in the application folder, which is asked of the
 * installed platform on each call, so the names follow a platform installed later.
 */
#include "core/uReg.h"

#include "core/uPlatform.h"

std::shared_ptr<ILoggerService> LoggerService;
std::shared_ptr<IWebService> WebService;
std::shared_ptr<ITransferManager> TransferManager;
std::shared_ptr<IImageProvider> ImageProvider;
std::shared_ptr<IHttpClient> HttpClient;
std::shared_ptr<IFtpClient> FtpClient;
std::shared_ptr<IAddressBook> AddressBook;
std::shared_ptr<TAppSettings> AppSettings;
std::shared_ptr<IInfoFileStorage> InfoFileStorage;
std::shared_ptr<ITimeCounter> TimeCounter;
std::shared_ptr<IUserInteractions> UserInteractions;
std::shared_ptr<TChunkProcessors> ChunkProcessors;
std::shared_ptr<TCUDA> CUDA;
std::shared_ptr<TUserInfoService> UserInfoService;

std::string SettingsFileName() {
  return Platform().GetAppFolder() + "Settings.ini";
}
std::string LogFileName() {
  return Platform().GetAppFolder() + "Zorvane.log";
}

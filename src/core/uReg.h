#pragma once
// The process-wide service slots, and the order in which the program fills and empties
// them. A service reaches another one only through its slot, at the moment of the call.

#include <memory>
#include <string>

class ILoggerService;
class IWebService;
class ITransferManager;
class IImageProvider;
class IHttpClient;
class IFtpClient;
class IAddressBook;
class TAppSettings;
class IInfoFileStorage;
class ITimeCounter;
class IUserInteractions;
class TChunkProcessors;
class TCUDA;
class TUserInfoService;
class ISecretStore;

extern std::shared_ptr<ILoggerService> LoggerService;
extern std::shared_ptr<IWebService> WebService;
extern std::shared_ptr<ITransferManager> TransferManager;
extern std::shared_ptr<IImageProvider> ImageProvider;
extern std::shared_ptr<IHttpClient> HttpClient;
extern std::shared_ptr<IFtpClient> FtpClient;
extern std::shared_ptr<IAddressBook> AddressBook;
extern std::shared_ptr<TAppSettings> AppSettings;
extern std::shared_ptr<IInfoFileStorage> InfoFileStorage;
extern std::shared_ptr<ITimeCounter> TimeCounter;
extern std::shared_ptr<IUserInteractions> UserInteractions;
extern std::shared_ptr<TChunkProcessors> ChunkProcessors;
extern std::shared_ptr<TCUDA> CUDA;
extern std::shared_ptr<TUserInfoService> UserInfoService;

// The objects that exist before any service: the muted-module list, the empty processor
// registry, the GPU wrapper and the account information service.
void InitializeModules();
// Creates one instance of each service, the logger first. Called once after
// InitializeModules, with the platform installed (it names the application folder). With
// a Keyring, the account password is kept there rather than in Settings.ini, and a
// password still found in the file moves into it now.
void RegisterServices(std::shared_ptr<ISecretStore> keyring = nullptr);
// Releases every slot in the reverse order, the logger last. The settings object stays.
void FinalizeModules();

// The settings file: the application folder and "Settings.ini".
[[nodiscard]] std::string SettingsFileName();
// The log file: the application folder and "Zorvane.log".
[[nodiscard]] std::string LogFileName();

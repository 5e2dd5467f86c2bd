#pragma once
// The process-wide service slots. A service reaches another one only through its slot, at
// the moment of the call. The slots are filled and emptied by the engine's start-up
// (engine/uStartup.h) and by the desktop, for the slots that need windows.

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

// The settings file: the application folder and "Settings.ini".
[[nodiscard]] std::string SettingsFileName();
// The log file: the application folder and "Zorvane.log".
[[nodiscard]] std::string LogFileName();

/*
 * Checks what engine startup leaves behind, using TTestApp. While one lives, the engine's service
 * slots are filled and the session log holds only its opening line; once it is destroyed, the
 * slots are empty. It also checks the order in which the chunk processors are registered and which
 * one is the default. Finally, it checks that a logger made under the image provider's module name
 * writes nowhere.
 */
#include "engine/uStartup.h"

#include <gtest/gtest.h>

#include "chunks/uChunkProcessor.h"
#include "core/uAppSettings.h"
#include "core/uLogger.h"
#include "core/uReg.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "support/TestApp.h"

namespace {

TEST(StartupTest, RegistrationFillsTheSlotsAndShutdownEmptiesThem) {
  {
    TTestApp app;
    // Every service that the engine has; the image provider and the address book belong
    // to the desktop.
    EXPECT_TRUE(LoggerService && WebService && TransferManager && HttpClient && FtpClient &&
                AppSettings && InfoFileStorage && TimeCounter && UserInteractions &&
                ChunkProcessors && CUDA && UserInfoService);
    EXPECT_EQ(LoggerService->GetContent(), "Session started");
    // Nothing touches the disk until the first setting is written.
    EXPECT_FALSE(FileExists(app.Path("Settings.ini")));
    // The first setting written is what creates Settings.ini in the application folder.
    AppSettings->SetString("UserName", "bob");
    EXPECT_TRUE(FileExists(app.Path("Settings.ini")));
  }
  EXPECT_FALSE(LoggerService || WebService || TransferManager || HttpClient || FtpClient ||
               InfoFileStorage || TimeCounter || UserInteractions || ChunkProcessors || CUDA ||
               UserInfoService);
}

TEST(StartupTest, TheProcessorsAreRegisteredWithLZipAsTheDefault) {
  TTestApp app;
  std::vector<std::string> names;
  for (const auto& p : ChunkProcessors->GetProcessors()) names.push_back(p->GetName());
  // Comparing whole vectors checks the registration order as well as the names.
  EXPECT_EQ(names, (std::vector<std::string>{"LZip (default)", "AES256", "LZip_AES256"}));
  ASSERT_TRUE(ChunkProcessors->GetDefaultProcessor());
  EXPECT_EQ(ChunkProcessors->GetDefaultProcessor()->GetName(), "LZip (default)");
}

TEST(StartupTest, TheImageProviderLogsNothing) {
  TTestApp app;
  CreateLogger("TResImageProvider")->Print("cached");
  EXPECT_EQ(LoggerService->GetContent(), "Session started");
  EXPECT_EQ(app.LogFileText(), "");
}

}  // namespace

#include "core/uReg.h"

#include <gtest/gtest.h>

#include "core/uAppSettings.h"
#include "core/uLogger.h"
#include "core/uThreadTimeCounter.h"
#include "core/uUtils.h"
#include "support/TestApp.h"

namespace {

TEST(RegTest, RegistrationFillsTheSlotsAndShutdownEmptiesThem) {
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
    AppSettings->SetString("UserName", "bob");
    EXPECT_TRUE(FileExists(app.Path("Settings.ini")));
  }
  EXPECT_FALSE(LoggerService || WebService || TransferManager || HttpClient || FtpClient ||
               InfoFileStorage || TimeCounter || UserInteractions || ChunkProcessors || CUDA ||
               UserInfoService);
}

}  // namespace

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
    ASSERT_TRUE(LoggerService);
    ASSERT_TRUE(AppSettings);
    ASSERT_TRUE(TimeCounter);
    EXPECT_EQ(LoggerService->GetContent(), "Session started");
    // Nothing touches the disk until the first setting is written.
    EXPECT_FALSE(FileExists(app.Path("Settings.ini")));
    AppSettings->SetString("UserName", "bob");
    EXPECT_TRUE(FileExists(app.Path("Settings.ini")));
  }
  EXPECT_FALSE(LoggerService);
  EXPECT_FALSE(TimeCounter);
}

}  // namespace

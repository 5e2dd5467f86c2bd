#include "webservice/uUserInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/uAppSettings.h"
#include "core/uReg.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {

TEST(UserInfoTest, RefreshesKeepTheLastGoodAccountAndTheLastError) {
  TReferenceService service;
  TTestApp app;
  TUserInfoService& info = *UserInfoService;
  EXPECT_FALSE(info.Ready());
  EXPECT_EQ(info.Account().CreditsCount, 0);
  EXPECT_EQ(info.LastError(), "");

  AppSettings->SetString("ServiceURL", service.HttpURL());
  AppSettings->SetString("UserName", "demo");
  AppSettings->SetString("Password", "demo");
  info.StartRefresh();
  for (int i = 0; i < 500 && !info.Ready(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(info.Ready());
  EXPECT_FALSE(info.Loading());
  EXPECT_EQ(info.Account().CreditsCount, 100);
  EXPECT_EQ(info.Account().SignupDateStr, "2010-11-30");

  AppSettings->SetString("Password", "wrong");
  info.SyncRefresh();
  EXPECT_FALSE(info.Ready());
  EXPECT_FALSE(info.Loading());
  EXPECT_EQ(info.LastError(), "Authentication error. Make sure your login/password are correct!");
  EXPECT_EQ(info.Account().CreditsCount, 100);

  AppSettings->SetString("ServiceURL", "http://127.0.0.1:" + std::to_string(FreePort()));
  info.SyncRefresh();
  EXPECT_NE(info.LastError(), "");
  EXPECT_FALSE(info.Ready());

  AppSettings->SetString("ServiceURL", service.HttpURL());
  AppSettings->SetString("Password", "demo");
  info.SyncRefresh();
  EXPECT_TRUE(info.Ready());
  EXPECT_EQ(info.LastError(), "");
}

}  // namespace

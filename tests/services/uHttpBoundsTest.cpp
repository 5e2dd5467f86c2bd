// The update centre's downloads and the help desk's requests wait no longer than the
// service's posts: a server that never accepts costs "HttpConnectTimeout", one that stops
// sending "HttpTimeout" seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uReg.h"
#include "services/uHttpGet.h"
#include "services/uZenDesk.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {
using namespace std::chrono_literals;

// The message of the EHttpError that Request raises, and how long it took.
std::pair<std::string, std::chrono::steady_clock::duration> Failure(
    const std::function<void()>& request) {
  const auto started = std::chrono::steady_clock::now();
  std::string message = "no error";
  try {
    request();
  } catch (const EHttpError& e) {
    message = e.Message();
  }
  return {message, std::chrono::steady_clock::now() - started};
}

TEST(HttpBoundsTest, DownloadsAndTheHelpDeskEndWithinTheTimeOuts) {
  TTestApp app;
  TReferenceService service;
  TUnacceptingPort gone;
  AppSettings->SetInt("HttpConnectTimeout", 1);
  AppSettings->SetInt("HttpTimeout", 1);
  const auto log = CreateLogger("THttpBoundsTest");

  // Half of the installer comes, then nothing, while the connection stays open.
  WriteFileText(service.DataPath("update/ZV_Start.exe"), std::string(100000, 'i'));
  service.ArmFault("GET", "ZV_Start.exe", 0, 1, "stall");
  const std::string installer = service.HttpURL() + "/update/ZV_Start.exe";
  size_t received = 0;
  THttpGetHandlers handlers;
  handlers.OnData = [&](const char*, size_t size) { received += size; };
  auto [message, took] = Failure([&] { HttpGet(installer, *log, handlers); });
  EXPECT_EQ(message, "The connection to " + installer + " stalled: nothing moved for 1 seconds");
  EXPECT_EQ(received, 50000u);
  EXPECT_LT(took, 4s);

  const std::string nowhere = "http://127.0.0.1:" + std::to_string(gone.Port()) + "/version.txt";
  std::tie(message, took) = Failure([&] { HttpGet(nowhere, *log, handlers); });
  EXPECT_EQ(message, "No connection to " + nowhere + " within 1 seconds");
  EXPECT_LT(took, 4s);

  const std::string helpDesk = "https://127.0.0.1:" + std::to_string(gone.Port());
  AppSettings->SetString("HelpDeskURL", helpDesk);
  std::tie(message, took) = Failure([] {
    TZenDesk desk;
    desk.CreateTicket("Stuck", "nothing", "zorvane", "", 2, 1);
  });
  EXPECT_EQ(message, "No connection to " + helpDesk + "/tickets.xml within 1 seconds");
  EXPECT_LT(took, 4s);
}

}  // namespace

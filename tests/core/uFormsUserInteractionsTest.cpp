#include "core/uFormsUserInteractions.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/TestApp.h"

namespace {

// Asks on another thread while this one plays the window thread.
std::pair<bool, std::string> Ask(TFormsUserInteractions& interactions) {
  auto answer = std::async(std::launch::async, [&] {
    std::string password = "unchanged";
    const bool provided = interactions.AskForPassword(password);
    return std::make_pair(provided, password);
  });
  while (answer.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    interactions.Idle();
  return answer.get();
}

TEST(UserInteractionsTest, PasswordRequestsReachTheWindowThread) {
  TTestApp app;
  TFormsUserInteractions interactions;
  app.Platform().QueuePassword("");  // Enter in the empty box
  EXPECT_EQ(Ask(interactions), std::make_pair(true, std::string()));
  app.Platform().QueuePassword(std::nullopt);  // Escape
  EXPECT_FALSE(Ask(interactions).first);
  app.Platform().QueuePassword("typed");
  EXPECT_EQ(Ask(interactions), std::make_pair(true, std::string("typed")));
  // One dialog per request, however often Idle runs.
  EXPECT_EQ(app.Platform().PasswordDialogs(), 3);
  interactions.Idle();
  EXPECT_EQ(app.Platform().PasswordDialogs(), 3);
}

}  // namespace

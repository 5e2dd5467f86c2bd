// The desktop program in a session with a keyring, as on a person's desktop
// (scripts/with-display.sh starts one): a password that an older version left in
// Settings.ini moves into the keyring at the start, where zorvane-cli finds it too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "DesktopSupport.h"
#include "support/Servers.h"
#include "support/TestApp.h"

namespace {
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(KeyringOnTheDesktop, APasswordLeftInSettingsIniMovesIntoTheKeyringAtTheStart) {
  TReferenceService service;
  TTempFolder home;
  std::filesystem::create_directories(home.Path("received"));
  const std::string settings = home.Path("Settings.ini");
  WriteFileText(settings, "[Zorvane]\nServiceURL=" + service.HttpURL() +
                              "\nUserName=demo\nPassword=demo\nEMail=demo@example.com\n"
                              "DownloadDir=" +
                              home.Path("received") + "\n");
  TProgram program({ZORVANE_DESKTOP_PROGRAM, "--home", home.Path()});
  ASSERT_TRUE(WaitFor([&] { return !VisibleWindows("zorvane").empty(); }, 20s))
      << "the program did not come up";
  EXPECT_THAT(ReadFileText(settings), Not(HasSubstr("Password")));
  EXPECT_THAT(ReadFileText(settings), HasSubstr("UserName=demo"));
  EXPECT_EQ(Shell("secret-tool lookup user demo server " + Quote("Zorvane " + service.HttpURL()) +
                  " type plaintext"),
            std::optional<std::string>("demo"));

  // The command line signs in with it, from the same keyring.
  EXPECT_THAT(Shell(Quote(ZORVANE_CLI) + " --home " + Quote(home.Path()) + " account 2>&1"),
              ::testing::Optional(HasSubstr("Credits: 100\n")));

  ::kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0));
  const std::string log = ReadFileText(home.Path("Zorvane.log"));
  EXPECT_THAT(log, HasSubstr("[TKeyringAppSettingsProvider]: The account password was moved "
                             "from Settings.ini into the keyring"));
  EXPECT_THAT(log, Not(HasSubstr("No keyring is available")));
}
}  // namespace

#pragma once
// A test of the desktop program as a person meets it: a home folder with an account on
// the reference service, the program's journal, the black hole and its menu.

#include <gtest/gtest.h>

#include <QRect>
#include <string>
#include <vector>

#include "DesktopSupport.h"
#include "support/Servers.h"
#include "support/TestApp.h"

class TDesktopProgramTest : public ::testing::Test {
 protected:
  // Writes Settings.ini with the demo account (without it when Account is false) and a
  // download folder "received" in the home folder.
  explicit TDesktopProgramTest(bool account = true, const std::string& more = {});

  // The program's command line for this home folder; Environment ("NAME=value") goes
  // before it.
  [[nodiscard]] std::vector<std::string> Program(
      const std::vector<std::string>& environment = {}) const;
  [[nodiscard]] bool JournalHas(const std::string& line) const;
  // The first journal line that starts with Prefix; empty when none does.
  [[nodiscard]] std::string JournalLine(const std::string& prefix) const;
  // The black hole: the program's visible window of the frame's size; null when it did
  // not appear within 20 seconds.
  QRect MainWindow();
  // The button strip beside it; null when it is not shown.
  QRect Strip();
  // True while a menu of the program is open.
  static bool MenuShown();
  // Opens the command menu with a right click on the black hole and picks an item with
  // the keyboard.
  void Menu(const QRect& main, const std::string& keys);
  // "Send file..." from the menu with File typed into the file dialog, and Enter in the
  // send dialog with one recipient; returns once the transfer started.
  void SendThroughMenu(const QRect& main, const std::string& file);
  // "Pickup file..." from the menu with FileID typed into its box.
  void PickUpThroughMenu(const QRect& main, const std::string& fileID);
  // The File ID of the last file sent: the name of the service's last notice.
  [[nodiscard]] std::string LastFileID() const;
  // Keeps the screen as it was when a step failed, for a person to look at.
  std::string Failed(const std::string& step);

  TReferenceService Service;
  TTempFolder Home;
  const std::string Shots = DESKTOP_SHOTS_DIR;
};

// Clicks Button (1 left, 2 middle, 3 right) at Point of the screen.
void ClickAt(QPoint point, int button = 1);

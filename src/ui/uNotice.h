#pragma once
// What the program tells the user in a notice when a transfer ends, and the ways a notice
// can reach the user.

#include <string>
#include <vector>

#include "transfer/uTransferManager.h"

// A button of a notice: Key names it to the program, Caption to the user.
struct TNoticeAction {
  std::string Key;
  std::string Caption;
  bool operator==(const TNoticeAction&) const = default;
};

// The keys of the notices' actions.
inline constexpr const char* CopyFileIDAction = "copy-file-id";
inline constexpr const char* OpenFileAction = "open";
inline constexpr const char* ShowInFolderAction = "show-in-folder";

struct TNotice {
  std::string Title;
  std::vector<std::string> Lines;  // the text, one entry per line
  bool Failure = false;            // an error rather than news
  // The buttons; the first is also what a click on the notice itself does.
  std::vector<TNoticeAction> Actions;
  bool operator==(const TNotice&) const = default;
};

// "Done!": the sent file's name and the File ID, with "Copy File ID".
[[nodiscard]] TNotice UploadDoneNotice(const std::string& fileName, const std::string& fileID);
// "File received": the file's name and its folder, with "Show in folder" and "Open".
[[nodiscard]] TNotice DownloadDoneNotice(const std::string& path);
// "Sending failed" or "Pickup failed" with the error's message.
[[nodiscard]] TNotice TransferFailedNotice(TTransferManagerState direction,
                                           const std::string& message);

// How a notice reaches the user, the first that exists: the desktop's notification
// service, the tray icon's balloon, a small window of the program's own.
enum class TNoticePath { DesktopService, TrayBalloon, Window };
[[nodiscard]] TNoticePath ChooseNoticePath(bool desktopService, bool trayBalloon);
[[nodiscard]] const char* NoticePathName(TNoticePath path);

// The text of a notice as one line of the journal: title and lines separated by tabs.
[[nodiscard]] std::string NoticeJournalLine(TNoticePath path, const TNotice& notice);

// The caption of the menu item that copies the File ID of the last sent file.
[[nodiscard]] std::string CopyFileIDCaption(const std::string& fileName);

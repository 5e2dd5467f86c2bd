/*
 * Builds the notices shown when a transfer ends and the journal line that records each one. These
 * are pure functions that return values and keep no state. Each TNotice is filled in declaration
 * order: title, lines, failure flag, then actions.
 */
#include "ui/uNotice.h"

#include "core/uFormat.h"
#include "core/uUtils.h"

namespace {
// Long names are cut in the middle of a menu item, so that its start and extension show.
// Most counts characters, the ellipsis included; a character is never split.
std::string Shortened(const std::string& name, size_t most) {
  // A character is counted at every byte that is not a UTF-8 continuation byte (10xxxxxx). For
  // example, with most 40 and a name of 50 characters, head is 20 and tail is 19, so the result is
  // 20 characters, the ellipsis and the last 19: 40 in all.
  std::vector<size_t> starts;  // where each UTF-8 character begins
  for (size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  // Names of at most Most characters come back unchanged.
  if (starts.size() <= most) return name;
  const size_t head = most / 2;
  const size_t tail = most - head - 1;
  return name.substr(0, starts[head]) + "\u2026" + name.substr(starts[starts.size() - tail]);
}
}  // namespace

TNotice UploadDoneNotice(const std::string& fileName, const std::string& fileID) {
  return {"Done!",
          {Format("File \"%s\" successfully uploaded.", fileName), "File ID: " + fileID},
          false,
          {{CopyFileIDAction, "Copy File ID"}}};
}

TNotice DownloadDoneNotice(const std::string& path) {
  return {"File received",
          {Format("\"%s\" is in %s", ExtractFileName(path), ExtractFileDir(path))},
          false,
          {{ShowInFolderAction, "Show in folder"}, {OpenFileAction, "Open"}}};
}

// Every direction other than tmsUploading, tmsIdle included, gets "Pickup failed".
TNotice TransferFailedNotice(TTransferManagerState direction, const std::string& message) {
  return {direction == tmsUploading ? "Sending failed" : "Pickup failed", {message}, true, {}};
}

TNoticePath ChooseNoticePath(bool desktopService, bool trayBalloon) {
  if (desktopService) return TNoticePath::DesktopService;
  if (trayBalloon) return TNoticePath::TrayBalloon;
  return TNoticePath::Window;
}

const char* NoticePathName(TNoticePath path) {
  switch (path) {
    case TNoticePath::DesktopService:
      return "desktop";
    case TNoticePath::TrayBalloon:
      return "balloon";
    case TNoticePath::Window:
      return "window";
  }
  return "";
}

std::string NoticeJournalLine(TNoticePath path, const TNotice& notice) {
  // The fields are "notice", the path's name, the title, then each line, all joined by tabs, as in
  // "notice\tballoon\tDone!\t…".
  std::string line = std::string("notice\t") + NoticePathName(path) + "\t" + notice.Title;
  for (const std::string& text : notice.Lines) line += "\t" + text;
  return line;
}

std::string CopyFileIDCaption(const std::string& fileName) {
  // The name is limited to 40 characters so the tray menu item stays short while its start and
  // extension remain visible.
  return Format("Copy File ID of \"%s\"", Shortened(fileName, 40));
}

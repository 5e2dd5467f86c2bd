// The program's own notice window, which a desktop with neither a notification service
// nor a tray shows: a sent file, a received one and a failed pickup.
#include <utility>
#include <vector>

#include "ScreenshotSupport.h"
#include "ui/uNotice.h"
#include "ui/uNoticeWindow.h"

namespace {

TEST(NoticeShots, NoticeWindows) {
  const std::vector<std::pair<TNotice, std::string>> notices = {
      {UploadDoneNotice("Holiday film.bin", "A24W2BBY"), "notice-window-sent"},
      {DownloadDoneNotice("/home/ann/Documents/Zorvane/Holiday film.bin"),
       "notice-window-received"},
      {TransferFailedNotice(tmsDwnoading,
                            "This file ID is invalid or file was deleted. Make "
                            "sure you copy-pasted correct value."),
       "notice-window-failed"},
  };
  for (const auto& [notice, name] : notices) {
    auto* window = new TfrmNotice(notice, {});
    window->ShowInCorner();
    SaveScreenshot(*window, name);
    window->close();  // deletes it
  }
}

}  // namespace

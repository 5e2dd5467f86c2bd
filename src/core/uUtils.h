#pragma once
// Routines shared across the program: files with retry and overwrite prompts, sizes as
// text, pre-filling, shell, message boxes and sounds, geometry and pixels, versions,
// and the integer conversions of the settings and the web service.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/uStreams.h"

// File open modes of OpenFileWithRetry; both open the file exclusively.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmCreate = 0xFF00;

// Optional blanks, an optional sign, then decimal digits or hexadecimal ones after "$"
// or "0x"; the whole text must be used and the value must fit in 64 bits.
[[nodiscard]] bool TryStrToInt64(std::string_view text, int64_t& value);
// As TryStrToInt64, raising EConvertError "'<text>' is not a valid integer value".
[[nodiscard]] int64_t StrToInt64(std::string_view text);
[[nodiscard]] int32_t StrToInt(std::string_view text);

// Opens FileName in Mode. While that fails, logs the error and asks the user whether to
// try again; No raises EAbort. "Used by another program" means on Linux that another
// open file holds an exclusive flock on it: every open here takes one (non-blocking), so
// Zorvane never reads a file that it is writing elsewhere, and other programs that lock
// the same way are respected.
[[nodiscard]] std::unique_ptr<TFileStream> OpenFileWithRetry(const std::string& fileName,
                                                             uint16_t mode);
// The question of OpenFileWithRetry around any work on FileName: Attempt runs until it
// succeeds; after each failure the error is logged and the user asked whether to try
// again. No raises EAbort.
void RunWithRetry(const std::string& fileName, const std::function<void()>& attempt);
// Creates FileName empty; when it exists, asks whether to overwrite it, and on No picks
// a numbered free name, which the caller sees in FileName.
[[nodiscard]] std::unique_ptr<TFileStream> CreateFileAskOverwrite(std::string& fileName);
// The question of CreateFileAskOverwrite without creating anything: when FileName
// exists and the user does not want it overwritten, FileName becomes a numbered free name.
void AskOverwrite(std::string& fileName);
// Asks the user whether the existing file FileName may be overwritten; true for yes.
[[nodiscard]] bool ConfirmOverwrite(const std::string& fileName);
// FileName when no entry of that name exists, else "name (1).ext", "name (2).ext", ...: the
// first that is free. A name at the folder's limit gives up the end of its stem, never
// half a character, so that the number fits.
[[nodiscard]] std::string MakeUniqueFileName(const std::string& fileName);
// The longest file name, in bytes, that Folder takes (255 on most file systems).
[[nodiscard]] size_t MaxFileNameLength(const std::string& folder);
// Raises EUserError unless FileName is a regular file with real contents: a pipe, a
// device or a file of the kernel's pseudo file systems (/proc, /sys) cannot be sent.
void RefuseWhatIsNotAFile(const std::string& fileName);
// The size of FileName, -1 when it does not exist.
[[nodiscard]] int64_t FileSizeOf(const std::string& fileName);
// "1.5 KB", "1024 MB", "500 bytes": at most two decimals, the locale's separator.
[[nodiscard]] std::string FormatSize(int64_t size);
// Writes Size bytes of value FF at the stream's position, in 4 MiB blocks.
void PrefillStream(TStream& stream, int64_t size);

void ShellOpen(const std::string& fileName, const std::string& parameters);
int ShowMessageBox(const std::string& text, unsigned style);
// Plays a sound file of that name, else the built-in sound of that name, else nothing.
void PlaySoundByName(const std::string& name);
// Plays the sound set for the event ("Startup", "TransferStarted", "TransferFinished")
// unless sounds are turned off.
void PlayEventSound(const std::string& eventName);

// name = "value", ... for log lines; the value of "password" is hidden.
[[nodiscard]] std::string FormatNameValueList(const std::vector<std::string>& list);

struct TPoint {
  int32_t X = 0, Y = 0;
};
struct TCircle {
  int32_t X = 0, Y = 0, R = 0;
};
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// A proposed window position: left, top, width, height.
struct TWindowPos {
  int32_t x = 0, y = 0, cx = 0, cy = 0;
};

// Strictly inside: a point on the rim is outside.
[[nodiscard]] bool PointInCircle(TPoint point, TCircle circle);
// Snaps a window that comes within Margin pixels of an edge of the work area to it.
void SnapToWorkArea(TWindowPos& position, const TRect& workArea, int32_t margin);
// Premultiplies blue, green and red of 0xAARRGGBB pixels by their alpha.
void PremultiplyAlpha(uint32_t* pixels, size_t count);

[[nodiscard]] std::string GetDocumentsFolder();
// "major.minor.release.build" from a program file's version information; empty for a file
// without it.
[[nodiscard]] std::string GetFileVersionText(const std::string& fileName);

[[nodiscard]] bool FileExists(const std::string& fileName);
// The last component of a path, after the last "/" or "\".
[[nodiscard]] std::string ExtractFileName(std::string_view path);
// The folder of a path up to and with its last "/"; empty for a bare name.
[[nodiscard]] std::string ExtractFilePath(std::string_view path);
// The folder of a path as a message names it: without the last "/" ("/" for a file at the
// root), "." for a bare name.
[[nodiscard]] std::string ExtractFileDir(std::string_view path);
[[nodiscard]] std::string IncludeTrailingPathDelimiter(std::string path);
// A folder as a person types it: a leading "~" stands for the home folder, and "~name" for
// the home folder of the user name; anything else is returned as it is.
[[nodiscard]] std::string ExpandTilde(std::string_view path);
// Creates Folder and the folders above it that are missing. Raises EInOutError naming the
// folder that could not be made and why, or the file that stands where a folder must be.
void ForceDirectories(const std::string& folder);
// Equal without regard to the case of ASCII letters, as names of settings, sections and
// answer fields compare.
[[nodiscard]] bool SameText(std::string_view a, std::string_view b);
// Text without the blanks, tabs and line breaks around it.
[[nodiscard]] std::string Trim(std::string_view text);
// Text lines split at CR LF, LF or CR; a final line break makes no empty line.
[[nodiscard]] std::vector<std::string> SplitLines(std::string_view text);

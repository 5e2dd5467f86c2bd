/*
 * Helper routines for the rest of the program, built on POSIX calls: integer parsing, file opening
 * under an exclusive flock with a yes/no retry prompt, overwrite questions and numbered free
 * names, size text, path and text helpers, window and pixel arithmetic, and reading a version
 * string stored in an ELF program file. File opens go from OpenFileWithRetry through RunWithRetry
 * to OpenExclusive, and when an attempt fails, FileIsLocked decides whether the prompt blames
 * another program. Message boxes, sounds, shell opening and the documents folder go through
 * Platform(). The decimal separator and the alpha table are computed once on first use and then
 * shared.
 */
#include "core/uUtils.h"

#include <elf.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>

#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUnicode.h"

#ifndef ZORVANE_VERSION
// Without a version given at build time the section holds an empty string, and GetFileVersionText
// then returns an empty string.
#define ZORVANE_VERSION ""
#endif

// The program file's version information: a section that is kept in the file and never
// loaded, holding "major.minor.release.build". A package can give its copies another
// version with objcopy --update-section, as a version resource is edited on other systems.
asm(".pushsection .zorvane.version,\"\",@progbits\n"
    ".ascii \"" ZORVANE_VERSION
    "\"\n"
    ".popsection\n");
// Every program names this symbol at link time (see src/CMakeLists.txt), so that each one
// carries its version, whatever else of this file it uses.
extern "C" const char ZorvaneVersionAnchor = 0;

namespace {
// The value of one hexadecimal digit in either case, -1 for any other character; TryStrToInt64
// also uses it for decimal digits and rejects values of 10 or more there.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Opens exclusively: the descriptor carries a non-blocking exclusive flock.
std::unique_ptr<TFileStream> OpenExclusive(const std::string& fileName, uint16_t mode) {
  const bool create = mode == fmCreate;
  // No O_TRUNC here: emptying waits until the lock is held, so a failed attempt on a file that
  // another program locks leaves its contents alone.
  const int fd = create ? ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                        : ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string what = create ? "Cannot create file \"%s\". %s" : "Cannot open file \"%s\". %s";
  // Always throws, EFCreateError for create and EFOpenError otherwise, with the system's text for
  // the error; the return type only lets the callers below write return fail(...).
  auto fail = [&](int error) -> std::unique_ptr<TFileStream> {
    const std::string message = Format(what, fileName, SysErrorMessage(error));
    if (create) throw EFCreateError(message);
    throw EFOpenError(message);
  };
  if (fd < 0) return fail(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close can change it; a lock held elsewhere is then reported as EBUSY
    // rather than as the would-block code.
    const int error = errno;
    ::close(fd);
    return fail(error == EWOULDBLOCK ? EBUSY : error);
  }
  auto stream = std::make_unique<TFileStream>(fd, fileName);
  struct stat st {};
  // A directory given for reading opens and locks without error, so it is refused only here, after
  // the stream has been made.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (create) stream->SetSize(0);  // truncate only once the lock is ours
  return stream;
}

// Another open file holds the lock that every open here takes.
bool FileIsLocked(const std::string& fileName) {
  // O_NONBLOCK keeps the open from waiting, for instance on a FIFO with no writer. A file that
  // cannot be opened counts as not locked, and a trial lock that succeeds is released again by
  // close.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

char LocaleDecimalSeparator() {
  // Read once from the environment's locale; std::locale("") throws when the environment names a
  // locale that the library cannot make.
  static const char separator = [] {
    try {
      return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    } catch (const std::exception&) {
      return '.';  // no usable locale in the environment: the C locale's separator
    }
  }();
  return separator;
}

using TAlphaTable = std::array<std::array<uint8_t, 256>, 256>;
const TAlphaTable& AlphaTable() {
  // 256 by 256 products a*c/255, rounded down, built once on first use: row 128, column 255 holds
  // 128.
  static const TAlphaTable table = [] {
    TAlphaTable t{};
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 256; ++c) t[a][c] = static_cast<uint8_t>(a * c / 255);
    return t;
  }();
  return table;
}
// The contents of the version section of an ELF file; empty when the file is none or
// has no such section.
std::string ReadVersionSection(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  Elf64_Ehdr header{};
  // Only a 64-bit ELF file whose section-header size and name-table index are consistent is read;
  // anything else gives an empty result.
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    return {};
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  file.seekg(static_cast<std::streamoff>(header.e_shoff));
  if (!file.read(reinterpret_cast<char*>(sections.data()),
                 static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr))))
    return {};
  // A section's bytes, or empty when it has none in the file (SHT_NOBITS), is larger than Limit or
  // cannot be read: 1 MiB is allowed for the name table, 64 bytes for the version.
  auto contents = [&](const Elf64_Shdr& section, size_t limit) -> std::string {
    if (section.sh_type == SHT_NOBITS || section.sh_size > limit) return {};
    std::string bytes(section.sh_size, '\0');
    file.seekg(static_cast<std::streamoff>(section.sh_offset));
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return {};
    return bytes;
  };
  const std::string names = contents(sections[header.e_shstrndx], 1 << 20);
  for (const Elf64_Shdr& section : sections) {
    // An out-of-range name offset is skipped; inside the table, strcmp stops at the latest at the
    // terminator that c_str() adds after the last name.
    if (section.sh_name >= names.size()) continue;
    if (std::strcmp(names.c_str() + section.sh_name, ".zorvane.version") == 0)
      return contents(section, 64);
  }
  return {};
}
}  // namespace

bool TryStrToInt64(std::string_view text, int64_t& value) {
  // Only leading spaces are skipped; a trailing space or any other character after the digits
  // makes the text invalid.
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  bool negative = false;
  // Example "-$FF": the sign sets Negative, "$" switches to base 16, and the value is -255. A text
  // of only a sign or a prefix reaches the check below with nothing left and fails.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  // The magnitude may reach 2^63 for a negative value.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return false;
    // Keeps Magnitude*Base+Digit within Limit without overflowing: for "-9223372036854775808" the
    // last step reaches exactly 2^63, which is allowed only because the sign is minus.
    if (magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // Unsigned negation wraps, so a magnitude of 2^63 becomes INT64_MIN.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value))
    throw EConvertError(Format("'%s' is not a valid integer value", std::string(text)));
  return value;
}

// Parsed as 64 bits first, so that an out-of-range value such as 3000000000 gives the same error
// rather than wrapping.
int32_t StrToInt(std::string_view text) {
  const int64_t value = StrToInt64(text);
  if (value < INT32_MIN || value > INT32_MAX)
    throw EConvertError(Format("'%s' is not a valid integer value", std::string(text)));
  return static_cast<int32_t>(value);
}

std::unique_ptr<TFileStream> OpenFileWithRetry(const std::string& fileName, uint16_t mode) {
  std::unique_ptr<TFileStream> stream;
  // Stream is set only by an attempt that returns; a cancel leaves with EAbort and no stream.
  RunWithRetry(fileName, [&] { stream = OpenExclusive(fileName, mode); });
  return stream;
}

// Loops until Attempt returns; only exceptions derived from Exception are retried, and any other
// kind propagates at once.
void RunWithRetry(const std::string& fileName, const std::function<void()>& attempt) {
  const auto log = CreateLogger("uUtils");
  for (;;) {
    try {
      attempt();
      return;
    } catch (const EAbort&) {
      throw;  // a cancel is no failure to try again
    } catch (const Exception& e) {
      log->Print("File: %s, error: (%s) %s", fileName, e.ClassName(), e.Message());
      // Only a file that another program holds is "used"; any other failure says its reason.
      const std::string question =
          FileIsLocked(fileName)
              ? Format(
                    "It seems like file \"%s\" is used by another program. Would you like "
                    "to try again?",
                    fileName)
              : e.Message() + " Would you like to try again?";
      // No turns the failure into a cancel; Yes runs Attempt again from the start.
      if (ShowMessageBox(question, MB_ICONWARNING | MB_YESNO) == IDNO) throw EAbort();
    }
  }
}

std::unique_ptr<TFileStream> CreateFileAskOverwrite(std::string& fileName) {
  // Answering Yes keeps the name; the existing file is emptied by the fmCreate open only after its
  // lock is held.
  AskOverwrite(fileName);
  return OpenFileWithRetry(fileName, fmCreate);
}

void AskOverwrite(std::string& fileName) {
  if (FileExists(fileName) && !ConfirmOverwrite(fileName)) fileName = MakeUniqueFileName(fileName);
}

bool ConfirmOverwrite(const std::string& fileName) {
  const std::string question =
      Format("File \"%s\" already exists. Do you want to overwrite it?", fileName);
  return ShowMessageBox(question, MB_ICONWARNING | MB_YESNO) != IDNO;
}

// Example: when "/tmp/a.txt" exists, "/tmp/a (1).txt" is tried, then "/tmp/a (2).txt", until lstat
// finds nothing. The folder is split off first, so a dot in a folder name is no extension;
// ".bashrc" has an empty stem and becomes " (1).bashrc".
std::string MakeUniqueFileName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
  const std::string name = fileName.substr(folder.size());
  const size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  const size_t longest = MaxFileNameLength(folder);
  // Any entry takes a name: a link that leads nowhere, a folder.
  const auto taken = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  };
  std::string candidate = fileName;
  for (int n = 1; taken(candidate); ++n) {
    const std::string number = " (" + std::to_string(n) + ")";
    // A name at the file system's limit gives up the end of its stem for the number; an
    // extension too long to leave room for a stem counts as part of the stem.
    const bool keepExtension = number.size() + extension.size() < longest;
    const std::string& head = keepExtension ? stem : name;
    const std::string& tail = keepExtension ? extension : std::string();
    candidate =
        folder + std::string(Utf8Head(head, longest - number.size() - tail.size())) + number + tail;
  }
  return candidate;
}

size_t MaxFileNameLength(const std::string& folder) {
  // pathconf gives -1 when the limit cannot be found or there is none; NAME_MAX is used then.
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

void RefuseWhatIsNotAFile(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return;  // the open that follows says why
  struct statfs fs {};
  // Files of /proc and /sys are regular by their mode yet are refused too; stat and statfs follow
  // symbolic links, so a link is judged by its target.
  const bool pseudo = ::statfs(fileName.c_str(), &fs) == 0 &&
                      (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
  if (!S_ISREG(st.st_mode) || pseudo)
    throw EUserError(Format("\"%s\" is not a regular file and cannot be sent", fileName));
}

int64_t FileSizeOf(const std::string& fileName) {
  // A directory counts as not existing here. The size is read through an exclusive open, so a file
  // that another program locks brings up the retry question.
  if (!FileExists(fileName)) return -1;
  return OpenFileWithRetry(fileName, fmOpenRead)->GetSize();
}

std::string FormatSize(int64_t size) {
  struct TUnit {
    int64_t Bytes;
    const char* Name;
  };
  static constexpr TUnit units[] = {
      {1073741824, "GB"}, {1048576, "MB"}, {1024, "KB"}, {1, "bytes"}};
  // A unit is chosen only when Size is larger than it, so 1024 stays "1024 bytes" and 1048576
  // becomes "1024 KB"; 1536 gives "1.50", then "1.5 KB".
  const TUnit* unit = &units[3];
  for (const TUnit& u : units) {
    if (size > u.Bytes) {
      unit = &u;
      break;
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(size) / unit->Bytes);
  std::string number = text;
  // "#.##": no trailing zeros, no lone point, no leading zero.
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  const size_t digits = number.find_first_not_of('-');
  if (number.compare(digits, std::string::npos, "0") == 0 || number.compare(digits, 2, "0.") == 0)
    number.erase(digits, 1);
  const size_t point = number.find('.');
  if (point != std::string::npos) number[point] = LocaleDecimalSeparator();
  return number + " " + unit->Name;
}

void PrefillStream(TStream& stream, int64_t size) {
  // Example: 10 MiB (10485760) is written as two full blocks and then 2097152 bytes; a size that
  // is a whole number of blocks ends with a write of zero bytes.
  constexpr int64_t kBlock = 4194304;
  const std::vector<uint8_t> block(kBlock, 0xFF);
  for (int64_t i = 0; i < size / kBlock; ++i) stream.Write(block.data(), kBlock);
  stream.Write(block.data(), size % kBlock);
}

void ShellOpen(const std::string& fileName, const std::string& parameters) {
  Platform().ShellOpen(fileName, parameters);
}

int ShowMessageBox(const std::string& text, unsigned style) {
  return Platform().ShowMessageBox(text, style);
}

void PlaySoundByName(const std::string& name) {
  if (name.empty()) return;
  struct stat st {};
  // Only an existing regular file is played as a file; any other name, a folder included, is tried
  // as a built-in sound.
  if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    Platform().PlaySoundFile(name);
    return;
  }
  (void)Platform().PlaySoundResource(name);  // no such sound: nothing plays
}

void PlayEventSound(const std::string& eventName) {
  if (AppSettings->GetBool("NoSound")) return;
  // The setting is named "Snd" plus the event, for example "SndStartup"; an empty setting plays
  // nothing.
  PlaySoundByName(AppSettings->GetString("Snd" + eventName));
}

// Example: {"user=bob", "password=x"} gives user = "bob", password = "[FILTERED]". A line without
// "=" is all name with an empty value, the name must equal "password" exactly to be hidden, and an
// empty list gives "(empty)".
std::string FormatNameValueList(const std::vector<std::string>& list) {
  std::string result;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& line = list[i];
    const size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    result += Format("%s = \"%s\"%s", name, name == "password" ? "[FILTERED]" : value,
                     i + 1 < list.size() ? ", " : "");
  }
  return result.empty() ? "(empty)" : result;
}

bool PointInCircle(TPoint point, TCircle circle) {
  // 32-bit arithmetic that wraps, as the window's hit test always did.
  const auto dx = static_cast<uint32_t>(circle.X) - static_cast<uint32_t>(point.X);
  const auto dy = static_cast<uint32_t>(circle.Y) - static_cast<uint32_t>(point.Y);
  const auto r = static_cast<uint32_t>(circle.R);
  return static_cast<int32_t>(dx * dx + dy * dy) < static_cast<int32_t>(r * r);
}

void SnapToWorkArea(TWindowPos& position, const TRect& workArea, int32_t margin) {
  bool snapped = false;
  int32_t& x = position.x;
  int32_t& y = position.y;
  const int32_t w = position.cx, h = position.cy;
  // Example: a work area from 0 to 1920 with margin 10: x = 5 becomes 0, and a window 300 wide at
  // x = 1615 reaches 1915 and moves to 1620.
  if (x <= workArea.Left + margin) x = workArea.Left, snapped = true;
  if (x + w >= workArea.Right - margin) x = workArea.Right - w, snapped = true;
  if (y <= workArea.Top + margin) y = workArea.Top, snapped = true;
  if (y + h >= workArea.Bottom - margin) y = workArea.Bottom - h, snapped = true;
  if (!snapped) return;
  // The second pass runs only after a snap and pulls edges back inside; when the window is wider
  // or taller than the area, the right or bottom edge is applied last and wins: a window 2000 wide
  // in 0 to 1920 ends at x = -80.
  if (x < workArea.Left) x = workArea.Left;
  if (x + w > workArea.Right) x = workArea.Right - w;
  if (y < workArea.Top) y = workArea.Top;
  if (y + h > workArea.Bottom) y = workArea.Bottom - h;
}

void PremultiplyAlpha(uint32_t* pixels, size_t count) {
  const TAlphaTable& table = AlphaTable();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    // The alpha selects the table row and each colour byte the column, and alpha itself is kept.
    // Example 0x80FF0000: red becomes 255*128/255 = 128, giving 0x80800000.
    const auto& row = table[p >> 24];
    pixels[i] = (p & 0xFF000000u) | uint32_t(row[(p >> 16) & 0xFF]) << 16 |
                uint32_t(row[(p >> 8) & 0xFF]) << 8 | row[p & 0xFF];
  }
}

std::string GetDocumentsFolder() {
  return Platform().GetDocumentsFolder();
}

std::string GetFileVersionText(const std::string& fileName) {
  const std::string text = ReadVersionSection(fileName);
  // Four numbers of 0 to 65535 joined by ".", or nothing.
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = text.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(text.substr(start, dot - start));
  parts.push_back(text.substr(start));
  if (parts.size() != 4) return {};
  std::string result;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 5 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoul(part) > 65535)
      return {};
    result += (result.empty() ? "" : ".") + std::to_string(std::stoul(part));
  }
  return result;
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  // stat follows links, so a link to a file counts and a link that leads nowhere does not.
  return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path) {
  // With no "/", find_last_of returns npos, and npos + 1 wraps to 0, giving an empty result.
  return std::string(path.substr(0, path.find_last_of('/') + 1));
}

std::string ExtractFileDir(std::string_view path) {
  const std::string folder = ExtractFilePath(path);
  if (folder.empty()) return ".";
  // Examples: "a/b/c" gives "a/b", "/c" gives "/" and "c" gives ".".
  return folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
}

std::string IncludeTrailingPathDelimiter(std::string path) {
  // An empty path becomes "/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string ExpandTilde(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  const size_t slash = path.find('/');
  // For "~bob/x" User is "bob" and Rest is "/x"; for "~" both are empty.
  const std::string user(path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1));
  const std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash);
  std::string home;
  const char* variable = std::getenv("HOME");
  if (user.empty() && variable != nullptr && *variable != 0) {
    home = variable;
  } else {
    // The user database's home folder: for "~name", and for "~" where HOME is not set.
    passwd entry{};
    passwd* found = nullptr;
    // On any lookup failure, a buffer too small for the entry included, getpwuid_r and getpwnam_r
    // leave Found null, and the path comes back unchanged.
    std::vector<char> buffer(16384);
    if (user.empty())
      ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    else
      ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr || found->pw_dir == nullptr) return std::string(path);  // no such user
    home = found->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home == "/" && !rest.empty()) home.clear();  // no "//" for a user whose home is the root
  return home + std::string(rest);
}

void ForceDirectories(const std::string& folder) {
  // Each folder from the top down: the first that is missing and every one below it are
  // made, and the one that fails is the one the message names.
  for (size_t end = 0; end != std::string::npos;) {
    // Searching from End+1 skips a leading "/": the prefixes of "/a/b" are "/a", then "/a/b", and
    // the loop stops after the prefix that runs to the end of Folder.
    end = folder.find('/', end + 1);
    const std::string path = folder.substr(0, end);
    if (path.empty() || path.back() == '/') continue;  // a doubled separator
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) throw EInOutError(Format("\"%s\" is a file, not a folder", path));
      continue;
    }
    // Another program may make it at the same moment: that is as good.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
      throw EInOutError(
          Format("Cannot create the folder \"%s\": %s", path, SysErrorMessage(errno)));
  }
}

std::string Trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

bool SameText(std::string_view a, std::string_view b) {
  // Only A to Z are folded; the bytes of other letters, UTF-8 ones included, must match exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // CR LF is taken as one break, and a lone CR or LF as one each: "a\r\nb\n" gives "a", "b";
    // "a\n\nb" gives "a", "", "b"; empty text gives no lines.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

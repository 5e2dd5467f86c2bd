#include "services/uSysInfo.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

#include <algorithm>
#include <csetjmp>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

extern "C" {
#include <pci/pci.h>
}

#include "chunks/uCUDA.h"
#include "core/uAppSettings.h"
#include "core/uFormat.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUtils.h"

#if __has_include("uBuildId.h")
#include "uBuildId.h"
#else
#define ZORVANE_BUILD_ID "0000000000000000000000000000000000000000"
#endif

namespace {
std::string ReadText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A value of an os-release line: quotes removed, backslash escapes of a double-quoted
// value resolved.
std::string OSReleaseValue(std::string_view raw) {
  const std::string value = Trim(raw);
  if (value.size() < 2) return value;
  const char quote = value.front();
  if ((quote != '"' && quote != '\'') || value.back() != quote) return value;
  std::string out;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// "\040" and the like of mountinfo fields.
std::string UnescapeOctal(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out +=
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The sysfs folder of a block device, empty when the kernel knows no such block device.
std::string BlockDeviceFolder(unsigned major, unsigned minor) {
  const std::string link = Format("/sys/dev/block/%d:%d", major, minor);
  char* real = ::realpath(link.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string folder = real;
  std::free(real);
  return folder;
}

// A disk that stays in the machine: not removable (a partition asks its disk), not a
// loop device, not a disk in memory.
bool IsFixedDisk(const std::string& folder) {
  const std::string name = folder.substr(folder.find_last_of('/') + 1);
  if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0)
    return false;
  struct stat st {};
  if (::stat((folder + "/loop").c_str(), &st) == 0) return false;
  std::string removable = Trim(ReadText(folder + "/removable"));
  if (removable.empty()) removable = Trim(ReadText(folder + "/../removable"));
  return removable != "1";
}

// The block device a mount lives on: the device node it was mounted from when that is
// one (filesystems such as btrfs report a device number of their own), else the number
// the kernel gives.
std::pair<unsigned, unsigned> DeviceOf(const TMount& mount) {
  struct stat st {};
  if (mount.Source.rfind("/dev/", 0) == 0 && ::stat(mount.Source.c_str(), &st) == 0 &&
      S_ISBLK(st.st_mode))
    return {major(st.st_rdev), minor(st.st_rdev)};
  return {mount.Major, mount.Minor};
}

// libpci reports a fatal error by a call that must not return: it returns here instead.
thread_local std::jmp_buf* PciEscape = nullptr;

[[noreturn]] void PciError(char*, ...) {
  std::longjmp(*PciEscape, 1);
}
void PciQuiet(char*, ...) {}

// Fills Names with the display controllers' names, in bus order. Only plain data lives in
// this frame, so that an error's jump back skips no destructor.
void CollectDisplayControllers(std::vector<std::string>* names) {
  pci_access* access = pci_alloc();
  if (access == nullptr) return;
  access->error = PciError;
  access->warning = PciQuiet;
  access->debug = PciQuiet;
  std::jmp_buf escape;
  PciEscape = &escape;
  if (setjmp(escape) == 0) {
    pci_init(access);
    pci_scan_bus(access);
    for (pci_dev* device = access->devices; device != nullptr; device = device->next) {
      pci_fill_info(device, PCI_FILL_IDENT | PCI_FILL_CLASS);
      if ((device->device_class >> 8) != 0x03) continue;
      char name[256];
      const char* found =
          pci_lookup_name(access, name, sizeof name, PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE,
                          device->vendor_id, device->device_id);
      if (found != nullptr) names->push_back(found);
    }
    pci_cleanup(access);
  }
  // After an error the library's state is unknown: its memory is left alone.
  PciEscape = nullptr;
}
}  // namespace

std::string OSReleaseName(std::string_view osRelease) {
  std::map<std::string, std::string> values;
  std::istringstream lines{std::string(osRelease)};
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || Trim(line).rfind('#', 0) == 0) continue;
    values[Trim(line.substr(0, eq))] = OSReleaseValue(line.substr(eq + 1));
  }
  if (!values["PRETTY_NAME"].empty()) return values["PRETTY_NAME"];
  return Trim(values["NAME"] + " " + values["VERSION"]);
}

std::string GetOSVersion() {
  std::string name = OSReleaseName(ReadText("/etc/os-release"));
  if (name.empty()) name = OSReleaseName(ReadText("/usr/lib/os-release"));
  utsname system{};
  if (::uname(&system) != 0) return name.empty() ? "FAIL" : name;
  if (name.empty()) name = system.sysname;
  return name + ", kernel " + system.release;
}

std::string GetMemoryStatus() {
  int64_t total = -1, available = -1;
  std::istringstream lines(ReadText("/proc/meminfo"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    int64_t kib = 0;
    if (!(fields >> name >> kib)) continue;
    if (name == "MemTotal:") total = kib * 1024;
    if (name == "MemAvailable:") available = kib * 1024;
  }
  if (total < 0 || available < 0) {
    // Kernels before 3.14 have no MemAvailable: free memory is the nearest figure.
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
      if (total < 0) total = static_cast<int64_t>(info.totalram) * info.mem_unit;
      if (available < 0) available = static_cast<int64_t>(info.freeram) * info.mem_unit;
    }
  }
  return FormatSize(total) + ", " + FormatSize(available) + " free";
}

std::vector<TMount> ParseMountInfo(std::string_view text) {
  std::vector<TMount> mounts;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    const auto separator = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || separator == fields.end() || fields.end() - separator < 3) continue;
    TMount mount;
    if (std::sscanf(fields[2].c_str(), "%u:%u", &mount.Major, &mount.Minor) != 2) continue;
    mount.Root = UnescapeOctal(fields[3]);
    mount.MountPoint = UnescapeOctal(fields[4]);
    mount.FsType = UnescapeOctal(*(separator + 1));
    mount.Source = UnescapeOctal(*(separator + 2));
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::string GetFixedDisks() {
  const std::vector<TMount> mounts = ParseMountInfo(ReadText("/proc/self/mountinfo"));
  // Each disk once: at the first mount of its whole filesystem, else at its first mount
  // (a bind mount of a single file or folder says little about the disk).
  std::map<std::pair<unsigned, unsigned>, size_t> shown;
  for (size_t i = 0; i < mounts.size(); ++i) {
    const auto device = DeviceOf(mounts[i]);
    const std::string folder = BlockDeviceFolder(device.first, device.second);
    if (folder.empty() || !IsFixedDisk(folder)) continue;
    const auto known = shown.find(device);
    if (known == shown.end())
      shown[device] = i;
    else if (mounts[known->second].Root != "/" && mounts[i].Root == "/")
      known->second = i;
  }
  std::vector<size_t> order;
  for (const auto& entry : shown) order.push_back(entry.second);
  std::sort(order.begin(), order.end());
  std::string text;
  for (const size_t i : order) {
    int64_t total = -1, free = -1;
    struct statvfs space {};
    if (::statvfs(mounts[i].MountPoint.c_str(), &space) == 0) {
      total = static_cast<int64_t>(space.f_blocks) * static_cast<int64_t>(space.f_frsize);
      free = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
    }
    text += " " + mounts[i].MountPoint + " [" + FormatSize(total) + "/" + FormatSize(free) + "]";
  }
  return text;
}

std::string CommaText(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ',';
    const std::string& name = names[i];
    const bool quoted = std::any_of(name.begin(), name.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
    });
    if (!quoted) {
      text += name;
      continue;
    }
    text += '"';
    for (const char c : name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

std::string GetDisplayDevices() {
  std::vector<std::string> names;
  CollectDisplayControllers(&names);
  std::vector<std::string> trimmed;
  for (const std::string& name : names)
    if (!Trim(name).empty()) trimmed.push_back(Trim(name));
  return trimmed.empty() ? "(unknown)" : CommaText(trimmed);
}

std::string GetCudaGpu() {
  if (!CUDA || !CUDA->CanBeUsed()) return "(none)";
  const int device = CUDA->SelectedDeiviceID();
  return Format("%s, %d cores, %dMB", CUDA->GetDeviceName(device), CUDA->GetCoresCount(device),
                CUDA->GetDeviceMemory(device));
}

std::string GetSystemReport() {
  const std::string program = Platform().GetExecutablePath();
  const std::pair<const char*, std::string> lines[] = {
      {"Current date/time", Now()},
      {"Application path", program},
      {"Version", GetFileVersionText(program)},
      {"SHA1", ZORVANE_BUILD_ID},
      {"Download folder", AppSettings->GetString("DownloadDir")},
      {"OS version", GetOSVersion()},
      {"Memory", GetMemoryStatus()},
      {"HDD", GetFixedDisks()},
      {"Video", GetDisplayDevices()},
      {"CUDA GPU", GetCudaGpu()},
      {"Chunk size", AppSettings->GetString("ChunkSize")},
      {"Threads count", AppSettings->GetString("ThreadsCount")},
  };
  std::string report;
  for (const auto& [label, value] : lines) report += std::string(label) + ": " + value + "\r\n";
  return report;
}

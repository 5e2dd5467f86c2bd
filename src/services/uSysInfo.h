#pragma once
// The system report that goes with feedback and bug reports: one "label: value" line per
// fact about the program and this machine, in a fixed order. No Qt here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The whole report, every line ended by CR LF:
//   Current date/time, Application path, Version, SHA1 (the build identifier), Download
//   folder, OS version (the system's name and version from os-release, and the kernel
//   release), Memory (total, available), HDD (the mounted filesystems of fixed block
//   devices), Video (the PCI display controllers), CUDA GPU, Chunk size, Threads count.
// A fact the system does not give shows as "FAIL", "(unknown)" or "(none)".
[[nodiscard]] std::string GetSystemReport();

// "<name and version>, kernel <release>"; "FAIL" when the system tells neither.
[[nodiscard]] std::string GetOSVersion();
// The system's name and version from the text of an os-release file: PRETTY_NAME, else
// NAME and VERSION; empty when it names neither.
[[nodiscard]] std::string OSReleaseName(std::string_view osRelease);

// "<total>, <available> free" of the physical memory.
[[nodiscard]] std::string GetMemoryStatus();

// One mounted filesystem as /proc/self/mountinfo lists it.
struct TMount {
  unsigned Major = 0, Minor = 0;  // the device the kernel names for it
  std::string Root;               // the folder of the filesystem that is mounted
  std::string MountPoint;
  std::string FsType;
  std::string Source;
};
// The mounts of a mountinfo text, in its order; mount points unescaped.
[[nodiscard]] std::vector<TMount> ParseMountInfo(std::string_view text);
// " <mount point> [<total>/<free>]" for each filesystem on a fixed disk (a block device
// that is neither removable, nor a loop device, nor in memory), each device once, in
// mount order; empty when there is none.
[[nodiscard]] std::string GetFixedDisks();

// The display controllers' names, "(unknown)" when there is none.
[[nodiscard]] std::string GetDisplayDevices();
// Names joined by ",", each one that holds a blank, a control character, a comma or a
// double quote in double quotes, inner quotes doubled.
[[nodiscard]] std::string CommaText(const std::vector<std::string>& names);

// "<name>, <cores> cores, <memory>MB" of the card that encrypts, "(none)" without one.
[[nodiscard]] std::string GetCudaGpu();

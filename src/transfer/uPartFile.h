#pragma once
// A picked-up file while it arrives: "<name>.zvpart" beside the destination, and beside
// it "<name>.zvpart.chunks", the record of the chunks already written and checked. A
// pickup of the same file into the same folder continues where an earlier one stopped
// (cancelled, crashed, cut off). The destination itself stays untouched until Commit
// renames the finished file over it. Used by the download coordinator only.

#include <cstdint>
#include <set>
#include <string>

class TPartFile {
 public:
  // Opens the part file of Destination, or creates it, for the file that Fingerprint
  // names (its File ID and its info file): a part of another file starts over. Checks
  // that the folder has room for Size bytes and reserves them without writing them.
  // Raises EUserError when another pickup is writing the same part file or the folder
  // is too small, EInOutError with the system's reason otherwise. Never follows a link.
  TPartFile(std::string destination, const std::string& fingerprint, int64_t size);
  ~TPartFile();
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;

  // A chunk that an earlier pickup already wrote and checked.
  [[nodiscard]] bool HasChunk(int64_t index) const { return FDone.count(index) > 0; }
  [[nodiscard]] size_t ChunksDone() const { return FDone.size(); }
  // Writes a checked chunk at its offset, then records it.
  void WriteChunk(int64_t index, int64_t offset, const void* data, int64_t size);
  // Makes the part the destination, replacing a file of that name, and drops the record.
  // The part is private while it arrives; the finished file gets the permissions any new
  // file of the user gets, unless KeepPrivate (a file that was sent protected).
  void Commit(bool keepPrivate = false);
  // Removes the part and its record: nothing in it is worth keeping.
  void Discard();

  [[nodiscard]] const std::string& PartName() const { return FPartName; }
  // An earlier pickup of the file that Fingerprint names left a part for Destination.
  [[nodiscard]] static bool CanContinue(const std::string& destination,
                                        const std::string& fingerprint);

 private:
  // Checks that the folder has room for the rest of Size bytes and reserves it.
  void Reserve(int64_t size);

  std::string FDestination;
  std::string FPartName;
  std::string FRecordName;
  // An open descriptor, closed with its owner.
  struct TDescriptor {
    int Fd = -1;
    ~TDescriptor();
  };
  TDescriptor FPart;    // locked while open, so two pickups never write one part
  TDescriptor FRecord;  // appended to, one chunk number per line
  std::set<int64_t> FDone;
};

// What a part file belongs to: the File ID and the info file's own bytes.
[[nodiscard]] std::string PartFingerprint(const std::string& fileID, const std::string& infoText);

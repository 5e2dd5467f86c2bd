#pragma once
// A picked-up file while it arrives: a part file beside the destination, and beside it the
// record of the chunks written into it. A pickup of the same file into the same folder
// continues where an earlier one stopped (cancelled, crashed, cut off) with the chunks
// whose bytes in the part still match the record: a damaged, torn or foreign record, or a
// part changed behind the record's back, costs chunks fetched again, never a wrong byte.
// The destination itself stays untouched until Commit. Used by the download coordinator
// only.
//
// The record is text: its first line names the file (PartFingerprint), each further line a
// chunk written, as "<index> <ChunkHash of its bytes as 16 hexadecimal digits>". Lines are
// written in batches, each after the part's bytes went to the disk, so that a crash never
// leaves a line for bytes that were lost.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Where the part and the record of a destination are: in its folder, "<name>.zvpart" and
// "<name>.zvpart.chunks", or, where those would be longer than the folder allows, the
// beginning of the name and a hash of the whole name in its place. Whatever looks for
// parts finds them by this function alone.
struct TPartNames {
  std::string Part;
  std::string Record;
};
[[nodiscard]] TPartNames PartFileNames(const std::string& destination);

// The hash of a chunk's bytes that the record keeps: 64 bits, so that bytes that changed
// pass for the chunk by chance practically never, and fast enough to cost nothing beside
// the decoding.
[[nodiscard]] uint64_t ChunkHash(const void* data, size_t size);

// What a part file belongs to: the File ID and the info file's own bytes.
[[nodiscard]] std::string PartFingerprint(const std::string& fileID, const std::string& infoText);

class TPartFile {
 public:
  // Opens the part file of Destination, or creates it, for the file that Fingerprint names,
  // Size bytes long, whose chunks start at ChunkOffsets (rising, the first at 0). A part of
  // another file starts over; of a part of the same file, the chunks whose bytes match the
  // record count as there. Checks that the folder has room for the rest and reserves it
  // without writing it. Raises EUserError when another pickup is writing the same part
  // file or the folder is too small, EInOutError with the system's reason otherwise; a
  // part that holds no chunk is not left behind then. Never follows a link.
  TPartFile(std::string destination, const std::string& fingerprint, int64_t size,
            std::vector<int64_t> chunkOffsets);
  // Records the chunks written so far, unless the part was committed or discarded.
  ~TPartFile();
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;

  // The chunk is in the part: checked at the start, or written since.
  [[nodiscard]] bool HasChunk(int64_t index) const { return FDone.count(index) > 0; }
  [[nodiscard]] size_t ChunksDone() const { return FDone.size(); }
  // Writes chunk Index, its Size bytes being its whole range and Hash their ChunkHash. The
  // record learns of it with the next batch, a few seconds later at most while chunks
  // arrive, and when the part is closed.
  void WriteChunk(int64_t index, const void* data, int64_t size, uint64_t hash);
  // Makes the part the file FileName and drops the record. With Replace, a file of that
  // name is replaced; without, false when anything stands under that name, and nothing
  // changes. The part is private while it arrives; the finished file gets the permissions
  // any new file of the user gets, unless KeepPrivate (a file that was sent protected).
  [[nodiscard]] bool Commit(const std::string& fileName, bool replace, bool keepPrivate = false);
  // Removes the part and its record: nothing in it is worth keeping.
  void Discard();

  [[nodiscard]] const std::string& PartName() const { return FPartName; }

 private:
  // Takes the chunks whose bytes match their lines in Record, the record's text; a record
  // of another file, or a part of another size, empties the part.
  void LoadRecord(const std::string& fingerprint, const std::string& record);
  // Checks that the folder has room for the rest of the file and reserves it.
  void Reserve();
  // Syncs the part, then appends the lines of the chunks written since the last batch.
  void Flush();
  [[nodiscard]] int64_t ChunkEnd(int64_t index) const;

  std::string FDestination;
  std::string FPartName;
  std::string FRecordName;
  int64_t FSize;
  std::vector<int64_t> FOffsets;
  // An open descriptor, closed with its owner.
  struct TDescriptor {
    int Fd = -1;
    ~TDescriptor();
  };
  TDescriptor FPart;                  // locked while open, so two pickups never write one part
  TDescriptor FRecord;                // appended to in batches
  std::map<int64_t, uint64_t> FDone;  // the chunks in the part, with their hashes
  std::string FPending;               // record lines of chunks written since the last batch
  int64_t FRecordEnd = 0;             // where the next batch goes
  std::chrono::steady_clock::time_point FLastBatch;
  bool FSynced = false;  // Commit made the part durable
  bool FClosed = false;  // committed or discarded
};

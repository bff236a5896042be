// The table of mounted volumes shown by the browser's disk view. Rebuilt and read on the main
// thread only; the table is a fixed array because callers index it directly by position.
#pragma once

inline constexpr int kMaxVolumes = 40;
inline constexpr int kVolumeNameBytes = 256;
inline constexpr int kVolumePathBytes = 512;
// Longest mount path kept, in bytes; a longer one is skipped rather than cut to another path.
inline constexpr int kVolumePathMaxBytes = 254;
inline constexpr int kVolumeKindMounted = 100;

struct QVVolumeRecord {
  char name[kVolumeNameBytes];  // UTF-8 display name; "" when it did not fit
  char path[kVolumePathBytes];  // UTF-8 mount path
  int kind;                     // kVolumeKindMounted for every scanned volume
  int reserved;                 // always 0
};

// The process's one table, rebuilt in place by each rescan.
struct QVVolumeTable {
  QVVolumeRecord records[kMaxVolumes];
  int count = 0;
};
QVVolumeTable& volumeTable();

// Rebuilds the table from the system's mount table and returns the count.
int RescanAndGetTotalVolumes();
// The same from a mount table in the /proc/self/mounts format (tests use their own).
int RescanVolumesFromMountTable(char const* mountTablePath);

// Copies the name and mount path of record `index` into `name` (kVolumeNameBytes) and `path`
// (kVolumePathBytes) and sets kind; kind -1 and the buffers untouched for an index outside
// the table.
void GetVolume(int index, char* name, char* path, int& kind);

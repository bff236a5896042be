/*
 * Fills one static table with the volumes listUserVolumes reports and hands out copies of its
 * records by index. A rescan overwrites records from the front, so an index is good only until the
 * next rescan, and records at or past count may hold old data.
 */
#include "common/Volumes.h"

#include <cstring>

#include "common/QVString.h"
#include "platform/system/PlatformMounts.h"

QVVolumeTable& volumeTable() {
  static QVVolumeTable table;
  return table;
}

int RescanAndGetTotalVolumes() { return RescanVolumesFromMountTable(platform::kSystemMountTable); }

int RescanVolumesFromMountTable(char const* mountTablePath) {
  QVVolumeTable& table = volumeTable();
  table.count = 0;
  for (platform::MountedVolume const& v : platform::listUserVolumes(mountTablePath)) {
    if (table.count == kMaxVolumes) break;
    // A skipped volume takes no slot, so indexes below count have no gaps.
    if (v.path.size() > static_cast<size_t>(kVolumePathMaxBytes)) continue;
    QVVolumeRecord& r = table.records[table.count++];
    std::memset(&r, 0, sizeof r);
    // The browser shows the name as text: bytes that are not UTF-8 show as replacement
    // characters; the path keeps the real bytes.
    std::string const shown = QVString::fromUtf8(v.name).toDisplayText();
    // The strict comparison leaves room for the terminator: 255 bytes fit, and a longer name stays
    // empty from the memset.
    if (shown.size() < sizeof r.name) std::memcpy(r.name, shown.c_str(), shown.size() + 1);
    std::memcpy(r.path, v.path.c_str(), v.path.size() + 1);
    r.kind = kVolumeKindMounted;
    r.reserved = 0;
  }
  return table.count;
}

void GetVolume(int index, char* name, char* path, int& kind) {
  QVVolumeTable const& table = volumeTable();
  if (index < 0 || index >= table.count) {
    kind = -1;
    return;
  }
  QVVolumeRecord const& r = table.records[index];
  if (name != nullptr) std::memcpy(name, r.name, sizeof r.name);
  if (path != nullptr) std::memcpy(path, r.path, sizeof r.path);
  kind = r.kind;
}

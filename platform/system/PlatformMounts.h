// The mounted volumes a user would browse: the root file system and real (block or FUSE)
// file systems mounted under /media, /run/media and /mnt, read from the kernel's mount table.
// Stateless; the caller decides how many to keep and how long a path may be.
#pragma once

#include <string>
#include <vector>

namespace platform {

inline constexpr char kSystemMountTable[] = "/proc/self/mounts";

struct MountedVolume {
  std::string name;  // last component of the mount path, "/" for the root
  std::string path;  // the mount path, as the mount table spells it (escapes decoded)
};

// Volumes in mount-table order, each path once; empty when the table cannot be read.
std::vector<MountedVolume> listUserVolumes(char const* mountTablePath);

}  // namespace platform

/*
 * Walks a mount table and keeps the root plus real file systems below the usual mount folders,
 * dropping repeated paths.
 */
#include "platform/system/PlatformMounts.h"

#include <mntent.h>
#include <stdio.h>
#include <string.h>

#include <string_view>

namespace platform {
namespace {

// Kernel and memory file systems: never something a user keeps music on.
bool isPseudoFileSystem(std::string_view type) {
  static constexpr std::string_view kPseudo[] = {
      "proc",      "sysfs",    "cgroup",   "cgroup2", "tmpfs",      "devtmpfs",  "devpts",
      "securityfs", "debugfs", "tracefs",  "fusectl", "configfs",   "pstore",    "bpf",
      "mqueue",    "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "ramfs",   "rpc_pipefs",
      "nsfs",      "overlay",  "squashfs", "none"};
  for (std::string_view p : kPseudo)
    if (type == p) return true;
  return false;
}

bool isUnder(std::string_view path, std::string_view folder) {
  // Strictly below the folder: "/mnt/usb" passes for "/mnt", while "/mnt", "/mnt/" and "/mntx/usb"
  // do not.
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

}  // namespace

std::vector<MountedVolume> listUserVolumes(char const* mountTablePath) {
  std::vector<MountedVolume> volumes;
  FILE* table = setmntent(mountTablePath, "r");
  if (table == nullptr) return volumes;
  mntent entry{};
  // The entry's strings live in this buffer and are overwritten by the next read, so whatever is
  // kept must be copied.
  char buffer[8192];
  while (getmntent_r(table, &entry, buffer, sizeof buffer) != nullptr) {
    std::string_view dir = entry.mnt_dir ? entry.mnt_dir : "";
    std::string_view type = entry.mnt_type ? entry.mnt_type : "";
    bool root = dir == "/";
    bool removable = isUnder(dir, "/media") || isUnder(dir, "/run/media") || isUnder(dir, "/mnt");
    // The root is kept whatever its type, so a system running from an overlay still lists "/"; the
    // type matters only for the other mounts.
    if (!root && !(removable && !isPseudoFileSystem(type))) continue;
    bool seen = false;
    for (MountedVolume const& v : volumes) seen = seen || v.path == dir;
    if (seen) continue;  // bind mounts and stacked mounts list a path more than once
    MountedVolume v;
    v.path = std::string(dir);
    // "/media/u/DISK" gives "DISK"; the root has no last component and needs its own name.
    v.name = root ? "/" : v.path.substr(v.path.rfind('/') + 1);
    volumes.push_back(std::move(v));
  }
  endmntent(table);
  return volumes;
}

}  // namespace platform

/*
 * Tries once, without waiting, to lock a folder through a descriptor on the folder itself, and
 * records the outcome in the object's state. Only a held lock keeps the descriptor open; when
 * another holder is in the way, the kernel's lock table is searched for its pid.
 */
#include "platform/system/PlatformFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/system/PlatformLog.h"

namespace platform {

namespace {

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (a blocked waiter
// has "->" after its number). The pid of the flock on the inode `info`, 0 when none is listed.
pid_t flockHolder(struct stat const& info) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    in >> number >> kind;
    if (kind == "->") in >> kind;
    in >> mode >> access >> pid >> where;
    if (kind != "FLOCK" || !in) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // Device numbers are hexadecimal and the inode decimal: "08:01:5678" gives major 8, minor 1,
    // inode 5678. All three must match, since inode numbers repeat across file systems.
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == info.st_ino && major == ::major(info.st_dev) && minor == ::minor(info.st_dev))
      return static_cast<pid_t>(pid);
  }
  return 0;
}

}  // namespace

FolderLock::FolderLock(std::string const& folder) : folder_(folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    PLATFORM_LOG("error - cannot open the folder '%s' to lock it (errno %d)", folder.c_str(), errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::kHeld;
    return;
  }
  // Saved at once, because the calls below may overwrite errno.
  int const error = errno;
  if (error == EWOULDBLOCK) {
    state_ = State::kHeldByOther;
    struct stat info {};
    if (::fstat(fd_, &info) == 0) holder_ = flockHolder(info);
  } else {
    PLATFORM_LOG("error - cannot lock the folder '%s' (errno %d): it is used without a lock", folder.c_str(), error);
  }
  ::close(fd_);
  fd_ = -1;
}

FolderLock::~FolderLock() {
  // Closing the descriptor releases the lock; in the other states it is already -1.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform

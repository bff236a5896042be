// One writer per data folder: an advisory lock (flock) on the folder itself, held for as long
// as the object lives. The kernel drops the lock with the last descriptor, so a process that was
// killed leaves nothing that blocks the next start, and the folder needs no lock file (a
// read-only folder is locked as well). The descriptor is not inherited by programs the process
// starts. Any thread; one object per folder and process (a second object of the same process on
// the same folder is refused, as another process would be).
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

class FolderLock {
 public:
  enum class State {
    kHeld,        // this object holds the folder
    kHeldByOther, // another holder has it: do not write into the folder
    kUnavailable, // the folder cannot be locked here (missing, or a file system without locks)
  };

  explicit FolderLock(std::string const& folder);
  ~FolderLock();
  FolderLock(FolderLock const&) = delete;
  FolderLock& operator=(FolderLock const&) = delete;

  State state() const { return state_; }
  std::string const& folder() const { return folder_; }
  // The process that holds the folder when another does, read from the kernel's lock table;
  // 0 when it cannot be told.
  pid_t holder() const { return holder_; }

 private:
  std::string folder_;
  int fd_ = -1;
  State state_ = State::kUnavailable;
  pid_t holder_ = 0;
};

}  // namespace platform

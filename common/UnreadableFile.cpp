/*
 * Marks one path at a time as holding content a load could not read, and copies that file aside
 * before a save replaces it. markUnreadable and keepNow set the mark; keepBeforeSaving, called
 * ahead of a write, drops it once the copy is committed or the file is gone. A failed copy leaves
 * the mark, so the next save tries again. All three hold lock_ throughout, file copy included.
 */
#include "common/UnreadableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/AtomicFile.h"
#include "common/QVLogging.h"
#include "common/UserNotices.h"

namespace {

bool exists(std::string const& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string backupNameFor(std::string const& path) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string backup = path + ".unreadable-" + stamp;
  // A second copy within the same second would share the stamp, so it gets "-2", the next one
  // "-3".
  for (int n = 2; exists(backup); ++n) backup = path + ".unreadable-" + stamp + "-" + std::to_string(n);
  return backup;
}

// A byte-for-byte copy, written like any other file so that a failed copy leaves nothing.
bool copyFile(std::string const& source, std::string const& backup) {
  int sourceFd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (sourceFd < 0) {
    QVLOG("error: cannot read '%s': %s", source.c_str(), std::strerror(errno));
    return false;
  }
  QVAtomicFileWriter copy;
  // commit runs only after the whole content went in, and sourceFd is closed whichever step
  // failed.
  bool ok = copy.open(backup, 0600) && copy.copyContentFrom(sourceFd) && copy.commit();
  ::close(sourceFd);
  return ok;
}

}  // namespace

void QVUnreadableFile::markUnreadable(std::string const& path) {
  std::lock_guard<std::mutex> guard(lock_);
  // Marking the same path again posts no second notice and leaves refusalTold_ as it was.
  if (path_ == path) return;
  path_ = path;
  refusalTold_ = false;
  postUserNotice("The " + what_ + " file '" + path +
                 "' could not be read whole. It is kept as a dated copy beside it before anything is saved over it.");
}

std::string QVUnreadableFile::keepNow(std::string const& path) {
  std::lock_guard<std::mutex> guard(lock_);
  path_ = path;
  refusalTold_ = false;
  std::string const backup = backupNameFor(path);
  if (!copyFile(path, backup)) return std::string();
  QVLOG("the unreadable %s '%s' is kept as '%s'", what_.c_str(), path.c_str(), backup.c_str());
  path_.clear();
  return backup;
}

bool QVUnreadableFile::keepBeforeSaving(std::string const& path) {
  std::lock_guard<std::mutex> guard(lock_);
  // A save to a path other than the marked one passes and leaves the mark standing.
  if (path_.empty() || path_ != path) return true;
  if (!exists(path)) {
    path_.clear();
    return true;
  }
  std::string const backup = backupNameFor(path);
  if (!copyFile(path, backup)) {
    QVLOG("error: cannot keep the unreadable %s '%s' under '%s'; not saving over it", what_.c_str(), path.c_str(),
          backup.c_str());
    if (!refusalTold_) {
      postUserNotice("The unreadable " + what_ + " file '" + path +
                     "' could not be copied, so it is not written over: changes are not saved until it can be.");
      refusalTold_ = true;
    }
    return false;
  }
  QVLOG("the unreadable %s '%s' is kept as '%s'", what_.c_str(), path.c_str(), backup.c_str());
  path_.clear();
  return true;
}

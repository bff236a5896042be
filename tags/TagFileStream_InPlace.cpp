// Writing the tags of a file whose folder we may not write in: the file itself is written,
// after a backup of it is made and compared, and the backup is copied back on any failure.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/QVLogging.h"
#include "platform/system/PlatformFiles.h"
#include "tags/TagFileStream.h"

namespace {

constexpr size_t kBlockBytes = 256 * 1024;

// Reads up to `bytes` at `offset`; the count read, or -1.
ssize_t readAt(int fd, char* data, size_t bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes) {
    // pread takes its own offset and leaves the descriptor's position alone. After a short read
    // the loop goes on from there: with 100 of 256 bytes read, it asks for 156 more at offset +
    // 100.
    ssize_t n = ::pread(fd, data + done, bytes - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file is no error here: the caller gets the smaller count and must compare it with
    // what it needed.
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

bool writeAt(int fd, char const* data, size_t bytes, off_t offset) {
  while (bytes > 0) {
    ssize_t n = ::pwrite(fd, data, bytes, offset);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or a call that makes no progress would be repeated forever. What
    // earlier rounds wrote stays written.
    if (n <= 0) return false;
    data += n;
    offset += n;
    bytes -= size_t(n);
  }
  return true;
}

off_t sizeOf(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 ? info.st_size : -1;
}

bool sameContent(int a, int b) {
  off_t const size = sizeOf(a);
  if (size < 0 || size != sizeOf(b)) return false;
  std::vector<char> left(kBlockBytes), right(kBlockBytes);
  for (off_t offset = 0; offset < size; offset += off_t(kBlockBytes)) {
    ssize_t const n = readAt(a, left.data(), kBlockBytes, offset);
    // A read of zero bytes before `size` is reached means the file shrank meanwhile, which counts
    // as a difference.
    if (n <= 0 || readAt(b, right.data(), kBlockBytes, offset) != n) return false;
    if (!std::equal(left.begin(), left.begin() + n, right.begin())) return false;
  }
  return true;
}

// Overwrites `target` with `source` without first emptying it: blocks the target already has
// are reused, so a full disk rarely stops a restore.
bool overwriteWith(int target, int source) {
  off_t const size = sizeOf(source);
  if (size < 0) return false;
  std::vector<char> block(kBlockBytes);
  for (off_t offset = 0; offset < size;) {
    ssize_t const n = readAt(source, block.data(), kBlockBytes, offset);
    if (n <= 0 || !writeAt(target, block.data(), size_t(n), offset)) return false;
    offset += n;
  }
  // The cut comes after the copy: a target that grew from 1000 to 1200 bytes gets its first 1000
  // back, then loses the other 200. Success also needs the flush and a second reading that finds
  // both files equal.
  return ::ftruncate(target, size) == 0 && ::fsync(target) == 0 && sameContent(target, source);
}

std::string baseName(std::string const& path) {
  size_t const slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool TagFileStream::startInPlace() {
  std::string const folder = backupFolder();
  std::string pattern = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + ".tag-backup-" +
                        baseName(target_) + "-XXXXXX";
  // mkostemp replaces the six X at the end of `pattern` with the characters it chose, so `pattern`
  // then holds the real path.
  backupFd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (backupFd_ >= 0) backupPath_ = pattern;
  int const source = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  bool const backedUp = backupFd_ >= 0 && source >= 0 && platform::copyFileContent(source, backupFd_) == 0 &&
                        ::fsync(backupFd_) == 0 && sameContent(source, backupFd_);
  if (source >= 0) ::close(source);
  // The target is opened for writing only once the backup is flushed and equal, so a failure up to
  // here has not touched it.
  if (backedUp) inPlaceFd_ = ::open(target_.c_str(), O_RDWR | O_CLOEXEC);
  if (!backedUp || inPlaceFd_ < 0) {
    QVLOG("tag: cannot back up %s to %s before writing it in place; it is left as it was", target_.c_str(),
          folder.c_str());
    dropBackup();
    failed_ = true;
    return false;
  }
  QVLOG("tag: %s is in a read-only folder: writing it in place, with a backup in %s", target_.c_str(),
        backupPath_.c_str());
  copy_ = std::make_unique<TagDiskCopy>(inPlaceFd_, path_);
  copy_->seek(original_->tell());
  return true;
}

bool TagFileStream::commitInPlace(WriteCheck const& check) {
  if (::fsync(inPlaceFd_) != 0 || !checkWritten(check, backupFd_)) {
    rollback();
    return false;
  }
  // The position must be read before the copy goes, and the copy must go before the descriptor it
  // works on is closed.
  long const position = copy_->tell();
  copy_.reset();
  ::close(inPlaceFd_);
  inPlaceFd_ = -1;
  // Until the check has passed, the backup is both what the new bytes are compared with and what a
  // rollback copies back.
  dropBackup();
  original_ = std::make_unique<TagLib::FileStream>(path_.c_str(), true);
  original_->seek(position);
  return true;
}

void TagFileStream::rollbackInPlace() {
  copy_.reset();
  if (inPlaceFd_ >= 0) {
    if (!overwriteWith(inPlaceFd_, backupFd_)) {
      // Losing the backup now would lose the file: it stays for the user to copy back.
      QVLOG("tag: cannot restore %s after a failed write; its backup is %s", target_.c_str(), backupPath_.c_str());
      ::close(inPlaceFd_);
      inPlaceFd_ = -1;
      ::close(backupFd_);
      backupFd_ = -1;
      // With the descriptor and the path both forgotten, a later dropBackup finds nothing to
      // unlink.
      backupPath_.clear();
      return;
    }
    ::close(inPlaceFd_);
    inPlaceFd_ = -1;
    original_ = std::make_unique<TagLib::FileStream>(path_.c_str(), true);
  }
  dropBackup();
}

// Both members are reset, so a second call closes and unlinks nothing.
void TagFileStream::dropBackup() {
  if (backupFd_ >= 0) ::close(backupFd_);
  backupFd_ = -1;
  if (!backupPath_.empty()) ::unlink(backupPath_.c_str());
  backupPath_.clear();
}

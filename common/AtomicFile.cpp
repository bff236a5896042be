/*
 * Gathers a new file's bytes under a hidden temporary name and moves them onto the target in one
 * rename. Stream output fills a 64 KiB buffer that overflow() and sync() drain to the descriptor,
 * while write() and copyContentFrom() drain that buffer first and then go to the descriptor
 * directly, so the order of calls is the order in the file. A successful open() must come first.
 * From then on fd_ tells whether a file is open, failed_ latches the first error, and published_
 * records that publish() has already done the rename. commit() and abandon() both end the session,
 * after which open() may be called again.
 */
#include "common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <locale>
#include <mutex>
#include <set>
#include <vector>

#include "common/QVLogging.h"
#include "platform/system/PlatformClock.h"
#include "platform/system/PlatformFiles.h"

namespace {

constexpr size_t kStreamBufferBytes = 1 << 16;
constexpr char kTemporaryMark[] = ".vmtmp-";
// The terminator is not counted, which leaves 7 bytes. The longest temporary name is therefore 1 +
// 200 + 7 + 6 = 214 bytes.
constexpr size_t kTemporaryMarkBytes = sizeof kTemporaryMark - 1;
constexpr size_t kRandomPartBytes = 6;  // the XXXXXX of mkostemp
// Of the target's name, the temporary keeps this much, so that it stays within the file
// system's limit of 255 bytes a name.
constexpr size_t kNameBytesKept = 200;

// write() may take only part of the data, so the loop goes on from where it stopped. On false,
// errno holds the reason for the caller to log.
bool writeAll(int fd, char const* data, size_t bytes) {
  while (bytes > 0) {
    ssize_t n = ::write(fd, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A result of 0 sets no errno; giving one here ends the loop and leaves the caller a reason to
    // report.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

std::string nameOfPath(std::string const& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.vmtmp-XXXXXX", and nothing else: the sweep must never take a user's file.
bool isTemporaryName(char const* name) {
  size_t bytes = std::strlen(name);
  // The shortest match is 1 + 7 + 6 + 1 = 15 bytes, as in ".a.vmtmp-Ab12Cd", whose mark starts at
  // 15 - 13 = 2. This check also keeps the memcmp below inside the name.
  if (name[0] != '.' || bytes < 1 + kTemporaryMarkBytes + kRandomPartBytes + 1) return false;
  return std::memcmp(name + bytes - kRandomPartBytes - kTemporaryMarkBytes, kTemporaryMark, kTemporaryMarkBytes) == 0;
}

// A rename changes the folder's entries, not the file, so it is the folder that needs the sync.
// Best effort: errors are not reported.
void fsyncFolder(std::string const& folder) {
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace

std::string folderOfPath(std::string const& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // Cutting "/a" at its only slash would leave an empty string, not the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void sweepWriteLeftovers(std::string const& folder) {
  static std::mutex lock;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> guard(lock);
    // The folder is marked before it is read, so one that cannot be opened is not tried again. The
    // lock covers only the set: a second thread may return while the first is still sweeping.
    if (!swept.insert(folder).second) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  int64_t const processStart = platform::processStartUnixSeconds();
  while (dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    struct stat info;
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    // Not older than this process: a save of this run may be writing it right now.
    if (int64_t(info.st_mtime) >= processStart) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
      QVLOG("removed '%s/%s', left by an interrupted save", folder.c_str(), entry->d_name);
    }
  }
  ::closedir(dir);
}

QVAtomicFileWriter::QVAtomicFileWriter() : buffer_(new char[kStreamBufferBytes]), stream_(this) {
  setp(buffer_.get(), buffer_.get() + kStreamBufferBytes);
  stream_.imbue(std::locale::classic());
}

QVAtomicFileWriter::~QVAtomicFileWriter() { abandon(); }

bool QVAtomicFileWriter::open(std::string const& path, mode_t mode) {
  if (isOpen()) return false;
  if (path.empty()) {
    QVLOG("error: cannot write a file without a path");
    return false;
  }
  std::string const folder = folderOfPath(path);
  sweepWriteLeftovers(folder);
  // Hidden and unique, so that a folder listing never shows a half-written file and two
  // writers never share one temporary.
  std::string tmpl = folder + "/." + nameOfPath(path).substr(0, kNameBytesKept) + kTemporaryMark + "XXXXXX";
  // mkostemp writes the chosen letters over the X's in tmpl, so the path is stored only
  // afterwards. It creates the file with mode 0600, hence the fchmod below.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    QVLOG("error: cannot create a temporary file for '%s': %s", path.c_str(), std::strerror(errno));
    return false;
  }
  target_ = path;
  tempPath_ = tmpl;
  fd_ = fd;
  failed_ = false;
  published_ = false;
  // An earlier session on this writer may have left badbit set, which would block all stream
  // output.
  stream_.clear();
  setp(buffer_.get(), buffer_.get() + kStreamBufferBytes);
  if (::fchmod(fd_, mode) != 0) {
    fail("set the permissions of", errno);
    abandon();
    return false;
  }
  return true;
}

// Only the first failure is logged, since later ones tend to follow from it. badbit makes out()
// refuse further output.
void QVAtomicFileWriter::fail(char const* stage, int error) {
  if (!failed_) QVLOG("error: cannot %s '%s': %s", stage, target_.c_str(), std::strerror(error));
  failed_ = true;
  stream_.setstate(std::ios::badbit);
}

bool QVAtomicFileWriter::flushBuffer() {
  // Counted before setp(), which moves pptr() back to the start. The bytes themselves stay in
  // buffer_ for writeAll(). The other methods also rely on the false returned here for a failed or
  // closed writer.
  size_t pending = static_cast<size_t>(pptr() - pbase());
  setp(buffer_.get(), buffer_.get() + kStreamBufferBytes);
  if (failed_ || !isOpen()) return false;
  if (pending > 0 && !writeAll(fd_, buffer_.get(), pending)) {
    fail("write", errno);
    return false;
  }
  return true;
}

// Called when the buffer is full: byte 65537 finds no room, the first 65536 are written out, and
// it becomes the first byte of the emptied buffer. not_eof() keeps the result from looking like a
// failure when c is eof.
int QVAtomicFileWriter::overflow(int c) {
  if (!flushBuffer()) return traits_type::eof();
  if (c != traits_type::eof()) {
    *pptr() = static_cast<char>(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int QVAtomicFileWriter::sync() { return flushBuffer() ? 0 : -1; }

// Whatever out() still holds goes first; then the bytes go straight to the descriptor without
// passing through the buffer.
bool QVAtomicFileWriter::write(std::string_view bytes) {
  if (!flushBuffer()) return false;
  if (!writeAll(fd_, bytes.data(), bytes.size())) {
    fail("write", errno);
    return false;
  }
  return true;
}

bool QVAtomicFileWriter::copyContentFrom(int sourceFd) {
  if (!flushBuffer()) return false;
  if (int err = platform::copyFileContent(sourceFd, fd_); err != 0) {
    fail("copy into", err);
    return false;
  }
  return true;
}

bool QVAtomicFileWriter::carryOverAttributesFrom(std::string const& source) {
  if (failed_ || !isOpen()) return false;
  int sourceFd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (sourceFd < 0 || ::fstat(sourceFd, &info) != 0) {
    // errno is read before close(), which could change it.
    fail("read the attributes for", errno);
    if (sourceFd >= 0) ::close(sourceFd);
    return false;
  }
  // Giving a file away needs privileges an ordinary user lacks; the group alone may work. The
  // permissions come after the owner, which may clear set-id bits.
  if (::fchown(fd_, info.st_uid, info.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), info.st_gid);
  // The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644.
  int err = ::fchmod(fd_, info.st_mode & 07777) == 0 ? 0 : errno;
  if (err == 0) err = platform::copyExtendedAttributes(sourceFd, fd_);
  ::close(sourceFd);
  if (err != 0) {
    fail("carry the attributes over to", err);
    return false;
  }
  return true;
}

// The descriptor follows the file, not its name, so writing goes on after the rename. A repeated
// call only drains the buffer.
bool QVAtomicFileWriter::publish() {
  if (!flushBuffer()) return false;
  if (published_) return true;
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    fail("replace", errno);
    return false;
  }
  published_ = true;
  fsyncFolder(folderOfPath(target_));
  return true;
}

bool QVAtomicFileWriter::commit() {
  if (!isOpen()) return false;
  bool ok = flushBuffer();
  // Synced before the rename; otherwise a crash could leave the target's name on data that never
  // reached the disk.
  if (ok && ::fsync(fd_) != 0) {
    fail("flush", errno);
    ok = false;
  }
  // Closed even after a failure, so the writer is no longer open whatever commit() returns.
  int closed = ::close(fd_);
  int closeErrno = errno;
  fd_ = -1;
  if (ok && closed != 0) {
    fail("close", closeErrno);
    ok = false;
  }
  if (ok && !published_) {
    ok = ::rename(tempPath_.c_str(), target_.c_str()) == 0;
    if (!ok) fail("replace", errno);
    // Make the rename itself durable; a failure here loses nothing already written.
    if (ok) fsyncFolder(folderOfPath(target_));
  }
  // Once published, the file bears the target's name and is kept even when a later step failed.
  if (!ok && !published_) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  return ok;
}

// Harmless when nothing is open, as in the destructor after commit(). Bytes still in the buffer
// are dropped, for a published file too.
void QVAtomicFileWriter::abandon() {
  setp(buffer_.get(), buffer_.get() + kStreamBufferBytes);
  if (!isOpen()) return;
  ::close(fd_);
  fd_ = -1;
  if (!published_) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

bool writeFileAtomically(std::string const& path, std::string_view bytes, mode_t mode) {
  QVAtomicFileWriter writer;
  // When a step fails, the later ones are skipped and the writer's destructor or commit() removes
  // the temporary.
  return writer.open(path, mode) && writer.write(bytes) && writer.commit();
}

/*
 * Wraps one POSIX descriptor, opened either for writing or for reading; the data calls refuse to
 * work in the wrong mode. For a regular target fd_ is borrowed from replacement_, so finish() and
 * close() must end it there; a device, a pipe or a file being read is closed through fd_ itself.
 * write(), read() and seek() share the descriptor's position, while writeAt() leaves it alone.
 */
#include "codecs/QVPcmFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/QVLogging.h"

QVPcmFile::~QVPcmFile() { close(); }

bool QVPcmFile::createForWriting(QVString const& path, void const* header, size_t headerBytes) {
  if (isOpen()) return false;
  std::string target = path.toStdString();
  if (target.empty()) return false;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return false;
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      QVLOG("error - cannot open '%s' for writing: %s", target.c_str(), std::strerror(errno));
      return false;
    }
  } else {
    if (!replacement_.open(target)) return false;
    fd_ = replacement_.fd();
  }
  // Set before the header goes out, because write() refuses while this is false.
  writing_ = true;
  targetPath_ = path;
  int64_t const wanted = int64_t(headerBytes);
  // publish() runs only once the whole header is written; a short write goes to close() instead.
  if (write(header, wanted) != wanted || (replacement_.isOpen() && !replacement_.publish())) {
    close();
    return false;
  }
  return true;
}

bool QVPcmFile::openForReading(QVString const& path) {
  if (isOpen()) return false;
  std::string name = path.toStdString();
  // Without waiting: a FIFO would hold the open until a writer came; only a regular file is kept.
  fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  // Tests the descriptor rather than the name, so the file checked is the file read.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    return false;
  }
  writing_ = false;
  targetPath_ = path;
  return true;
}

int64_t QVPcmFile::write(void const* data, int64_t bytes) {
  if (!isOpen() || !writing_ || bytes <= 0) return 0;
  auto const* p = static_cast<unsigned char const*>(data);
  int64_t done = 0;
  // A call may take only part: of 4096 bytes, if 1000 go out, the next asks for 3096 from p +
  // 1000.
  while (done < bytes) {
    ssize_t n = ::write(fd_, p + done, size_t(bytes - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      QVLOG("error - writing '%s' failed: %s", targetPath_.toStdString().c_str(),
            n < 0 ? std::strerror(errno) : "nothing written");
      break;
    }
    done += n;
  }
  return done;
}

bool QVPcmFile::writeAt(int64_t offset, void const* data, size_t bytes) {
  if (!isOpen() || !writing_) return false;
  auto const* p = static_cast<unsigned char const*>(data);
  size_t done = 0;
  while (done < bytes) {
    // pwrite does not move the position, so sizes can be patched between appends.
    ssize_t n = ::pwrite(fd_, p + done, bytes - done, off_t(offset + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool QVPcmFile::truncateTo(int64_t bytes) {
  if (!isOpen() || !writing_) return false;
  // ftruncate leaves the position where it was: cutting 110 bytes to 108 without the lseek would
  // make the next write leave two zero bytes.
  return ::ftruncate(fd_, off_t(bytes)) == 0 && ::lseek(fd_, off_t(bytes), SEEK_SET) == off_t(bytes);
}

int64_t QVPcmFile::read(void* data, int64_t bytes) {
  if (!isOpen() || writing_ || bytes <= 0) return 0;
  auto* p = static_cast<unsigned char*>(data);
  int64_t done = 0;
  while (done < bytes) {
    ssize_t n = ::read(fd_, p + done, size_t(bytes - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

bool QVPcmFile::seek(int64_t offset) {
  return isOpen() && offset >= 0 && ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset);
}

int64_t QVPcmFile::sizeBytes() const {
  struct stat st;
  // bytesFrom() in QVPcmCodec turns the -1 into 0 bytes available.
  if (!isOpen() || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

bool QVPcmFile::finish() {
  if (!isOpen()) return false;
  bool ok;
  if (replacement_.isOpen()) {
    ok = replacement_.commit();
  } else {
    // A failed close matters only after writing, where data may be lost.
    ok = ::close(fd_) == 0 || !writing_;
  }
  // Cleared even on failure, so the destructor cannot close a number that has since been reused.
  fd_ = -1;
  writing_ = false;
  if (!ok) QVLOG("error - could not complete '%s'", targetPath_.toStdString().c_str());
  return ok;
}

void QVPcmFile::close() {
  if (replacement_.isOpen()) {
    replacement_.abandon();  // a published file stays
  } else if (isOpen()) {
    ::close(fd_);
  }
  fd_ = -1;
  writing_ = false;
}

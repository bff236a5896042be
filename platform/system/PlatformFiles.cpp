#include "platform/system/PlatformFiles.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCopyBufferBytes = 1 << 16;

bool isUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

int copyThroughBuffer(int sourceFd, int targetFd, off_t from) {
  std::vector<char> buffer(kCopyBufferBytes);
  off_t offset = from;
  for (;;) {
    ssize_t n = ::pread(sourceFd, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(targetFd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      done += w;
    }
    offset += n;
  }
}

}  // namespace

namespace platform {

int copyFileContent(int sourceFd, int targetFd) {
  struct stat info;
  if (::fstat(sourceFd, &info) != 0) return errno;
  if (::ioctl(targetFd, FICLONE, sourceFd) == 0) {
    return ::lseek(targetFd, 0, SEEK_END) < 0 || ::lseek(sourceFd, 0, SEEK_END) < 0 ? errno : 0;
  }
  off_t sourceOffset = 0;
  while (sourceOffset < info.st_size) {
    ssize_t n = ::copy_file_range(sourceFd, &sourceOffset, targetFd, nullptr,
                                  static_cast<size_t>(info.st_size - sourceOffset), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (isUnsupported(errno) || errno == EXDEV || errno == EINVAL)) break;
    if (n < 0) return errno;
    if (n == 0) break;  // the file shrank meanwhile, or the rest comes through the buffer
  }
  // Whatever copy_file_range did not take (or all of it, where it is not offered).
  return copyThroughBuffer(sourceFd, targetFd, sourceOffset);
}

int copyExtendedAttributes(int sourceFd, int targetFd) {
  ssize_t listBytes = ::flistxattr(sourceFd, nullptr, 0);
  if (listBytes < 0) return isUnsupported(errno) ? 0 : errno;
  std::vector<char> names(static_cast<size_t>(listBytes) + 1);
  listBytes = ::flistxattr(sourceFd, names.data(), names.size());
  if (listBytes < 0) return errno;
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(listBytes);) {
    char const* name = names.data() + at;
    at += std::strlen(name) + 1;
    ssize_t valueBytes = ::fgetxattr(sourceFd, name, nullptr, 0);
    if (valueBytes < 0) return errno;
    value.resize(static_cast<size_t>(valueBytes) + 1);
    valueBytes = ::fgetxattr(sourceFd, name, value.data(), value.size());
    if (valueBytes < 0) return errno;
    if (::fsetxattr(targetFd, name, value.data(), static_cast<size_t>(valueBytes), 0) != 0) {
      // Labels of the system's own name spaces may be the kernel's to give (a security
      // label the new file already got from its folder); the user's attributes must carry.
      bool userAttribute = std::strncmp(name, "user.", 5) == 0;
      if (userAttribute || (errno != EPERM && errno != EACCES)) return errno;
    }
  }
  return 0;
}

}  // namespace platform

#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/QVLogging.h"

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string folderOf(std::string const& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool writeFileAtomically(std::string const& path, std::string_view bytes, mode_t mode) {
  if (path.empty()) {
    QVLOG("error: cannot write a file without a path");
    return false;
  }
  std::string folder = folderOf(path);
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Hidden and unique, so that a folder listing never shows a half-written file and two
  // writers never share one temporary.
  std::string tmpl = folder + "/." + name + ".XXXXXX";
  std::vector<char> tmpPath(tmpl.begin(), tmpl.end());
  tmpPath.push_back('\0');

  int fd = ::mkostemp(tmpPath.data(), O_CLOEXEC);
  if (fd < 0) {
    QVLOG("error: cannot create a temporary file for '%s': %s", path.c_str(), std::strerror(errno));
    return false;
  }
  char const* stage = nullptr;
  if (::fchmod(fd, mode) != 0) {
    stage = "set the permissions of";
  } else if (!writeAll(fd, bytes)) {
    stage = "write";
  } else if (::fsync(fd) != 0) {
    stage = "flush";
  }
  int savedErrno = errno;
  if (::close(fd) != 0 && stage == nullptr) {
    stage = "close";
    savedErrno = errno;
  }
  if (stage == nullptr && ::rename(tmpPath.data(), path.c_str()) != 0) {
    stage = "replace";
    savedErrno = errno;
  }
  if (stage != nullptr) {
    ::unlink(tmpPath.data());
    QVLOG("error: cannot %s '%s': %s", stage, path.c_str(), std::strerror(savedErrno));
    return false;
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

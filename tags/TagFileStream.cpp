#include "tags/TagFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "common/QVLogging.h"

namespace {

std::string resolveLinks(std::string const& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

std::string folderOf(std::string const& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

TagFileStream::TagFileStream(std::string const& utf8Path) : path_(utf8Path), target_(resolveLinks(utf8Path)) {
  original_ = std::make_unique<TagLib::FileStream>(path_.c_str(), true);
}

TagFileStream::~TagFileStream() { rollback(); }

TagLib::IOStream* TagFileStream::active() const {
  if (copy_) return copy_.get();
  return original_.get();
}

bool TagFileStream::ensureCopy() {
  if (failed_) return false;
  if (copy_) return true;
  if (readOnly()) {
    QVLOG("tag: %s cannot be written (read-only file or folder)", target_.c_str());
    failed_ = true;
    return false;
  }
  long const position = original_->tell();
  long const bytes = original_->length();
  original_->seek(0);
  TagLib::ByteVector content = original_->readBlock(static_cast<unsigned long>(bytes));
  original_->seek(position);
  if (bytes < 0 || content.size() != static_cast<unsigned int>(bytes)) {
    QVLOG("tag: cannot read %s whole to write its tags", target_.c_str());
    failed_ = true;
    return false;
  }
  copy_ = std::make_unique<TagLib::ByteVectorStream>(content);
  copy_->seek(position);
  return true;
}

bool TagFileStream::writeCopy(int fd) {
  TagLib::ByteVector const& content = *copy_->data();
  char const* data = content.data();
  size_t bytes = content.size();
  while (bytes > 0) {
    ssize_t n = ::write(fd, data, bytes);
    if (n < 0) return false;
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0;
}

bool TagFileStream::commit() {
  if (failed_) {
    rollback();
    return false;
  }
  if (!copy_) return true;
  // The new file is written beside the old one so that the rename stays on one file system
  // and the file's name always holds a whole file, the old one or the new one.
  std::string pattern = folderOf(target_) + "/.vmtag-XXXXXX";
  std::vector<char> tempPath(pattern.begin(), pattern.end());
  tempPath.push_back('\0');
  int fd = ::mkstemp(tempPath.data());
  if (fd < 0) {
    QVLOG("tag: cannot create a temporary file beside %s", target_.c_str());
    rollback();
    return false;
  }
  struct stat info;
  bool ok = ::stat(target_.c_str(), &info) == 0 && ::fchmod(fd, info.st_mode & 07777) == 0;
  if (ok && ::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Only a different owner is lost (we may not give files away); the file stays usable.
  }
  ok = ok && writeCopy(fd);
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tempPath.data(), target_.c_str()) == 0;
  if (!ok) {
    QVLOG("tag: cannot write the retagged %s; it is left as it was", target_.c_str());
    ::unlink(tempPath.data());
    rollback();
    return false;
  }
  long const position = copy_->tell();
  copy_.reset();
  original_ = std::make_unique<TagLib::FileStream>(path_.c_str(), true);
  original_->seek(position);
  return true;
}

void TagFileStream::rollback() {
  copy_.reset();
  failed_ = false;
}

TagLib::FileName TagFileStream::name() const { return path_.c_str(); }

TagLib::ByteVector TagFileStream::readBlock(unsigned long length) { return active()->readBlock(length); }

void TagFileStream::writeBlock(TagLib::ByteVector const& data) {
  if (ensureCopy()) copy_->writeBlock(data);
}

void TagFileStream::insert(TagLib::ByteVector const& data, unsigned long start, unsigned long replace) {
  if (!ensureCopy()) return;
  // A damaged header can make a tag writer replace bytes past the end of the file. A file
  // takes that (the gap reads as zeros, nothing beyond the end is there to replace); the
  // memory copy would move a negative amount of bytes. So the copy is given what a file does.
  unsigned long const size = static_cast<unsigned long>(std::max(copy_->length(), 0L));
  if (start > size) copy_->truncate(static_cast<long>(start));
  replace = std::min(replace, std::max(size, start) - start);
  copy_->insert(data, start, replace);
}

void TagFileStream::removeBlock(unsigned long start, unsigned long length) {
  if (ensureCopy()) copy_->removeBlock(start, length);
}

bool TagFileStream::readOnly() const {
  if (copy_) return false;
  // Replacing the file needs a writable folder; a file its owner made read-only stays as it is.
  return !isOpen() || ::access(target_.c_str(), W_OK) != 0 || ::access(folderOf(target_).c_str(), W_OK) != 0;
}

bool TagFileStream::isOpen() const { return original_ && original_->isOpen(); }

void TagFileStream::seek(long offset, Position p) { active()->seek(offset, p); }

void TagFileStream::clear() { active()->clear(); }

long TagFileStream::tell() const { return active()->tell(); }

long TagFileStream::length() { return active()->length(); }

void TagFileStream::truncate(long length) {
  if (ensureCopy()) copy_->truncate(length);
}

/*
 * Sends each stream call to one of two streams: active() picks copy_ once it exists and original_
 * before that. The writing calls first pass ensureCopy(), which sets copy_ up or latches failed_.
 * After its writes the owner calls commit(), which checks the result and makes it the file, or
 * rollback(), which drops it and clears failed_ so that a new attempt can start.
 */
#include "tags/TagFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "common/QVLogging.h"

namespace {

// A path that cannot be resolved, such as one to a missing file, is kept as given.
std::string resolveLinks(std::string const& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

std::mutex settingsLock;
// Hands out a reference, so the caller must hold settingsLock while using it; backupFolder()
// returns a copy for that reason.
std::string& backupFolderSetting() {
  static std::string folder;
  return folder;
}

}  // namespace

std::function<bool()>& TagFileStream::beforeReplaceHook() {
  static std::function<bool()> hook;
  return hook;
}

void TagFileStream::setBeforeReplaceHookForTests(std::function<bool()> hook) { beforeReplaceHook() = std::move(hook); }

void TagFileStream::setBackupFolder(std::string const& folder) {
  std::lock_guard<std::mutex> lock(settingsLock);
  backupFolderSetting() = folder;
}

std::string TagFileStream::backupFolder() {
  std::lock_guard<std::mutex> lock(settingsLock);
  return backupFolderSetting();
}

// The original is opened read-only (`true`), so no write can reach the file through original_.
TagFileStream::TagFileStream(std::string const& utf8Path) : path_(utf8Path), target_(resolveLinks(utf8Path)) {
  original_ = std::make_unique<TagLib::FileStream>(path_.c_str(), true);
}

TagFileStream::~TagFileStream() { rollback(); }

TagLib::IOStream* TagFileStream::active() const {
  if (copy_) return copy_.get();
  return original_.get();
}

bool TagFileStream::ensureCopy() {
  // TagLib's writing calls return nothing, so a failure is remembered: later writes are dropped
  // and commit() reports it.
  if (failed_) return false;
  if (copy_) return true;
  if (readOnly()) {
    QVLOG("tag: %s cannot be written (read-only file or folder)", target_.c_str());
    failed_ = true;
    return false;
  }
  if (!folderWritable()) return startInPlace();
  int const source = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  // Owner-only until the attributes carry over, so that no one else reads a half copy.
  bool ok = source >= 0 && replacement_.open(target_, 0600) && replacement_.copyContentFrom(source) &&
            replacement_.carryOverAttributesFrom(target_);
  // Closed before the result is looked at, so that success and failure both release it.
  if (source >= 0) ::close(source);
  if (!ok) {
    QVLOG("tag: cannot make a copy of %s to write its tags into", target_.c_str());
    replacement_.abandon();
    failed_ = true;
    return false;
  }
  copy_ = std::make_unique<TagDiskCopy>(replacement_.fd(), path_);
  // TagLib seeks first and writes afterwards. The seek went to original_, so its position must
  // carry over or the first write would land at 0.
  copy_->seek(original_->tell());
  return true;
}

bool TagFileStream::checkWritten(WriteCheck const& check, int beforeFd) {
  if (check) {
    // The check gets streams of its own, starting at 0, so its seeks and read errors do not touch
    // the position or the failure latch of copy_.
    TagDiskCopy written(copy_->fd(), path_);
    TagDiskCopy before(beforeFd, path_);
    if (!check(written, before)) {
      QVLOG("tag: the retagged %s did not read back as written; it is left as it was", target_.c_str());
      return false;
    }
  }
  if (beforeReplaceHook() && !beforeReplaceHook()()) {
    QVLOG("tag: saving %s was stopped before the file was replaced", target_.c_str());
    return false;
  }
  return true;
}

bool TagFileStream::commit(WriteCheck const& check) {
  // Two kinds of failure meet here: failed_ says that writing could not be set up, copy_->failed()
  // that reading or writing the copy went wrong.
  if (failed_ || (copy_ && copy_->failed())) {
    if (copy_) QVLOG("tag: writing the retagged copy of %s failed; the file is left as it was", target_.c_str());
    rollback();
    return false;
  }
  if (!copy_) return true;
  // Must branch off before target_ is opened: when written in place, that file already holds the
  // new bytes and could not serve as the "before" side.
  if (inPlaceFd_ >= 0) return commitInPlace(check);
  int const beforeFd = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  // If the old file cannot be opened there is nothing to check against, and the save is refused.
  bool const checked = beforeFd >= 0 && checkWritten(check, beforeFd);
  if (beforeFd >= 0) ::close(beforeFd);
  if (!checked) {
    rollback();
    return false;
  }
  long const position = copy_->tell();
  // copy_ only borrows the descriptor of replacement_, so it goes first; its position was taken
  // just before.
  copy_.reset();
  if (!replacement_.commit()) {
    QVLOG("tag: cannot write the retagged %s; it is left as it was", target_.c_str());
    rollback();
    return false;
  }
  // After the rename the old stream would still read the replaced file, because an open descriptor
  // follows the file and not its name. Opening the path again gets the new one.
  original_ = std::make_unique<TagLib::FileStream>(path_.c_str(), true);
  original_->seek(position);
  return true;
}

// Also run by the destructor and after a failed commit(), so it must work with nothing pending.
void TagFileStream::rollback() {
  if (inPlaceFd_ >= 0 || backupFd_ >= 0) rollbackInPlace();
  copy_.reset();
  replacement_.abandon();
  failed_ = false;
}

TagLib::FileName TagFileStream::name() const { return path_.c_str(); }

TagLib::ByteVector TagFileStream::readBlock(unsigned long length) { return active()->readBlock(length); }

void TagFileStream::writeBlock(TagLib::ByteVector const& data) {
  if (ensureCopy()) copy_->writeBlock(data);
}

void TagFileStream::insert(TagLib::ByteVector const& data, unsigned long start, unsigned long replace) {
  if (ensureCopy()) copy_->insert(data, start, replace);
}

void TagFileStream::removeBlock(unsigned long start, unsigned long length) {
  if (ensureCopy()) copy_->removeBlock(start, length);
}

// Once a copy exists the answer stays false, so that TagLib does not stop in the middle of a save.
// Before that, a writable file in a read-only folder gives false with a backup folder set and true
// without one.
bool TagFileStream::readOnly() const {
  if (copy_) return false;
  // A file its owner made read-only stays as it is; one in a read-only folder is written in
  // place only when its backup has somewhere to go.
  return !isOpen() || ::access(target_.c_str(), W_OK) != 0 || (!folderWritable() && backupFolder().empty());
}

// Creating the temporary file and renaming it need write permission on the folder, whatever the
// file's own permissions are.
bool TagFileStream::folderWritable() const { return ::access(folderOfPath(target_).c_str(), W_OK) == 0; }

bool TagFileStream::isOpen() const { return original_ && original_->isOpen(); }

// Seeking alone makes no copy.
void TagFileStream::seek(long offset, Position p) { active()->seek(offset, p); }

void TagFileStream::clear() { active()->clear(); }

long TagFileStream::tell() const { return active()->tell(); }

long TagFileStream::length() { return active()->length(); }

// Even cutting the file goes through the copy, so the original keeps its length until commit().
void TagFileStream::truncate(long length) {
  if (ensureCopy()) copy_->truncate(length);
}

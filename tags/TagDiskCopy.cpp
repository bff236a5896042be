/*
 * Edits a file through its descriptor with positioned calls, so position_ alone says where the
 * next block is read or written. insert() and removeBlock() shift the tail with moveTail() and cut
 * off what is left over when the file shrinks. A failure sets failed_, which nothing here clears;
 * from then on writeAt() and moveTail() do no more work, and the owner must ask failed() before it
 * uses the result.
 */
#include "tags/TagDiskCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kMoveBufferBytes = 256 * 1024;

}  // namespace

TagDiskCopy::TagDiskCopy(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

int64_t TagDiskCopy::sizeBytes() {
  struct stat info;
  if (::fstat(fd_, &info) != 0) {
    failed_ = true;
    return 0;
  }
  return int64_t(info.st_size);
}

// pwrite may take fewer bytes than asked, so the loop goes on with the rest. A result of 0 counts
// as a failure, since retrying it could loop forever.
bool TagDiskCopy::writeAt(int64_t offset, char const* data, size_t bytes) {
  while (bytes > 0 && !failed_) {
    ssize_t n = ::pwrite(fd_, data, bytes, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    data += n;
    offset += n;
    bytes -= size_t(n);
  }
  return !failed_;
}

TagLib::ByteVector TagDiskCopy::readBlock(unsigned long length) {
  // The block is sized by what the file still holds, so a huge `length` allocates no more than
  // that, and a position past the end gives an empty block.
  int64_t available = std::max<int64_t>(sizeBytes() - position_, 0);
  TagLib::ByteVector block(static_cast<unsigned int>(std::min<int64_t>(int64_t(length), available)), '\0');
  size_t done = 0;
  while (done < block.size()) {
    ssize_t n = ::pread(fd_, block.data() + done, block.size() - done, off_t(position_ + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Reaching the end (n == 0) only shortens the block; a read error alone sets the latch.
      failed_ = n < 0 || failed_;
      break;
    }
    done += size_t(n);
  }
  block.resize(static_cast<unsigned int>(done));
  position_ += int64_t(done);
  return block;
}

void TagDiskCopy::writeBlock(TagLib::ByteVector const& data) {
  if (writeAt(position_, data.data(), data.size())) position_ += int64_t(data.size());
}

bool TagDiskCopy::moveTail(int64_t from, int64_t shift) {
  int64_t const end = sizeBytes();
  if (failed_ || from >= end || shift == 0) return !failed_;
  std::vector<char> buffer(size_t(std::min(kMoveBufferBytes, end - from)));
  // Growing moves from the end backwards, shrinking from the start forwards, so that no byte
  // is overwritten before it was moved.
  int64_t remaining = end - from;
  while (remaining > 0 && !failed_) {
    int64_t piece = std::min<int64_t>(remaining, int64_t(buffer.size()));
    // With from = 100, end = 700 and blocks of 256 (all in KiB), growing reads at 444, 188 and
    // 100, while shrinking reads at 100, 356 and 612.
    int64_t at = shift > 0 ? from + remaining - piece : end - remaining;
    ssize_t n = ::pread(fd_, buffer.data(), size_t(piece), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    // The piece lies inside the measured size, so a short read is an error here, unlike in
    // readBlock().
    if (n != piece) {
      failed_ = true;
      break;
    }
    writeAt(at + shift, buffer.data(), size_t(piece));
    remaining -= piece;
  }
  return !failed_;
}

void TagDiskCopy::insert(TagLib::ByteVector const& data, unsigned long start, unsigned long replace) {
  int64_t const size = sizeBytes();
  int64_t const from = int64_t(start);
  // Past the end a file reads as zeros up to the start, and nothing there is replaced.
  if (from > size) truncate(static_cast<long>(from));
  // Compared unsigned: a length near the type's limit must not turn negative.
  int64_t const replaced = int64_t(std::min<uint64_t>(replace, uint64_t(std::max<int64_t>(size - from, 0))));
  // In a 1000-byte file, 300 bytes replacing the first 100 give a shift of +200 and a size of
  // 1200; 40 bytes replacing them give -60 and a size of 940.
  int64_t const shift = int64_t(data.size()) - replaced;
  if (shift > 0) {
    moveTail(from + replaced, shift);
  } else if (shift < 0) {
    moveTail(from + replaced, shift);
    // After a move towards the start, the last bytes of the old tail are still there a second time
    // and must be cut off.
    truncate(static_cast<long>(std::max(size, from) + shift));
  }
  // The data goes in last, because when growing it covers the place the tail has just left.
  if (writeAt(from, data.data(), data.size())) position_ = from + int64_t(data.size());
}

void TagDiskCopy::removeBlock(unsigned long start, unsigned long length) {
  int64_t const size = sizeBytes();
  int64_t const from = int64_t(start);
  if (from >= size || length == 0) return;
  int64_t const removed = int64_t(std::min<uint64_t>(length, uint64_t(size - from)));
  moveTail(from + removed, -removed);
  truncate(static_cast<long>(size - removed));
}

// Held at 0 but not at the end: a write further out leaves a gap that reads as zeros.
void TagDiskCopy::seek(long offset, Position p) {
  int64_t base = p == Beginning ? 0 : p == Current ? position_ : sizeBytes();
  position_ = std::max<int64_t>(base + offset, 0);
}

void TagDiskCopy::truncate(long length) {
  // ftruncate also lengthens a file, which insert() relies on for a start past the end.
  if (::ftruncate(fd_, off_t(std::max(length, 0L))) != 0) failed_ = true;
}

// TagDiskCopy: the stream a tag save writes into, over the descriptor of a copy of the audio
// file made beside it. It moves data with positioned reads and writes through a small buffer,
// so a save costs a few hundred kilobytes of memory whatever the file's size, and every
// failed read or write is seen (TagLib's own file stream ignores them) and latched: the copy
// is then never put in the file's place.
//
// Does not own the descriptor. Used by one thread, through the TagFileStream that holds it.
#pragma once

#include <taglib/tiostream.h>

#include <cstdint>
#include <string>

class TagDiskCopy : public TagLib::IOStream {
 public:
  // `fd` is open for reading and writing; `name` is what name() answers (TagLib picks the
  // format by its extension).
  TagDiskCopy(int fd, std::string name);

  bool failed() const { return failed_; }
  int fd() const { return fd_; }

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(TagLib::ByteVector const& data) override;
  void insert(TagLib::ByteVector const& data, unsigned long start = 0, unsigned long replace = 0) override;
  void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
  bool readOnly() const override { return false; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p = Beginning) override;
  void clear() override {}
  long tell() const override { return static_cast<long>(position_); }
  long length() override { return static_cast<long>(sizeBytes()); }
  void truncate(long length) override;

 private:
  int64_t sizeBytes();
  bool writeAt(int64_t offset, char const* data, size_t bytes);
  // Moves the bytes from `from` to the end of the file by `shift` bytes (either way).
  bool moveTail(int64_t from, int64_t shift);

  int const fd_;
  std::string const name_;
  int64_t position_ = 0;
  bool failed_ = false;
};

// TagFileStream: the stream TagLib reads and writes one audio file through. TagLib edits a
// file in place, moving the audio to make room for a bigger tag; a save that fails half-way
// (full disk, I/O error, a bug in a tag writer) would leave a file with neither the old nor
// the new tag, and possibly without its audio. So this stream never writes to the file
// itself: reads go to the file, the first write copies it on disk to a temporary file in the
// same folder (sharing its blocks where the file system can) and every later read and write
// goes to that copy. The file is never held in memory, whatever its size. commit() replaces
// the file with the copy in one rename; rollback() throws the copy away and the file is as it
// was.
//
// Used by one thread at a time, like the QVTag that owns it. The file's owner (where we may
// give it), permissions and extended attributes are kept; a symbolic link stays a link and the
// file it points to is the one replaced.
#pragma once

#include <memory>
#include <string>

#include <taglib/tfilestream.h>
#include <taglib/tiostream.h>

#include "common/AtomicFile.h"
#include "tags/TagDiskCopy.h"

class TagFileStream : public TagLib::IOStream {
 public:
  explicit TagFileStream(std::string const& utf8Path);
  ~TagFileStream() override;  // an uncommitted copy is thrown away
  TagFileStream(TagFileStream const&) = delete;
  TagFileStream& operator=(TagFileStream const&) = delete;

  // Moves the written copy over the file. True when nothing was written or the copy is now
  // the file; false (and the copy thrown away) when any write failed or the rename did.
  bool commit();
  void rollback();
  // A write was attempted and could not be carried out; commit() will refuse.
  bool failed() const { return failed_; }
  bool hasPendingCopy() const { return copy_ != nullptr; }

  TagLib::FileName name() const override;
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(TagLib::ByteVector const& data) override;
  void insert(TagLib::ByteVector const& data, unsigned long start = 0, unsigned long replace = 0) override;
  void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
  bool readOnly() const override;
  bool isOpen() const override;
  void seek(long offset, Position p = Beginning) override;
  void clear() override;
  long tell() const override;
  long length() override;
  void truncate(long length) override;

 private:
  TagLib::IOStream* active() const;
  bool ensureCopy();

  std::string path_;      // as given: TagLib picks the format by its extension
  std::string target_;    // the file actually replaced (symbolic links resolved)
  std::unique_ptr<TagLib::FileStream> original_;
  QVAtomicFileWriter replacement_;
  std::unique_ptr<TagDiskCopy> copy_;  // over replacement_'s descriptor
  bool failed_ = false;
};

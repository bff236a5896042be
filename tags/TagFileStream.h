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
// A file its owner may write in a folder nobody may write in cannot be replaced by a rename.
// Then a backup of it goes to the backup folder (the application's data folder) and is
// compared with the file, the writes go to the file itself, and any failure, up to the final
// check, copies the backup back over it.
//
// Before the new bytes become the file, commit() lets its caller check them against the file
// as it was (the tags read back, the audio untouched).
//
// Used by one thread at a time, like the QVTag that owns it. The file's owner (where we may
// give it), permissions and extended attributes are kept; a symbolic link stays a link and the
// file it points to is the one replaced.
#pragma once

#include <functional>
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

  // Reads the new bytes (`written`) and the file as it was (`before`); false refuses them.
  using WriteCheck = std::function<bool(TagLib::IOStream& written, TagLib::IOStream& before)>;

  // Moves the written copy over the file. True when nothing was written or the copy is now
  // the file; false (and the copy thrown away) when any write failed, the check refused the
  // new bytes, or the rename did.
  bool commit(WriteCheck const& check = {});
  void rollback();
  // A write was attempted and could not be carried out; commit() will refuse.
  bool failed() const { return failed_; }
  bool hasPendingCopy() const { return copy_ != nullptr; }

  // Where the backups of files written in place go; empty (the default) refuses such files.
  // Set once at start-up.
  static void setBackupFolder(std::string const& folder);
  // Tests: runs after the new bytes are written and checked, just before they become the
  // file; returning false fails the save there.
  static void setBeforeReplaceHookForTests(std::function<bool()> hook);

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
  bool folderWritable() const;
  static std::string backupFolder();
  static std::function<bool()>& beforeReplaceHook();
  bool checkWritten(WriteCheck const& check, int beforeFd);

  // Writing in place, with a backup (TagFileStream_InPlace.cpp).
  bool startInPlace();
  bool commitInPlace(WriteCheck const& check);
  void rollbackInPlace();
  void dropBackup();

  std::string path_;      // as given: TagLib picks the format by its extension
  std::string target_;    // the file actually replaced (symbolic links resolved)
  std::unique_ptr<TagLib::FileStream> original_;
  QVAtomicFileWriter replacement_;
  std::unique_ptr<TagDiskCopy> copy_;  // over replacement_'s descriptor
  bool failed_ = false;
  int inPlaceFd_ = -1;  // the file itself, open for writing, while written in place
  int backupFd_ = -1;
  std::string backupPath_;
};

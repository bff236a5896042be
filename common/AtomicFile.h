// Replacing a file so that a crash, a full disk or a failed write never leaves it half
// written: the bytes go to a temporary file in the same folder, every write, the fsync and
// the close are checked, and only then is the temporary renamed over the target. Every
// "write beside, then rename" of the system goes through QVAtomicFileWriter: settings, the
// database, lists, exports, tag saves, recordings and extracted archive entries.
//
// One writer is used by one thread; any number of writers may run at once, each on its own
// temporary. Two writers of the same path each produce a whole file, the last rename wins.
//
// Temporaries are named ".<name>.vmtmp-XXXXXX". One left by a process that was killed is
// removed the first time this process writes into that folder (or when sweepWriteLeftovers
// is called for it), but only when it is older than this process: a temporary of a save
// running now is never touched, and neither is any other file.
#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

class QVAtomicFileWriter : private std::streambuf {
 public:
  QVAtomicFileWriter();
  ~QVAtomicFileWriter() override;  // an uncommitted temporary is removed
  QVAtomicFileWriter(QVAtomicFileWriter const&) = delete;
  QVAtomicFileWriter& operator=(QVAtomicFileWriter const&) = delete;

  // Creates the temporary beside `path` with permission `mode` (0600 for files that hold
  // secrets), applied before the first byte is written. False, logged, when it cannot.
  bool open(std::string const& path, mode_t mode = 0644);
  bool isOpen() const { return fd_ >= 0; }
  // The descriptor of the temporary (or, once published, of the file); -1 when not open.
  int fd() const { return fd_; }
  std::string const& temporaryPath() const { return tempPath_; }
  std::string const& targetPath() const { return target_; }

  // Appending. A failed write latches: later writes do nothing and commit() refuses.
  bool write(std::string_view bytes);
  // A buffered stream over write(), in the "C" locale.
  std::ostream& out() { return stream_; }
  // Makes the temporary's content equal to `sourceFd`'s from its start, sharing the blocks
  // where the file system can (a reflink), else copying in the kernel, never through memory
  // of the file's size. The temporary must still be empty.
  bool copyContentFrom(int sourceFd);
  // Gives the temporary the owner, group, permissions and extended attributes of `source`.
  // The owner is kept when the system lets us give the file away; the rest must carry over.
  bool carryOverAttributesFrom(std::string const& source);

  // Gives the temporary the target's name at once and goes on writing into it: a file that
  // must be usable while it grows (a recording) and survive the process being killed.
  bool publish();
  // Flushes, syncs, closes and (unless published) renames over the target. False, logged,
  // when any step failed; the temporary is then removed and the target is as it was.
  bool commit();
  // Drops the temporary (a published file stays, closed).
  void abandon();
  bool failed() const { return failed_; }

 private:
  int overflow(int c) override;
  int sync() override;
  bool flushBuffer();
  void fail(char const* stage, int error);

  std::unique_ptr<char[]> buffer_;
  std::ostream stream_;
  std::string target_;
  std::string tempPath_;
  int fd_ = -1;
  bool failed_ = false;
  bool published_ = false;
};

// Writes `bytes` through a QVAtomicFileWriter. Returns false on any failure, logs why, and
// leaves the old file (if any) exactly as it was.
bool writeFileAtomically(std::string const& path, std::string_view bytes, mode_t mode = 0644);

// Removes the temporaries an interrupted save left in `folder` (see above). Each folder is
// swept once per process; later calls for it return at once.
void sweepWriteLeftovers(std::string const& folder);

// The folder part of a path: "." for a bare name, "/" for a file in the root.
std::string folderOfPath(std::string const& path);

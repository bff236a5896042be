// What the database file holds, so that the save at close can leave a file alone that already
// holds the whole library: at 100 000 tracks writing it and flushing it to disk is most of the
// time from the request to close to the process's exit.
//
// The records are compared by their change count (every store and erase counts), the lists by
// their whole file image (rows, cursors, names: whatever the file keeps of them), and the file
// by its size and time of change, so a file another program replaced meanwhile is written
// again. Anything not known to match counts as a difference: a file never read or written
// whole, one read with damage or with records the load had to complete.
#include <filesystem>
#include <optional>
#include <system_error>

#include "database/QVDatabase.h"

namespace {

struct FileStamp {
  std::filesystem::file_time_type changed{};
  uintmax_t size = 0;
  bool operator==(FileStamp const&) const = default;
};

// Nothing when the file cannot be looked at: a missing file never matches.
std::optional<FileStamp> stampOf(std::string const& path) {
  std::error_code error;
  FileStamp stamp;
  stamp.changed = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  stamp.size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return stamp;
}

}  // namespace

struct QVDatabase::FileHeld {
  std::string path;
  FileStamp stamp;
  uint64_t recordChanges = 0;
  std::vector<QVList::FileImage> lists;
};

std::shared_ptr<QVDatabase::FileHeld> QVDatabase::stampFile(std::string const& path) {
  std::optional<FileStamp> stamp = stampOf(path);
  if (!stamp) return nullptr;
  auto held = std::make_shared<FileHeld>();
  held->path = path;
  held->stamp = *stamp;
  return held;
}

void QVDatabase::noteFileHeld(std::shared_ptr<FileHeld> stamped, uint64_t recordChanges,
                              std::vector<QVList::FileImage> lists) {
  if (stamped) {
    stamped->recordChanges = recordChanges;
    stamped->lists = std::move(lists);
  }
  fileHeld_ = std::move(stamped);
}

void QVDatabase::forgetFileHeld() { fileHeld_.reset(); }

bool QVDatabase::fileHoldsLibrary(std::string const& path) {
  if (!fileHeld_ || fileHeld_->path != path) return false;
  if (stampOf(path) != std::optional<FileStamp>(fileHeld_->stamp)) return false;
  // Read with no lock: every store counts under the lock held exclusive, and a store racing
  // this look is one the close would miss as well.
  if (records_.changeCount() != fileHeld_->recordChanges) return false;
  return QVList::persistentListImages() == fileHeld_->lists;
}

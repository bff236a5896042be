// Adding files and folders: the file filter, filling a record from the file's tags, the
// worker's handling of one request (a file, a folder, a folder with its sub-folders) and the
// synchronous add of a file loaded onto a deck.
//
// The worker and addFileNow both look a path up under the shared lock before reading its
// tags (a known path costs no file access), and look it up again under the exclusive lock
// before storing: two threads adding one path at once must still leave one record.
//
// The worker's requests name their list by its serial and find it through the registry for
// every row: a list removed (and deleted) while its adds are queued or in progress is never
// touched again, and a folder walk for it ends.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <set>
#include <utility>

#include "common/FileUtils.h"
#include "common/KaraokeZip.h"
#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

bool isPlayableExtension(std::u16string const& ext) {
  static char16_t const* const kAccepted[] = {
      u"mp3", u"m4a", u"mp4",  u"ogg", u"wma", u"aif",  u"aiff", u"fla",  u"flac", u"wav",
      u"au",  u"aac", u"m3e",  u"cda", u"avi", u"asf",  u"flv",  u"m4v",  u"mkv",  u"mpg",
      u"mpeg", u"divx", u"mpe", u"mov", u"wmv", u"cda$", u"aif$", u"aiff$"};
  for (char16_t const* accepted : kAccepted) {
    if (ext == accepted) return true;
  }
  return false;
}

// The types whose audio the tag reader understands: one it cannot read is no music at all.
bool tagReaderKnowsAudioOf(QVString const& path) {
  std::u16string const ext = path.getExt().asciiLowercase().utf16();
  for (char16_t const* known : {u"mp3", u"m4a", u"ogg", u"flac", u"fla", u"wav", u"aif", u"aiff", u"wma"}) {
    if (ext == known) return true;
  }
  return false;
}

// A name the library would take (its kind of file, not hidden), whatever the file is.
bool takesName(QVString const& path) {
  QVString const name = path.getNameAndExt();
  if (name.isEmpty() || name.utf16()[0] == u'.') return false;
  std::u16string const ext = path.getExt().asciiLowercase().utf16();
  return isPlayableExtension(ext) || ext == u"zip";
}

// Neither a file nor a folder (a pipe, a device, a socket, or a link to one): never read, since
// a pipe waits for a writer and a device never ends.
bool isSpecialFile(QVString const& path) {
  struct stat st {};
  return ::stat(path.toStdString().c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

TQVListTrack plainRow(int id) {
  TQVListTrack row;
  row.id = id;
  return row;
}

}  // namespace

// The folders a recursive walk has entered, by device and inode: a link back to a folder
// already on the way (or seen before) is not entered again, so a link loop ends.
struct QVDatabase::FolderWalk {
  std::set<std::pair<dev_t, ino_t>> entered;
  bool targetGone = false;
  int specialFiles = 0;  // music by name, but pipes or devices: left out, and told once

  bool enter(QVString const& folder) {
    struct stat st {};
    if (::stat(folder.toStdString().c_str(), &st) != 0) return false;
    return entered.emplace(st.st_dev, st.st_ino).second;
  }
};

bool QVDatabase::isFileAccepted(QVString const& path, int checkExists) {
  if (!takesName(path)) return false;
  if (checkExists && !path.endsWith("$") && !FileExists(path)) return false;
  std::u16string const ext = path.getExt().asciiLowercase().utf16();
  if (ext == u"zip") return doesZipContainsCdg(path.toStdString().c_str());
  return true;
}

bool QVDatabase::fillTrackDetails(QVString const& path, TQVDatabaseTrack* record, QVTag* tag) {
  if (!record || !tag) return false;
  resetTrack(record, true);
  record->mediatype = getFileMediaType(path);
  if (!tag->open(path)) return false;
  for (int field = 0; field < kTagFieldCount; ++field) tag->getField(field, &record->tags[field]);
  record->gnr1 = QVTag::getGenreIdFromString(record->tag(TagFieldTypes::genr));
  int rate = 0, channels = 0, bits = 0, kbps = 0, lengthMs = 0, fileBytes = 0;
  if (tag->getAudioProperties(rate, channels, bits, kbps, lengthMs, fileBytes)) {
    record->duration_ms = lengthMs;
    record->size = fileBytes;
    // A header may declare anything (65535 channels at 4 GHz): no product may overflow.
    record->bitRate = static_cast<int>(std::clamp<int64_t>(int64_t(kbps) * 1000, -1, INT_MAX));
    record->sr = rate;
    record->ch = channels;
    record->bitDepth = bits;
    record->tag(TagFieldTypes::time) = tracktext::lengthText(lengthMs);
  } else if (tagReaderKnowsAudioOf(path)) {
    // Listed, so that the user sees what the folder held, but marked and never read again.
    record->unreadable = true;
    QVLOG("error: '%s' holds no readable audio: added as unreadable", path.toStdString().c_str());
  }
  record->dtAdded = static_cast<int64_t>(std::time(nullptr));
  tag->close();
  return true;
}

int QVDatabase::storeUnlessKnown(TQVDatabaseTrack* record) {
  prepareStoredTexts(record);
  ExclusiveHold guard(*this);
  // Stored meanwhile by another thread: that record is the track, this one is dropped.
  int known = records_.idOfPath(record->tag(TagFieldTypes::fnam));
  if (known != -1) return known;
  record->id = -1;
  return addOrUpdateInternal(record);
}

int QVDatabase::findOrStoreFile(QVString const& path, QVTag* tag) {
  {
    QVSharedLock guard(lock_);
    int known = records_.idOfPath(path);
    if (known != -1) return known;
  }
  TQVDatabaseTrack record;
  if (!fillTrackDetails(path, &record, tag)) return -1;
  return storeUnlessKnown(&record);
}

bool QVDatabase::addFileFromWorker(QVString const& path, uint64_t targetSerial) {
  int id = findOrStoreFile(path, &workerTag_);
  if (targetSerial == 0 || id < 0) return true;
  // Found again for every row: the list may have been removed (and deleted) meanwhile.
  return QVList::withRegisteredList(targetSerial, [id](QVList* list) { list->addLine(plainRow(id), -1, false, true); });
}

void QVDatabase::addFileNow(QVString const& path, QVList* target) {
  if (!isFileAccepted(path, 1)) return;
  QVTag tag;  // the worker's reader is the worker's alone
  int id = findOrStoreFile(path, &tag);
  if (target && id >= 0) target->addLine(plainRow(id), -1, true, true);
}

void QVDatabase::processAddRequest(QVAddRequest const& request) {
  switch (request.kind) {
    case 2:
      addDirAsync(request.path, 1, request.targetSerial);
      break;
    case 1:
      addDirAsync(request.path, 0, request.targetSerial);
      break;
    default:
      if (isFileAccepted(request.path, 0)) addFileFromWorker(request.path, request.targetSerial);
      break;
  }
  // Once per request, not once per row.
  if (request.targetSerial != 0) {
    QVList::withRegisteredList(request.targetSerial, [](QVList* list) { list->callListChangedCallback(); });
  }
}

void QVDatabase::addDirAsync(QVString const& folder, int recursive, uint64_t targetSerial) {
  FolderWalk walk;
  walk.enter(folder);
  addDirAsync(folder, recursive, targetSerial, walk);
  if (walk.specialFiles == 0) return;
  std::string const where = folder.toStdString();
  QVLOG("the folder '%s' holds %d special files that are left out", where.c_str(), walk.specialFiles);
  postUserNotice(std::to_string(walk.specialFiles) + (walk.specialFiles == 1 ? " file" : " files") + " in '" + where +
                 "'" + (recursive ? " and its folders" : "") +
                 (walk.specialFiles == 1 ? " was" : " were") +
                 " not added: named as music, but not ordinary files (pipes or devices, or links to them).");
}

void QVDatabase::addDirAsync(QVString const& folder, int recursive, uint64_t targetSerial, FolderWalk& walk) {
  // A walk for a list that was removed meanwhile ends at its next file.
  auto stopped = [this, &walk] { return walk.targetGone || stopAsyncOps_.load(std::memory_order_acquire); };
  if (stopped()) return;
  QVString base = folder;
  base.appendSeparatorIfNeeded();
  void* handle = nullptr;
  QVString name;
  bool isFolder = false;
  // Sub-folders first, depth first, then the folder's own files.
  if (recursive) {
    for (bool more = findFirst(folder, "*", &handle, &name, &isFolder); more && !stopped();
         more = findNext(handle, &name, &isFolder)) {
      if (!isFolder) continue;
      QVString sub = base + name;
      if (walk.enter(sub)) addDirAsync(sub, 1, targetSerial, walk);
    }
    if (handle) findClose(handle);
    handle = nullptr;
  }
  for (bool more = findFirst(folder, "*", &handle, &name, &isFolder); more && !stopped();
       more = findNext(handle, &name, &isFolder)) {
    if (isFolder) continue;
    serveQueries();  // a search or a sort does not wait for the rest of the folder
    QVString file = base + name;
    if (takesName(file) && isSpecialFile(file)) {
      ++walk.specialFiles;
      continue;
    }
    if (isFileAccepted(file, 0) && !addFileFromWorker(file, targetSerial)) walk.targetGone = true;
  }
  if (handle) findClose(handle);
}

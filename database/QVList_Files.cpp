// A list in files: playlist import (".m3u", ".vrl") and export (".m3u"), and the list
// elements of the database file.
//
// Import checks the whole file before it touches the list, so that a file that cannot be
// read leaves the list as it was even when asked to clear it first.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/AtomicFile.h"
#include "common/FileUtils.h"
#include "common/NumberText.h"
#include "common/QVLogging.h"
#include "common/QVUtilities.h"
#include "common/XMLHelpers.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

bool readWholeFile(QVString const& path, std::string& out) {
  FILE* file = OpenFileFromQVString(path, "rb");
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// One line of a playlist: the path it names, or nothing for header, information and blank
// lines. A line is a file URL, an absolute path, a classic Mac path (volume:folders:file, taken
// to the volume's mount point) or a path relative to the playlist's own folder.
bool m3uLinePath(std::string_view line, std::string const& playlistFolder, QVString* path) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 2 || line.front() == '#') return false;
  std::string text(line);
  if (text.compare(0, 7, "file://") == 0) {
    convertURLToLocalFile(QVString::fromUtf8(text), *path);
    return !path->isEmpty();
  }
  if (text.front() != '/') {
    if (std::count(text.begin(), text.end(), ':') >= 2) {
      std::replace(text.begin(), text.end(), ':', '/');
      text = "/Volumes/" + text;
    } else {
      text = std::filesystem::path(playlistFolder + "/" + text).lexically_normal().string();
    }
  }
  *path = QVString::fromUtf8(text);
  return !path->isEmpty();
}

std::vector<QVString> m3uPaths(std::string const& content, std::string const& playlistFolder) {
  std::vector<QVString> paths;
  std::string_view rest(content);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    QVString path;
    if (m3uLinePath(line, playlistFolder, &path)) paths.push_back(std::move(path));
  }
  return paths;
}

bool vrlPaths(QVString const& path, std::vector<QVString>& paths) {
  xmlDoc* doc = nullptr;
  xmlNode* node = nullptr;
  if (!openXMLFile(path.toStdString().c_str(), "list", &doc, &node, 1, 0)) return false;
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<char const*>(node->name), "song") != 0) continue;
    QVString file = decodeStrNode2(node, "fnam");
    if (!file.isEmpty()) paths.push_back(std::move(file));
  }
  closeXMLFile(doc);
  return true;
}

}  // namespace

bool QVList::importList(QVString const& path, bool clearFirst) {
  if (!FileExists(path) || DirExists(path)) {
    QVLOG("error: importList: file not found");
    return false;
  }
  std::vector<QVString> paths;
  if (path.endsWithAsciiNoCase(".m3u")) {
    std::string content;
    if (!readWholeFile(path, content)) return false;
    paths = m3uPaths(content, path.getPath().toStdString());
  } else if (path.endsWithAsciiNoCase(".vrl")) {
    if (!vrlPaths(path, paths)) {
      QVLOG("error: importList: XML not ok");
      return false;
    }
  } else {
    return false;
  }
  if (clearFirst) clear();
  QVDatabase* database = QVDatabase::getInstance();
  for (QVString const& file : paths) database->addFile(file, this);
  resetSortingState();
  return true;
}

bool QVList::exportList(QVString const& path) {
  std::string bytes;
  {
    QVSharedLock guard(lock_);
    QVDatabase* database = QVDatabase::getInstance();
    database->lockDatabaseForReading();
    for (TQVListTrack const& row : rows_) {
      QVStoredTrack const* record = database->getTrackIdDataUnsafe(row.id, true);
      if (!record) continue;
      bytes += database->storedText(record->tag(TagFieldTypes::fnam));
      bytes += '\n';
    }
    database->unlockDatabaseForReading();
  }
  if (path.isEmpty() || !writeFileAtomically(path.toStdString(), bytes)) {
    QVLOG("error: exportList: could not open file");
    return false;
  }
  return true;
}

// ---- the database file ------------------------------------------------------------------------

std::vector<QVList::FileImage> QVList::persistentListImages() {
  std::vector<FileImage> images;
  QVSharedLock registryGuard(registryLock());
  for (QVList* list : registry()) {
    if (list->persistent) images.push_back(list->fileImage());
  }
  return images;
}

QVList::FileImage QVList::fileImage() {
  FileImage image;
  image.type = type;
  image.subtype = subtype;
  QVSharedLock guard(lock_);
  image.name = name;
  QVListRows const& all = filtering_ ? unfilteredRows_ : rows_;
  image.rows.reserve(all.size());
  for (TQVListTrack const& row : all) image.rows.emplace_back(row.id, row.added);
  image.cursor = mainCursor_.load(std::memory_order_relaxed);
  // Ending the filter puts back the cursor from before it, clamped to the rows it restores.
  if (filtering_) image.cursor = clampCursor(savedMainCursor_, all.size());
  return image;
}

void QVList::dropSavedOrder() {
  QVExclusiveLock guard(lock_);
  orderBeforeSort_.clear();
}

// Removing the tracks whose files are gone. The file checks run without the lock (they can
// take long on network volumes, and views and decks must keep reading meanwhile); only the
// removal itself holds it exclusive, re-checking each candidate. The lists are purged after the
// lock is released, against the ids removed here, so no list lock is ever taken under it.
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"

namespace {

// Paths ending with "$" name tracks that are not local files; they never count as dead.
bool isDead(QVString const& path) { return !path.endsWith(QVString("$")) && !FileExists(path); }

}  // namespace

int QVDatabase::removeDeadFiles() {
  std::vector<std::pair<int, QVString>> tracks;
  {
    QVSharedLock guard(lock_);
    tracks.reserve(static_cast<size_t>(records_.size()));
    records_.forEach([&](QVStoredTrack const& record) {
      tracks.emplace_back(record.id, records_.textString(record.tag(TagFieldTypes::fnam)));
    });
  }
  std::vector<std::pair<int, QVString>> candidates;
  for (auto& track : tracks) {
    if (isDead(track.second)) candidates.push_back(std::move(track));
  }

  std::unordered_set<int> removed;
  QVLOG("removeDeadFiles before enterExclusive");
  {
    ExclusiveHold guard(*this);
    QVLOG("removeDeadFiles after enterExclusive");
    for (auto const& [id, path] : candidates) {
      QVStoredTrack const* record = records_.find(id);
      // The record may have moved to another file, or the file come back, since the check.
      if (!record) continue;
      QVString const current = records_.textString(record->tag(TagFieldTypes::fnam));
      if (!(current == path) || !isDead(current)) continue;
      records_.erase(id);
      removed.insert(id);
    }
  }
  if (!removed.empty()) QVList::purgeRowsOfAllLists(removed);
  return static_cast<int>(removed.size());
}

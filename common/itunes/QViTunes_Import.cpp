// Importing the iTunes library into the track database and a list.
#include <string>

#include "common/itunes/QViTunes.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "database/TQVDatabaseTrack.h"
#include "dsp/base/PitchKeyNames.h"
#include "tags/QVTag.h"

namespace {

int keyIndex(QVString const& keyText) { return getPitchKeyIndex(keyText.toStdString().c_str()); }

// iTunes is the authority for the descriptive texts; what the program measured itself (key,
// tempo, length) and what the user set here (rating) wins over it.
void mergeInto(TQVDatabaseTrack& record, QViTunes::iTunesTrack const& track, int mediaType) {
  static constexpr TagFieldTypes kReplaced[] = {TagFieldTypes::arti, TagFieldTypes::titl, TagFieldTypes::genr,
                                                TagFieldTypes::comm, TagFieldTypes::albm, TagFieldTypes::trck,
                                                TagFieldTypes::year};
  // Copied without a test, so a text that is empty in iTunes also empties the one in the record.
  // The path is not among these fields.
  for (TagFieldTypes field : kReplaced) record.tag(field) = track.tag(field);
  // The text decides for both: a record that already has a key text keeps its pitch_key as well.
  if (record.tag(TagFieldTypes::pkey).isEmpty()) {
    record.tag(TagFieldTypes::pkey) = track.tag(TagFieldTypes::pkey);
    record.pitch_key = keyIndex(track.tag(TagFieldTypes::pkey));
  }
  if (record.tag(TagFieldTypes::bpmt).isEmpty()) {
    record.tag(TagFieldTypes::bpmt) = track.tag(TagFieldTypes::bpmt);
    record.bpm = static_cast<float>(track.tempo);
  }
  // If either the text or the number is missing, both are replaced, so that the two describe the
  // same length.
  if (record.tag(TagFieldTypes::time).isEmpty() || record.duration_ms < 1) {
    record.tag(TagFieldTypes::time) = track.tag(TagFieldTypes::time);
    record.duration_ms = track.durationMs;
  }
  // Zero or less counts as unrated: a record at 0 takes 4 stars from iTunes, while one at 3 stays
  // at 3.
  if (record.rating <= 0) record.rating = static_cast<float>(track.rating);
  if (record.size < 1) record.size = track.sizeBytes;
  if (record.mediatype < 1) record.mediatype = mediaType;
}

void fillNew(TQVDatabaseTrack& record, QViTunes::iTunesTrack const& track, int mediaType) {
  // Must come first, as it would otherwise undo the values set below.
  QVDatabase::resetTrack(&record, true);
  // Takes over all texts, including the path in fnam.
  for (int i = 0; i < kTagFieldCount; ++i) record.tags[i] = track.tags[i];
  record.gnr1 = QVTag::getGenreIdFromString(track.tag(TagFieldTypes::genr));
  // Without a key text, pitch_key stays as resetTrack left it.
  if (!track.tag(TagFieldTypes::pkey).isEmpty()) record.pitch_key = keyIndex(track.tag(TagFieldTypes::pkey));
  record.bpm = static_cast<float>(track.tempo);
  record.duration_ms = track.durationMs;
  record.rating = static_cast<float>(track.rating);
  record.size = track.sizeBytes;
  record.mediatype = mediaType;
}

}  // namespace

int QViTunes::addTrackToList(QVList* list, iTunesTrack const* track) {
  if (track == nullptr || database_ == nullptr) return -1;
  QVString const& path = track->tag(TagFieldTypes::fnam);
  // Looked at before the merge: it may touch the disk, and the merge runs under the database's
  // exclusive lock.
  int mediaType = QVDatabase::getFileMediaType(path);
  // The callback fills the record in place. The stored flag chooses between merging into an
  // existing record, where its own values may win, and filling a new one from the track alone.
  int id = database_->mergeOrAdd(path, [track, mediaType](TQVDatabaseTrack& record, bool stored) {
    if (stored) {
      mergeInto(record, *track, mediaType);
    } else {
      fillNew(record, *track, mediaType);
    }
  });
  // The list row carries just the record's id; a track the database did not take gets no row.
  if (list != nullptr && id >= 0) {
    TQVListTrack row;
    row.id = id;
    list->addLine(row, -1, true, true);
  }
  return id;
}

bool QViTunes::importIntoList(QVList* list, int n) {
  if (list == nullptr || !iTunesIsOK) return false;
  if (n == -1) {
    // The map is sorted by Track ID, which gives the import its order. A track that cannot be
    // stored does not stop the rest or change the result.
    for (auto const& [trackId, track] : tracks_) addTrackToList(list, &track);
    return true;
  }
  // The dialog passes its selected row minus one: row 0, the whole library, arrives as -1, and row
  // 3 as playlists_[2].
  if (n < 0 || n >= static_cast<int>(playlists_.size())) return false;
  for (int trackId : playlists_[n].itemIds) {
    auto found = tracks_.find(trackId);
    // Ids without a kept track, such as those of streams, are passed over silently.
    if (found != tracks_.end()) addTrackToList(list, &found->second);
  }
  return true;
}

bool QViTunes::getListDetails(int n, QVString* name, int* playlistId) const {
  // The defaults are written before the range check, so a caller that ignores the result still
  // reads defined values.
  if (name != nullptr) *name = QVString("-");
  if (playlistId != nullptr) *playlistId = -1;
  if (!iTunesIsOK || n < 0 || n >= static_cast<int>(playlists_.size())) return false;
  if (name != nullptr) *name = playlists_[n].name;
  if (playlistId != nullptr) *playlistId = playlists_[n].playlistId;
  return true;
}

bool iTunesIsInstalled() { return QViTunes::getInstance()->isOK(); }

int iTunesGetTotalLists() {
  QViTunes* itunes = QViTunes::getInstance();
  // Counts playlists only, not the whole library: a result of 5 means that 0 to 4 are valid for
  // iTunesGetListDetails.
  return itunes->isOK() ? static_cast<int>(itunes->getPlaylists().size()) : 0;
}

bool iTunesGetListDetails(int n, QVString* name, int* playlistId) {
  return QViTunes::getInstance()->getListDetails(n, name, playlistId);
}

bool iTunesGetList(int n, QVList* list) {
  // Tested before getInstance, whose first call would parse the whole library for nothing.
  if (list == nullptr) return false;
  return QViTunes::getInstance()->importIntoList(list, n);
}

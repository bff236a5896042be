/*
 * Keeps track records in numbered slots, their texts as handles into a shared pool, and lookups
 * from id to slot and from path to id. Both public forms of input end in the last store(), which
 * takes the texts, finds or makes the slot, writes the record and updates the path index and the
 * list of changed slots; erase() undoes the same steps. Writes to a stored record go through
 * slotRecord(), which copies a chunk first if a snapshot still holds it. Changes need the caller's
 * exclusive lock, and a snapshot must be destroyed before its store, since it points into it.
 */
#include "database/QVTrackStore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "common/QVHugeBlocks.h"

namespace {

// The texts the word search reads: a change to one of them is a change the index must see.
constexpr TagFieldTypes kSearchedFields[] = {TagFieldTypes::arti, TagFieldTypes::titl, TagFieldTypes::albm,
                                             TagFieldTypes::comm, TagFieldTypes::genr, TagFieldTypes::bpmt,
                                             TagFieldTypes::pkey, TagFieldTypes::year};

// Position of the file path among a record's texts; its handle is the key of the path index.
constexpr int kPathText = static_cast<int>(TagFieldTypes::fnam);

// Chunks are copied and filled byte for byte, and their unused slots never constructed.
static_assert(std::is_trivially_copyable_v<QVStoredTrack> && std::is_trivially_destructible_v<QVStoredTrack>);

// What the word search reads of a track: the texts it matches, and whether the track is listed
// and flagged new.
bool searchedFieldsDiffer(QVStoredTrack const& a, QVStoredTrack const& b) {
  for (TagFieldTypes field : kSearchedFields) {
    if (a.tag(field) != b.tag(field)) return true;
  }
  return a.searchable() != b.searchable() || a.has(QVStoredTrack::kIsNew) != b.has(QVStoredTrack::kIsNew);
}

// The image URL and linked file are members of their own in the full record, so their two indexes
// are picked out before the rest go to tags. The overload below must map the same way, or a text
// would come back in another field.
QVString const& textOfTrack(TQVDatabaseTrack const& record, int index) {
  if (index == QVStoredTrack::kImgUrl) return record.imgurl;
  if (index == QVStoredTrack::kLinkedFile) return record.linkedfile;
  return record.tags[index];
}

QVString& textOfTrack(TQVDatabaseTrack& record, int index) {
  if (index == QVStoredTrack::kImgUrl) return record.imgurl;
  if (index == QVStoredTrack::kLinkedFile) return record.linkedfile;
  return record.tags[index];
}

}  // namespace

QVTrackStore::QVTrackStore() = default;

QVTrackStore::~QVTrackStore() = default;

// A -1 in the dense vector does not settle it: the id may lie within the vector's size and still
// be in the map, so the map is asked next.
int QVTrackStore::slotOf(int id) const {
  if (id < 0) return -1;
  if (static_cast<size_t>(id) < slotOfDenseId_.size() && slotOfDenseId_[id] >= 0) return slotOfDenseId_[id];
  if (slotOfFarId_.empty()) return -1;
  auto it = slotOfFarId_.find(id);
  return it == slotOfFarId_.end() ? -1 : it->second;
}

void QVTrackStore::setSlotOf(int id, int slot) {
  // The limit moves with the number of tracks. With 10 tracks it is 65536, so id 70000 goes to the
  // map; with 20000 it is 80000, so id 75000 goes to the vector, which then spans 70000 too, with
  // -1 there.
  size_t const denseLimit = std::max<size_t>(65536, static_cast<size_t>(count_) * 4);
  if (slot < 0) {
    // Cleared in both places, because the limit may have been different when the id was stored.
    if (static_cast<size_t>(id) < slotOfDenseId_.size()) slotOfDenseId_[id] = -1;
    slotOfFarId_.erase(id);
    return;
  }
  if (static_cast<size_t>(id) < denseLimit) {
    if (static_cast<size_t>(id) >= slotOfDenseId_.size()) slotOfDenseId_.resize(static_cast<size_t>(id) + 1, -1);
    slotOfDenseId_[id] = slot;
  } else {
    slotOfFarId_[id] = slot;
  }
}

QVStoredTrack const* QVTrackStore::find(int id) const {
  int slot = slotOf(id);
  return slot < 0 ? nullptr : atSlot(slot);
}

int QVTrackStore::idOfPath(std::string_view utf8Path) const {
  QVTextPool::Handle handle = texts_.find(utf8Path);
  // The pool answers kEmpty both for the empty text and for one it does not hold, so only the
  // length of the path tells them apart.
  if (handle == QVTextPool::kEmpty && !utf8Path.empty()) return -1;
  // A text can be in the pool as a title, say, and never have been a path; its handle then lies
  // past the end of the index or finds -1 there.
  return handle < idOfPathHandle_.size() ? idOfPathHandle_[handle] : -1;
}

int QVTrackStore::idOfPath(QVString const& path) const { return idOfPath(path.toStdString()); }

std::shared_ptr<QVStoredTrack[]> QVTrackStore::newChunk() {
  constexpr size_t bytes = sizeof(QVStoredTrack) * kChunkRecords;
  auto* records = static_cast<QVStoredTrack*>(hugeblocks::take(bytes));
  if (records == nullptr) throw std::bad_alloc();
  // Giving the memory back without running destructors is right only while QVStoredTrack stays
  // trivially destructible.
  return std::shared_ptr<QVStoredTrack[]>(records, [](QVStoredTrack* r) { hugeblocks::giveBack(r); });
}

QVStoredTrack& QVTrackStore::slotRecord(int slot) {
  size_t const index = chunkOf(slot);
  std::shared_ptr<QVStoredTrack[]>& chunk = chunks_[index];
  // A snapshot alive that holds this chunk reads it still, so the store changes a copy of its own.
  if (sharing_.alive.load(std::memory_order_acquire) > 0) {
    std::lock_guard<std::mutex> guard(sharing_.lock);
    // Snapshots drop their chunks under this same lock, so a count of 1 means that the last reader
    // has finished and the record can be changed in place.
    if (chunk.use_count() > 1) {
      std::shared_ptr<QVStoredTrack[]> own = newChunk();
      // Only slots handed out are copied. If a chunk held 1000 records and 2500 slots were used,
      // chunk 1 would copy min(1000, 1500) = 1000 and chunk 2 would copy 500.
      size_t const used = std::min<size_t>(kChunkRecords, static_cast<size_t>(slotsUsed_) - index * kChunkRecords);
      std::memcpy(static_cast<void*>(own.get()), chunk.get(), used * sizeof(QVStoredTrack));
      // The snapshot keeps the old chunk unchanged. A pointer got from find() before this still
      // names the old copy, not the one being changed.
      chunk = std::move(own);
    }
  }
  return chunk[placeInChunk(slot)];
}

// A reused slot already holds the empty record erase() left. A new one is constructed directly,
// even in a shared chunk, because it lies beyond the slot count of snapshots taken earlier.
int QVTrackStore::takeFreeSlot() {
  if (!freeSlots_.empty()) {
    int slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
  }
  int const slot = slotsUsed_;
  if (placeInChunk(slot) == 0) chunks_.push_back(newChunk());
  std::construct_at(&chunks_.back()[placeInChunk(slot)]);
  // Raised before the caller reaches slotRecord(), so that a chunk copied there includes the new
  // slot.
  ++slotsUsed_;
  return slot;
}

void QVTrackStore::indexPath(QVStoredTrack const& stored) {
  QVTextPool::Handle path = stored.texts[kPathText];
  // Grows to the pool's handle limit where that is larger, rather than by one entry for each new
  // path.
  if (path >= idOfPathHandle_.size()) idOfPathHandle_.resize(std::max<size_t>(path + 1, texts_.handleLimit()), -1);
  idOfPathHandle_[path] = stored.id;
}

void QVTrackStore::unindexPath(QVStoredTrack const& stored) {
  QVTextPool::Handle path = stored.texts[kPathText];
  // The id is compared because two tracks may share a path and the last one stored owns the entry:
  // after tracks 5 and 9 are stored with one path, removing 5 must leave 9 findable.
  if (path < idOfPathHandle_.size() && idOfPathHandle_[path] == stored.id) idOfPathHandle_[path] = -1;
}

void QVTrackStore::releaseTexts(QVStoredTrack const& stored) {
  for (QVTextPool::Handle handle : stored.texts) texts_.release(handle);
}

// Turns a full record into compact form; a negative id is ignored. A field added to the record has
// to be copied both here and in toTrack(), or it is lost between storing and reading back.
void QVTrackStore::store(TQVDatabaseTrack const& record) {
  if (record.id < 0) return;
  QVStoredTrack fresh;
  fresh.id = record.id;
  fresh.hid = record.hid;
  std::memcpy(fresh.highlightColor, record.highlightColor, sizeof fresh.highlightColor);
  fresh.mediatype = record.mediatype;
  fresh.gnr[0] = record.gnr1;
  fresh.gnr[1] = record.gnr2;
  fresh.gnr[2] = record.gnr3;
  fresh.size = record.size;
  fresh.duration_ms = record.duration_ms;
  fresh.ostatus = record.ostatus;
  fresh.rating = record.rating;
  fresh.playCount = record.playCount;
  fresh.dtAdded = record.dtAdded;
  fresh.dtPlayed = record.dtPlayed;
  fresh.bitRate = record.bitRate;
  fresh.sr = record.sr;
  fresh.ch = record.ch;
  fresh.bitDepth = record.bitDepth;
  fresh.pitch_key = record.pitch_key;
  fresh.bpm = record.bpm;
  fresh.suggested_bpm = record.suggested_bpm;
  fresh.pgain = record.pgain;
  fresh.eq[0] = record.eql;
  fresh.eq[1] = record.eqm;
  fresh.eq[2] = record.eqh;
  fresh.current_cue = record.current_cue;
  fresh.cue_in = record.cue_in;
  fresh.cue_out = record.cue_out;
  std::copy(std::begin(record.cues), std::end(record.cues), fresh.cues);
  std::copy(std::begin(record.loops), std::end(record.loops), fresh.loops);
  fresh.set(QVStoredTrack::kHighlightColorSet, record.highlightColorSet);
  fresh.set(QVStoredTrack::kPlayedInThisSession, record.playedInThisSession);
  fresh.set(QVStoredTrack::kIsNew, record.isnew);
  fresh.set(QVStoredTrack::kExplicit, record.explicit_);
  fresh.set(QVStoredTrack::kPgainValid, record.pgainValid);
  fresh.set(QVStoredTrack::kCueInUser, record.cue_in_user);
  fresh.set(QVStoredTrack::kCueOutUser, record.cue_out_user);
  fresh.set(QVStoredTrack::kUnreadable, record.unreadable);
  // Owns the UTF-8 bytes that the views in texts point to, so it has to live until the store()
  // call below returns.
  std::string bytes[QVStoredTrack::kTextCount];
  std::string_view texts[QVStoredTrack::kTextCount];
  for (int i = 0; i < QVStoredTrack::kTextCount; ++i) {
    bytes[i] = textOfTrack(record, i).toStdString();
    texts[i] = bytes[i];
  }
  store(fresh, texts);
}

void QVTrackStore::store(QVStoredTrack fresh, std::string_view const (&texts)[QVStoredTrack::kTextCount]) {
  uint32_t hashes[QVStoredTrack::kTextCount];
  for (int i = 0; i < QVStoredTrack::kTextCount; ++i) hashes[i] = QVTextPool::hashOf(texts[i]);
  store(fresh, texts, hashes);
}

void QVTrackStore::store(QVStoredTrack fresh, std::string_view const (&texts)[QVStoredTrack::kTextCount],
                         uint32_t const (&hashes)[QVStoredTrack::kTextCount]) {
  if (fresh.id < 0) return;
  countChange();
  // Taken before the old record's are let go, so a text both share is never freed between.
  for (int i = 0; i < QVStoredTrack::kTextCount; ++i) fresh.texts[i] = texts_.acquire(texts[i], hashes[i]);
  int slot = slotOf(fresh.id);
  if (slot >= 0) {
    QVStoredTrack& old = slotRecord(slot);
    // Compared while the old record is still in place; a change to the rating or play count alone
    // does not list the slot.
    if (searchedFieldsDiffer(old, fresh)) noteChanged(slot);
    // A record that moved to another path must not leave its old path naming it: that path
    // would find a record with another file, and a removed id once the record is gone.
    unindexPath(old);
    releaseTexts(old);
    old = fresh;
  } else {
    slot = takeFreeSlot();
    slotRecord(slot) = fresh;
    setSlotOf(fresh.id, slot);
    ++count_;
    noteChanged(slot);
  }
  // Comes after unindexPath(): when the path is unchanged, the entry just cleared is set again.
  indexPath(fresh);
}

void QVTrackStore::reserve(int tracks) {
  if (tracks <= 0) return;
  size_t const wanted = static_cast<size_t>(count_) + static_cast<size_t>(tracks);
  // Every track brings its own path and mostly its own title, and artists and albums repeat
  // only a few times each: reserved for less, the text table outgrew its room halfway through
  // a large library's read and was built again at twice the size.
  size_t const texts = static_cast<size_t>(texts_.distinctTexts()) + 3 * static_cast<size_t>(tracks);
  texts_.reserve(texts);
  idOfPathHandle_.reserve(texts);
  slotOfDenseId_.reserve(wanted);
}

void QVTrackStore::erase(int id) {
  int slot = slotOf(id);
  if (slot < 0) return;
  countChange();
  QVStoredTrack& stored = slotRecord(slot);
  // The path entry and the texts are let go while the record still names them; the reset below
  // wipes its id and handles.
  unindexPath(stored);
  releaseTexts(stored);
  stored = QVStoredTrack();  // id -1 marks the slot free
  setSlotOf(id, -1);
  freeSlots_.push_back(slot);
  --count_;
  noteChanged(slot);
}

void QVTrackStore::toTrack(QVStoredTrack const& s, TQVDatabaseTrack* out) const {
  std::string_view texts[QVStoredTrack::kTextCount];
  for (int i = 0; i < QVStoredTrack::kTextCount; ++i) texts[i] = texts_.text(s.texts[i]);
  toTrack(s, texts, out);
}

void QVTrackStore::toTrack(QVStoredTrack const& s, std::string_view const (&texts)[QVStoredTrack::kTextCount],
                           TQVDatabaseTrack* out) {
  // Fields not assigned here keep what the caller's record held before.
  TQVDatabaseTrack& r = *out;
  r.id = s.id;
  for (int i = 0; i < QVStoredTrack::kTextCount; ++i) textOfTrack(r, i) = QVString::fromUtf8(texts[i]);
  r.hid = s.hid;
  std::memcpy(r.highlightColor, s.highlightColor, sizeof r.highlightColor);
  r.highlightColorSet = s.has(QVStoredTrack::kHighlightColorSet);
  r.mediatype = s.mediatype;
  r.gnr1 = s.gnr[0];
  r.gnr2 = s.gnr[1];
  r.gnr3 = s.gnr[2];
  r.size = s.size;
  r.playedInThisSession = s.has(QVStoredTrack::kPlayedInThisSession);
  r.isnew = s.has(QVStoredTrack::kIsNew);
  r.explicit_ = s.has(QVStoredTrack::kExplicit);
  r.unreadable = s.has(QVStoredTrack::kUnreadable);
  r.duration_ms = s.duration_ms;
  r.ostatus = s.ostatus;
  r.rating = s.rating;
  r.playCount = s.playCount;
  r.dtAdded = s.dtAdded;
  r.dtPlayed = s.dtPlayed;
  r.bitRate = s.bitRate;
  r.sr = s.sr;
  r.ch = s.ch;
  r.bitDepth = s.bitDepth;
  r.pitch_key = s.pitch_key;
  r.bpm = s.bpm;
  r.suggested_bpm = s.suggested_bpm;
  r.pgain = s.pgain;
  r.pgainValid = s.has(QVStoredTrack::kPgainValid);
  r.eql = s.eq[0];
  r.eqm = s.eq[1];
  r.eqh = s.eq[2];
  r.current_cue = s.current_cue;
  std::copy(std::begin(s.cues), std::end(s.cues), r.cues);
  r.cue_in = s.cue_in;
  r.cue_out = s.cue_out;
  r.cue_in_user = s.has(QVStoredTrack::kCueInUser);
  r.cue_out_user = s.has(QVStoredTrack::kCueOutUser);
  std::copy(std::begin(s.loops), std::end(s.loops), r.loops);
}

// With a null `out` it only tells whether the track exists.
bool QVTrackStore::copyTrack(int id, TQVDatabaseTrack* out) const {
  QVStoredTrack const* stored = find(id);
  if (!stored) return false;
  if (out) toTrack(*stored, out);
  return true;
}

// A slot may be listed more than once. Once the list is given up, nothing more is noted until
// takeChangedSlots() is called.
void QVTrackStore::noteChanged(int slot) {
  if (tooManyChanged_) return;
  // Beyond this the list would cost more than reading every record again.
  if (changedSlots_.size() >= std::max<size_t>(4096, static_cast<size_t>(slotsUsed_) / 4)) {
    tooManyChanged_ = true;
    changedSlots_.clear();
    changedSlots_.shrink_to_fit();
    return;
  }
  changedSlots_.push_back(slot);
}

// Starts a new round of noting as it hands over the old one. When it returns false, `slots` is
// empty, which must not be read as nothing having changed.
bool QVTrackStore::takeChangedSlots(std::vector<int>& slots) {
  slots.clear();
  slots.swap(changedSlots_);
  bool const listed = !tooManyChanged_;
  tooManyChanged_ = false;
  return listed;
}

QVTrackStore::Snapshot::Snapshot(QVTextPool* pool, Sharing* sharing) : pool_(pool), sharing_(sharing) {
  pool_->pin();
  sharing_->alive.fetch_add(1, std::memory_order_acq_rel);
}

QVTrackStore::Snapshot::Snapshot(Snapshot&& other) noexcept
    : pool_(other.pool_), sharing_(other.sharing_), chunks_(std::move(other.chunks_)), slots_(other.slots_) {
  // With both pointers null, the moved-from snapshot's destructor neither lowers the count nor
  // unpins the pool a second time. Its chunks are gone too, so it must not be walked.
  other.pool_ = nullptr;
  other.sharing_ = nullptr;
}

QVTrackStore::Snapshot::~Snapshot() {
  if (sharing_) {
    {
      std::lock_guard<std::mutex> guard(sharing_->lock);
      // Dropped before `alive` goes down: at zero the store skips the lock and writes in place. A
      // chunk the store has since replaced is freed here if no other snapshot holds it.
      chunks_.clear();
    }
    sharing_->alive.fetch_sub(1, std::memory_order_acq_rel);
  }
  if (pool_) pool_->unpin();
}

QVTrackStore::Snapshot QVTrackStore::snapshot() const {
  // The constructor pins the texts and raises `alive` before the chunks are shared; the caller's
  // lock keeps the store from changing a record in between.
  Snapshot shot(&texts_, &sharing_);
  shot.chunks_.assign(chunks_.begin(), chunks_.end());
  shot.slots_ = slotsUsed_;
  return shot;
}

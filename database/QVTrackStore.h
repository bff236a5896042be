// QVTrackStore: the database's records by id, in compact form (QVStoredTrack), with the pool of
// their texts and the index from a track's path to its id.
//
// Records sit in slots of fixed-size chunks, so that a walk over the whole library reads memory
// in order, a record's address stays put while others are added, and growing never copies the
// library. A chunk is one huge page (common/QVHugeBlocks.h): filling the library costs a page
// fault every few thousand records, not every fifteen. An id maps to its slot;
// slots of removed records are reused. The walk order (slot order) is the order searches list
// tracks in and the file holds them in.
//
// The store notes the slots whose searched texts, listing or "new" flag changed
// (takeChangedSlots), so that the search index can catch up without reading every record again.
//
// Not thread-safe: QVDatabase's lock guards it (exclusive to change, shared to read), but for
// a Snapshot, which is read with no lock at all.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/QVHugePageAllocator.h"
#include "common/QVString.h"
#include "database/QVStoredTrack.h"
#include "database/QVTextPool.h"
#include "database/TQVDatabaseTrack.h"
#include "platform/system/PlatformMemory.h"

class QVTrackStore {
 public:
  QVTrackStore();
  ~QVTrackStore();
  QVTrackStore(QVTrackStore const&) = delete;
  QVTrackStore& operator=(QVTrackStore const&) = delete;

  QVStoredTrack const* find(int id) const;
  bool contains(int id) const { return slotOf(id) >= 0; }
  int size() const { return count_; }
  // The id of the track stored with this path, -1 when none.
  int idOfPath(QVString const& path) const;
  int idOfPath(std::string_view utf8Path) const;

  // Stores a copy of the record under its id (>= 0), replacing any record stored there.
  void store(TQVDatabaseTrack const& record);
  // The same for a record read in compact form: its numbers, and its texts as UTF-8 (the
  // handles in `record` are ignored).
  void store(QVStoredTrack record, std::string_view const (&texts)[QVStoredTrack::kTextCount]);
  // The same with the texts' hashes (QVTextPool::hashOf) worked out ahead, and prefetchTexts
  // called with them a while before: a load stores many records in a row.
  void store(QVStoredTrack record, std::string_view const (&texts)[QVStoredTrack::kTextCount],
             uint32_t const (&hashes)[QVStoredTrack::kTextCount]);
  void prefetchTexts(uint32_t const (&hashes)[QVStoredTrack::kTextCount]) const {
    for (uint32_t hash : hashes) texts_.prefetch(hash);
  }
  // The next steps of the same, for texts stored already: called a while after prefetchTexts,
  // and prefetchTextBytes a while after this.
  void prefetchTextEntries(uint32_t const (&hashes)[QVStoredTrack::kTextCount]) const {
    for (uint32_t hash : hashes) texts_.prefetchEntry(hash);
  }
  void prefetchTextBytes(uint32_t const (&hashes)[QVStoredTrack::kTextCount]) const {
    for (uint32_t hash : hashes) texts_.prefetchBytes(hash);
  }
  void erase(int id);
  // Room for about this many tracks more without growing the indexes (a load that knows roughly
  // how many are coming): growing them copies what they hold into fresh memory.
  void reserve(int tracks);

  // The whole record, texts converted; the search text stays empty.
  void toTrack(QVStoredTrack const& stored, TQVDatabaseTrack* out) const;
  // The same for a record whose texts are given as UTF-8.
  static void toTrack(QVStoredTrack const& stored, std::string_view const (&texts)[QVStoredTrack::kTextCount],
                      TQVDatabaseTrack* out);
  bool copyTrack(int id, TQVDatabaseTrack* out) const;
  std::string_view text(QVTextPool::Handle handle) const { return texts_.text(handle); }
  QVString textString(QVTextPool::Handle handle) const { return QVString::fromUtf8(texts_.text(handle)); }
  QVTextPool const& texts() const { return texts_; }
  // Keeps every text readable through text() with no lock held for as long as it lives (a
  // sort's texts, read while the library changes). Taken before or under the lock.
  class TextPin {
   public:
    explicit TextPin(QVTextPool& pool) : pool_(pool) { pool_.pin(); }
    TextPin(TextPin const&) = delete;
    TextPin& operator=(TextPin const&) = delete;
    ~TextPin() { pool_.unpin(); }

   private:
    QVTextPool& pool_;
  };
  TextPin pinTexts() const { return TextPin(texts_); }

  // Slots, for walks: null for a slot whose record was removed.
  int slotCount() const { return slotsUsed_; }
  QVStoredTrack const* atSlot(int slot) const {
    QVStoredTrack const& r = chunks_[chunkOf(slot)][placeInChunk(slot)];
    return r.id >= 0 ? &r : nullptr;
  }
  template <typename F>
  void forEach(F&& f) const {
    for (int slot = 0; slot < slotsUsed_; ++slot) {
      if (QVStoredTrack const* r = atSlot(slot)) f(*r);
    }
  }

  // The slots whose searched texts, listing or "new" flag changed, were filled or emptied since
  // the last call, into `slots`; false when too many changed to list (take every slot as changed).
  bool takeChangedSlots(std::vector<int>& slots);

  // Counts every record stored or erased; read with no lock (the saver watches it).
  uint64_t changeCount() const { return changes_.load(std::memory_order_relaxed); }

 private:
  // Between the store and its snapshots. `alive` counts the snapshots not yet destroyed: while
  // there are none, no chunk is shared. `lock` orders a snapshot letting go of its chunks
  // (after its last read) before the store's look at whether a chunk is still shared.
  struct Sharing {
    std::mutex lock;
    std::atomic<int> alive{0};
  };

 public:
  // Every record as it is now, for reading with no lock held (saving). Taken under the lock,
  // held shared at least, in no time: it shares the store's chunks of records, and a chunk is
  // copied only when the store changes it while a snapshot still holds it. The texts it names
  // stay readable until it is destroyed.
  class Snapshot {
   public:
    Snapshot(Snapshot&& other) noexcept;
    Snapshot& operator=(Snapshot&&) = delete;
    ~Snapshot();
    template <typename F>
    void forEach(F&& f) const {
      for (int slot = 0; slot < slots_; ++slot) {
        QVStoredTrack const& r = chunks_[chunkOf(slot)][placeInChunk(slot)];
        if (r.id >= 0) f(r);
      }
    }
    // The same over slots [begin, end) only, for several threads taking a share each.
    int slotCount() const { return slots_; }
    template <typename F>
    void forEachInSlots(int begin, int end, F&& f) const {
      for (int slot = begin; slot < end && slot < slots_; ++slot) {
        QVStoredTrack const& r = chunks_[chunkOf(slot)][placeInChunk(slot)];
        if (r.id >= 0) f(r);
      }
    }
    std::string_view text(QVTextPool::Handle handle) const { return pool_ ? pool_->text(handle) : std::string_view(); }

   private:
    friend class QVTrackStore;
    Snapshot(QVTextPool* pool, Sharing* sharing);
    QVTextPool* pool_;
    Sharing* sharing_;
    std::vector<std::shared_ptr<QVStoredTrack const[]>> chunks_;
    int slots_ = 0;
  };
  Snapshot snapshot() const;

 private:
  // Records a chunk holds: as many as fill one huge page. Only the slots handed out are ever
  // constructed; the rest of a chunk is untouched memory.
  static constexpr int kChunkRecords = static_cast<int>(platform::kHugePageBytes / sizeof(QVStoredTrack));
  static size_t chunkOf(int slot) { return static_cast<size_t>(slot) / kChunkRecords; }
  static size_t placeInChunk(int slot) { return static_cast<size_t>(slot) % kChunkRecords; }
  static std::shared_ptr<QVStoredTrack[]> newChunk();

  // The record of a slot, to change: its chunk is copied first when a snapshot holds it.
  QVStoredTrack& slotRecord(int slot);
  int slotOf(int id) const;
  void setSlotOf(int id, int slot);
  int takeFreeSlot();
  void releaseTexts(QVStoredTrack const& stored);
  void indexPath(QVStoredTrack const& stored);
  void unindexPath(QVStoredTrack const& stored);

  // Mutable: a snapshot pins the pool of a store read under the shared lock.
  mutable QVTextPool texts_;
  std::vector<std::shared_ptr<QVStoredTrack[]>> chunks_;
  mutable Sharing sharing_;
  int slotsUsed_ = 0;
  int count_ = 0;
  std::vector<int> freeSlots_;
  // Ids are handed out densely: most map through the vector, far-off ids (a damaged file's)
  // through the map.
  QVHugeVector<int> slotOfDenseId_;
  std::unordered_map<int, int> slotOfFarId_;
  // By the path's text handle: the id of the track stored with that path, -1 for none.
  QVHugeVector<int> idOfPathHandle_;
  std::vector<int> changedSlots_;
  bool tooManyChanged_ = false;
  // Written only under the exclusive lock, so a plain add is enough; atomic for the readers.
  std::atomic<uint64_t> changes_{0};
  void noteChanged(int slot);
  void countChange() { changes_.store(changes_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
};

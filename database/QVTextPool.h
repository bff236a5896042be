// QVTextPool: the library's texts, each distinct text stored once (UTF-8) and named by a small
// handle. A library repeats most of its texts (artists, albums, genres, keys, tempos, years,
// comments) across many tracks, so a track record holds handles instead of strings. Texts
// are counted by reference and freed with their last user.
//
// Threads: not thread-safe on its own; QVTrackStore's owner (the database) changes it only
// under its lock held exclusive and looks texts up under it held shared. One exception makes
// saving without the lock possible: while a reader is pinned (pin/unpin), the texts it holds
// handles to stay readable through text() from its own thread with no lock at all. Texts that
// lose their last user meanwhile are kept until the last pin goes, and entries never move.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/QVHugePageAllocator.h"
#include "database/QVTextArena.h"
#include "platform/system/PlatformMemory.h"

class QVTextPool {
 public:
  using Handle = uint32_t;
  static constexpr Handle kEmpty = 0;  // the empty text; never counted, never freed

  QVTextPool();
  ~QVTextPool();
  QVTextPool(QVTextPool const&) = delete;
  QVTextPool& operator=(QVTextPool const&) = delete;

  // The handle of the text with one more user (kEmpty for an empty text).
  Handle acquire(std::string_view utf8);
  // The same with the text's hash (hashOf) worked out already.
  Handle acquire(std::string_view utf8, uint32_t hash);
  static uint32_t hashOf(std::string_view utf8);
  // Asks the processor for the place of the table a lookup of a text of this hash reads first,
  // ahead of the lookup (the recent texts are at hand anyway): a load of many texts works out
  // their hashes a few texts ahead, so that the lookups need not each wait for memory.
  void prefetch(uint32_t hash) const { platform::prefetchForRead(table_.data() + (hash & (table_.size() - 1))); }
  // The next two steps of the same, each a while after the one before: a text stored already is
  // found through its entry and compared with its bytes, each a cache miss of its own.
  void prefetchEntry(uint32_t hash) const {
    if (Handle const h = likelyHandle(hash)) platform::prefetchForRead(&entry(h));
  }
  void prefetchBytes(uint32_t hash) const {
    if (Handle const h = likelyHandle(hash)) platform::prefetchForRead(entry(h).bytes);
  }
  void release(Handle handle);
  // The handle of a stored text without taking it, kEmpty when the text is not stored.
  Handle find(std::string_view utf8) const;
  // Room for this many distinct texts in all without growing the table (a load that knows
  // roughly how many are coming).
  void reserve(size_t texts);
  std::string_view text(Handle handle) const;
  // One past the largest handle in use: tables indexed by handle are this long.
  Handle handleLimit() const { return nextFresh_; }
  int distinctTexts() const { return live_; }
  // How many texts were freed so far: while it stands still, every handle names the text it
  // named before, so what was worked out from a text may be kept by its handle.
  uint64_t freedCount() const { return freed_; }

  void pin() { pins_.fetch_add(1, std::memory_order_acq_rel); }
  void unpin() { pins_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  struct Entry {
    char* bytes = nullptr;
    uint32_t length = 0;
    uint32_t users = 0;
    uint32_t hash = 0;
    Handle nextFree = 0;
  };
  static constexpr int kChunkBits = 12;
  static constexpr uint32_t kChunkEntries = 1u << kChunkBits;
  static constexpr int kMaxChunks = 1 << 14;  // 67 million texts

  Entry& entry(Handle handle) { return chunks_[handle >> kChunkBits][handle & (kChunkEntries - 1)]; }
  Entry const& entry(Handle handle) const { return chunks_[handle >> kChunkBits][handle & (kChunkEntries - 1)]; }
  Handle newEntry();
  void freeEntry(Handle handle);
  void freeRetired();
  Entry* newChunk();
  Handle findHashed(std::string_view utf8, uint32_t hash) const;
  // The handle a lookup of a text of this hash would most likely find without comparing any
  // text (the recent texts' place, then the table's first); 0 when neither holds that hash.
  Handle likelyHandle(uint32_t hash) const {
    Place const recent = recent_[hash & (kRecentPlaces - 1)];
    if (recent.handle != 0 && recent.hash == hash) return recent.handle;
    Place const first = table_[hash & (table_.size() - 1)];
    return first.hash == hash ? first.handle : 0;
  }
  void insertInTable(Handle handle);
  void eraseFromTable(Handle handle);
  void growTable(size_t size);

  // A place of the hash table: the text's hash beside its handle, so that a probe compares
  // texts only when their hashes agree, and growing the table reads no entry.
  struct Place {
    uint32_t hash = 0;
    Handle handle = 0;  // 0 marks an empty place
  };

  // The texts' bytes and the entries' chunks.
  QVTextArena arena_;
  // Entries live in chunks that never move: a pinned reader may read one while another is
  // added. The chunk table has a fixed size for the same reason.
  std::unique_ptr<Entry*[]> chunks_;
  Handle nextFresh_ = 1;   // handles below were handed out at least once
  Handle freeList_ = 0;    // freed entries, linked through nextFree
  int live_ = 0;
  uint64_t freed_ = 0;
  // Open addressing with linear probing.
  QVHugeVector<Place> table_;
  uint32_t tableUsed_ = 0;
  // The texts acquired lately, by their hash: a library repeats a few texts (genres, keys,
  // tempos, years, lengths, its artists) over and over, and these are found here without a
  // probe of the large table, which costs a cache miss each.
  static constexpr size_t kRecentPlaces = 4096;
  std::unique_ptr<Place[]> recent_;
  std::atomic<int> pins_{0};
  std::vector<Handle> retired_;  // texts without users, kept while pinned
};

#include "database/QVTextPool.h"

#include <cstring>
#include <new>

namespace {

// Marks an entry whose last user left while a reader was pinned.
constexpr QVTextPool::Handle kRetired = 0xFFFFFFFFu;
constexpr size_t kFirstTableSize = 64;

}  // namespace

// Eight bytes at a time, each mixed in by a multiplication and a shift that brings its high
// bits down (the table's place is taken from the low ones); inline, as a library's load hashes
// every text of every track and most are short.
uint32_t QVTextPool::hashOf(std::string_view text) {
  constexpr uint64_t kMultiplier = 0xbf58476d1ce4e5b9u;
  auto mix = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * kMultiplier;
    return h ^ (h >> 31);
  };
  char const* bytes = text.data();
  size_t left = text.size();
  uint64_t h = 0x9e3779b97f4a7c15u * (left + 1);
  for (; left >= 8; bytes += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    h = mix(h, word);
  }
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, left);
    h = mix(h, word);
  }
  h = mix(h, 0);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

QVTextPool::QVTextPool()
    : chunks_(new Entry*[kMaxChunks]()), table_(kFirstTableSize), recent_(new Place[kRecentPlaces]()) {
  chunks_[0] = newChunk();  // handle 0 is the empty text
}

QVTextPool::~QVTextPool() = default;  // the arena holds every text and entry

QVTextPool::Entry* QVTextPool::newChunk() {
  char* memory = arena_.allocate(sizeof(Entry) * kChunkEntries);
  if (memory == nullptr) throw std::bad_alloc();
  Entry* chunk = reinterpret_cast<Entry*>(memory);
  for (uint32_t i = 0; i < kChunkEntries; ++i) new (chunk + i) Entry();
  return chunk;
}

QVTextPool::Handle QVTextPool::find(std::string_view utf8) const {
  if (utf8.empty()) return kEmpty;
  return findHashed(utf8, hashOf(utf8));
}

QVTextPool::Handle QVTextPool::findHashed(std::string_view utf8, uint32_t hash) const {
  size_t const mask = table_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Place const place = table_[i];
    if (place.handle == 0) return kEmpty;
    if (place.hash != hash) continue;
    Entry const& e = entry(place.handle);
    if (e.length == utf8.size() && std::memcmp(e.bytes, utf8.data(), utf8.size()) == 0) return place.handle;
  }
}

void QVTextPool::reserve(size_t texts) {
  size_t size = table_.size();
  while (texts * 2 > size) size *= 2;
  if (size > table_.size()) growTable(size);
}

QVTextPool::Handle QVTextPool::acquire(std::string_view utf8) {
  if (utf8.empty()) return kEmpty;
  return acquire(utf8, hashOf(utf8));
}

QVTextPool::Handle QVTextPool::acquire(std::string_view utf8, uint32_t hash) {
  if (utf8.empty()) return kEmpty;
  if (pins_.load(std::memory_order_acquire) == 0 && !retired_.empty()) freeRetired();
  Place& recent = recent_[hash & (kRecentPlaces - 1)];
  Handle h = kEmpty;
  if (recent.handle != 0 && recent.hash == hash) {
    Entry const& e = entry(recent.handle);
    // The place may name a text freed since (its entry empty) or one that took its handle.
    if (e.bytes != nullptr && e.length == utf8.size() && std::memcmp(e.bytes, utf8.data(), utf8.size()) == 0)
      h = recent.handle;
  }
  if (h == kEmpty) h = findHashed(utf8, hash);
  if (h != kEmpty) {
    Entry& e = entry(h);
    if (e.users == 0) {  // retired while pinned, wanted again
      e.nextFree = 0;
      ++live_;
    }
    ++e.users;
    recent = {hash, h};
    return h;
  }
  char* bytes = arena_.allocate(utf8.size());
  if (bytes == nullptr) return kEmpty;  // no memory: the text reads as empty
  h = newEntry();
  if (h == kEmpty) {  // the table is full: the text reads as empty
    arena_.release(bytes);
    return kEmpty;
  }
  Entry& e = entry(h);
  e.bytes = bytes;
  std::memcpy(e.bytes, utf8.data(), utf8.size());
  e.length = static_cast<uint32_t>(utf8.size());
  e.users = 1;
  e.hash = hash;
  e.nextFree = 0;
  ++live_;
  insertInTable(h);
  recent = {hash, h};
  return h;
}

void QVTextPool::release(Handle handle) {
  if (handle == kEmpty) return;
  Entry& e = entry(handle);
  if (e.users == 0 || --e.users > 0) return;
  --live_;
  if (pins_.load(std::memory_order_acquire) > 0) {
    // A pinned reader may still read it: it stays, findable, until the last pin goes.
    e.nextFree = kRetired;
    retired_.push_back(handle);
    return;
  }
  if (!retired_.empty()) freeRetired();
  freeEntry(handle);
}

std::string_view QVTextPool::text(Handle handle) const {
  if (handle == kEmpty) return {};
  Entry const& e = entry(handle);
  return {e.bytes, e.length};
}

QVTextPool::Handle QVTextPool::newEntry() {
  if (freeList_ != 0) {
    Handle h = freeList_;
    freeList_ = entry(h).nextFree;
    return h;
  }
  if ((nextFresh_ >> kChunkBits) >= static_cast<Handle>(kMaxChunks)) return kEmpty;
  Handle h = nextFresh_;
  if ((h & (kChunkEntries - 1)) == 0) {
    Entry* chunk = newChunk();
    chunks_[h >> kChunkBits] = chunk;
  }
  ++nextFresh_;
  return h;
}

void QVTextPool::freeEntry(Handle handle) {
  eraseFromTable(handle);
  Entry& e = entry(handle);
  Place& recent = recent_[e.hash & (kRecentPlaces - 1)];
  if (recent.handle == handle) recent = Place();
  arena_.release(e.bytes);
  e.bytes = nullptr;
  e.length = 0;
  e.nextFree = freeList_;
  freeList_ = handle;
  ++freed_;
}

void QVTextPool::freeRetired() {
  std::vector<Handle> retired;
  retired.swap(retired_);
  for (Handle h : retired) {
    Entry& e = entry(h);
    // Revived texts have users again; a text retired twice is in the list twice.
    if (e.users == 0 && e.nextFree == kRetired) freeEntry(h);
  }
}

void QVTextPool::insertInTable(Handle handle) {
  if ((tableUsed_ + 1) * 2 > table_.size()) growTable(table_.size() * 2);
  uint32_t const hash = entry(handle).hash;
  size_t const mask = table_.size() - 1;
  size_t i = hash & mask;
  while (table_[i].handle != 0) i = (i + 1) & mask;
  table_[i] = {hash, handle};
  ++tableUsed_;
}

void QVTextPool::eraseFromTable(Handle handle) {
  size_t const mask = table_.size() - 1;
  size_t i = entry(handle).hash & mask;
  while (table_[i].handle != handle) i = (i + 1) & mask;
  // Backward-shift deletion: later entries of the run move up into the gap they may occupy,
  // so that lookups never need tombstones.
  size_t gap = i;
  for (size_t j = (i + 1) & mask; table_[j].handle != 0; j = (j + 1) & mask) {
    size_t const home = table_[j].hash & mask;
    bool const canMove = gap <= j ? (home <= gap || home > j) : (home <= gap && home > j);
    if (canMove) {
      table_[gap] = table_[j];
      gap = j;
    }
  }
  table_[gap] = Place();
  --tableUsed_;
}

void QVTextPool::growTable(size_t size) {
  QVHugeVector<Place> old(size);
  old.swap(table_);
  size_t const mask = table_.size() - 1;
  for (Place const& place : old) {
    if (place.handle == 0) continue;
    size_t i = place.hash & mask;
    while (table_[i].handle != 0) i = (i + 1) & mask;
    table_[i] = place;
  }
}

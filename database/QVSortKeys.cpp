#include "database/QVSortKeys.h"

#include <algorithm>
#include <thread>

#include "common/CollationKey.h"

namespace {

// Below this many texts per thread, starting a thread costs more than it saves.
constexpr size_t kTextsPerThread = 4096;
constexpr unsigned kMostThreads = 8;

struct Chunk {
  std::string bytes;
  std::vector<uint32_t> ends;  // where each key ends in `bytes`
};

// About as many key bytes as text bytes, and a few for the levels' separators: reserved up
// front, so that the keys are written once, in place, and the buffer is not grown and copied.
size_t keyBytesGuess(std::vector<std::string_view> const& texts, size_t begin, size_t end) {
  size_t bytes = 0;
  for (size_t i = begin; i < end; ++i) bytes += texts[i].size() + 8;
  return bytes;
}

// How many keys a chunk builds between two looks at the stop flag.
constexpr size_t kTextsBetweenStopChecks = 1024;

bool stopSaid(std::atomic<bool> const* stopped) {
  return stopped != nullptr && stopped->load(std::memory_order_relaxed);
}

// False when `stopped` said so before the chunk was done.
bool buildChunk(std::vector<std::string_view> const& texts, size_t begin, size_t end, std::atomic<bool> const* stopped,
                Chunk& out) {
  out.ends.reserve(end - begin);
  out.bytes.reserve(keyBytesGuess(texts, begin, end));
  for (size_t i = begin; i < end; ++i) {
    if ((i - begin) % kTextsBetweenStopChecks == 0 && stopSaid(stopped)) return false;
    collationkey::appendIcmpKeyUtf8(texts[i], out.bytes);
    out.ends.push_back(static_cast<uint32_t>(out.bytes.size()));
  }
  return true;
}

}  // namespace

void QVSortKeys::keepIfUnchanged(uint64_t poolFreedCount) {
  if (poolFreedCount == freedCount_) return;
  clear();
  freedCount_ = poolFreedCount;
}

void QVSortKeys::clear() {
  spans_.clear();
  spans_.shrink_to_fit();
  bytes_.clear();
  bytes_.shrink_to_fit();
}

bool QVSortKeys::buildMissing(std::vector<QVTextPool::Handle> const& handles, QVTextPool const& pool,
                              uint64_t poolFreedCount, std::atomic<bool> const* stopped) {
  keepIfUnchanged(poolFreedCount);
  std::vector<QVTextPool::Handle> missingHandles;
  std::vector<std::string_view> missingTexts;
  for (size_t i = 0; i < handles.size(); ++i) {
    if (i % kTextsBetweenStopChecks == 0 && stopSaid(stopped)) return false;
    QVTextPool::Handle const handle = handles[i];
    if (has(handle)) continue;
    missingHandles.push_back(handle);
    missingTexts.push_back(pool.text(handle));
  }
  return build(missingHandles, missingTexts, stopped);
}

bool QVSortKeys::build(std::vector<QVTextPool::Handle> const& handles, std::vector<std::string_view> const& texts,
                       std::atomic<bool> const* stopped) {
  size_t const count = texts.size();
  if (count == 0) return true;
  unsigned const cores = std::max(1u, std::thread::hardware_concurrency());
  size_t const threads = std::clamp<size_t>(count / kTextsPerThread, 1, std::min(cores, kMostThreads));
  std::vector<Chunk> chunks(threads);
  auto bounds = [&](size_t c) { return count * c / threads; };
  {
    std::vector<std::thread> helpers;
    for (size_t c = 1; c < threads; ++c)
      helpers.emplace_back(buildChunk, std::cref(texts), bounds(c), bounds(c + 1), stopped, std::ref(chunks[c]));
    buildChunk(texts, 0, bounds(1), stopped, chunks[0]);
    for (std::thread& t : helpers) t.join();
  }
  // A chunk cut short leaves keys missing: none of this build is kept.
  if (stopSaid(stopped)) return false;
  QVTextPool::Handle const highest = *std::max_element(handles.begin(), handles.end());
  if (spans_.size() <= highest) spans_.resize(static_cast<size_t>(highest) + 1);
  size_t added = 0;
  for (Chunk const& chunk : chunks) added += chunk.bytes.size();
  if (bytes_.capacity() < bytes_.size() + added)
    bytes_.reserve(std::max(bytes_.size() + added, bytes_.capacity() + bytes_.capacity() / 2));
  size_t i = 0;
  for (Chunk const& chunk : chunks) {
    size_t const base = bytes_.size();
    bytes_ += chunk.bytes;
    uint32_t start = 0;
    for (uint32_t end : chunk.ends) {
      spans_[handles[i++]] = Span{static_cast<uint32_t>(base + start), end - start};
      start = end;
    }
  }
  return true;
}

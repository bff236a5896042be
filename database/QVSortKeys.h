// QVSortKeys: the collation keys (QVString::icmpKeyUtf8) of the library's texts, by text handle,
// kept between sorts. Building a key is most of what sorting 100 000 rows by a text column
// costs, and a library's texts rarely change between two sorts, so each text's key is built
// once, the missing ones in parallel chunks on short-lived threads.
//
// A handle names one text only until the pool frees it, so the keys are dropped whenever the
// pool has freed any text since they were built (QVTextPool::freedCount, read under the
// database's lock together with the texts).
//
// Threads: not thread-safe on its own; the database serialises its users with a mutex of its
// own (sorts run one at a time).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/QVTextPool.h"

class QVSortKeys {
 public:
  // Drops every key when the pool's free count moved since they were built.
  void keepIfUnchanged(uint64_t poolFreedCount);
  void clear();
  bool has(QVTextPool::Handle handle) const { return handle < spans_.size() && spans_[handle].length != kNone; }
  std::string_view key(QVTextPool::Handle handle) const {
    Span const& s = spans_[handle];
    return std::string_view(bytes_).substr(s.start, s.length);
  }
  // Builds and keeps the keys of these texts that it does not hold, after dropping them all if
  // the pool has freed a text since (keepIfUnchanged); several threads take a share each when
  // there are many. The caller pins the pool's texts, which are read with no lock held. False,
  // with none of the missing keys kept, when `stopped` said so before they were all built.
  bool buildMissing(std::vector<QVTextPool::Handle> const& handles, QVTextPool const& pool, uint64_t poolFreedCount,
                    std::atomic<bool> const* stopped = nullptr);
  size_t bytes() const { return bytes_.capacity() + spans_.capacity() * sizeof(Span); }

 private:
  bool build(std::vector<QVTextPool::Handle> const& handles, std::vector<std::string_view> const& texts,
             std::atomic<bool> const* stopped);

  static constexpr uint32_t kNone = UINT32_MAX;
  struct Span {
    uint32_t start = 0;
    uint32_t length = kNone;
  };
  std::vector<Span> spans_;
  std::string bytes_;
  uint64_t freedCount_ = 0;
};

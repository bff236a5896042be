// Texts put in the order of their collation keys, eight key bytes at a time: the sort of a
// list by a text column ranks its distinct texts with it (QVDatabase_Sort.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sortkeys {

// Eight bytes of a key from `at` on as a number whose order is theirs (memcmp's): a key that
// ends before is padded with zeros, which sort first as its end does, since a collation key
// holds no zero byte. Two keys whose eight bytes agree may still differ after them, even when
// one of them ends exactly there.
inline uint64_t keyBytesAt(std::string_view key, size_t at) {
  uint64_t bytes = 0;
  for (size_t i = at; i < at + 8; ++i) bytes = (bytes << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  return bytes;
}

struct KeyPart {
  uint64_t bytes = 0;
  uint32_t text = 0;
};

// Puts the texts in the order of their keys, then of `tieBreak` where the keys are equal: by
// eight key bytes at a time, held beside the text's index, so that the sort compares plain
// numbers and reads each key once per eight bytes it needs, rather than whole keys scattered in
// memory at every comparison. Only texts that agree so far read their next eight bytes.
template <typename KeyOf, typename TieBreak>
void orderByKey(std::vector<KeyPart>& parts, KeyOf keyOf, TieBreak tieBreak) {
  struct Run {
    size_t begin, end, depth;  // parts[begin, end) whose keys agree on their first `depth` bytes
  };
  std::vector<Run> runs{{0, parts.size(), 0}};
  while (!runs.empty()) {
    Run const run = runs.back();
    runs.pop_back();
    auto const first = parts.begin() + static_cast<ptrdiff_t>(run.begin);
    auto const last = parts.begin() + static_cast<ptrdiff_t>(run.end);
    for (auto p = first; p != last; ++p) p->bytes = keyBytesAt(keyOf(p->text), run.depth);
    std::sort(first, last, [](KeyPart const& a, KeyPart const& b) { return a.bytes < b.bytes; });
    for (size_t i = run.begin; i < run.end;) {
      size_t j = i + 1;
      // A key that ends exactly here agrees with a longer one on these bytes: both go on, and
      // at the next depth the ended one reads as zeros and comes first.
      auto const goesOnPast = [&](size_t k) { return keyOf(parts[k].text).size() > run.depth + 8; };
      bool goesOn = goesOnPast(i);
      for (; j < run.end && parts[j].bytes == parts[i].bytes; ++j) goesOn = goesOn || goesOnPast(j);
      if (j - i > 1 && goesOn) {
        runs.push_back({i, j, run.depth + 8});
      } else if (j - i > 1) {  // equal keys
        std::sort(parts.begin() + static_cast<ptrdiff_t>(i), parts.begin() + static_cast<ptrdiff_t>(j),
                  [&](KeyPart const& a, KeyPart const& b) { return tieBreak(a.text, b.text) < 0; });
      }
      i = j;
    }
  }
}

}  // namespace sortkeys

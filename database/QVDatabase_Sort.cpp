// The order of a list's rows sorted by a column. Each distinct text is compared once: the
// rows' texts are gathered by their handle under the shared lock (a library repeats most of
// them), ranked with no lock held, and the rows then sorted by rank, which is a comparison of
// two numbers. So sorting 100 000 rows by title costs one collation sort of the distinct titles
// and no work for the views or the decks, which go on reading meanwhile.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

#include "common/NumberText.h"
#include "database/QVDatabase.h"

namespace {

// The distinct texts of the rows, one after the other, each ended by a zero byte.
struct DistinctTexts {
  std::string bytes;
  std::vector<size_t> starts;

  std::string_view text(uint32_t i) const {
    size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : bytes.size() - 1;
    return std::string_view(bytes).substr(starts[i], end - starts[i]);
  }
};

// rank[i] of each distinct text: equal texts share a rank, smaller texts have smaller ranks.
template <typename Less, typename Equal>
std::vector<uint32_t> ranks(size_t count, Less less, Equal equal) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), less);
  std::vector<uint32_t> rank(count);
  uint32_t current = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && !equal(order[i - 1], order[i])) ++current;
    rank[order[i]] = current;
  }
  return rank;
}

}  // namespace

std::vector<uint32_t> QVDatabase::sortOrder(std::vector<int> const& ids, TagFieldTypes column, bool ascending) {
  size_t const count = ids.size();
  std::vector<uint32_t> valueOf(count);
  DistinctTexts distinct;
  {
    QVSharedLock guard(lock_);
    std::vector<uint32_t> distinctOfText(records_.texts().handleLimit(), UINT32_MAX);
    for (size_t i = 0; i < count; ++i) {
      QVStoredTrack const* record = records_.find(ids[i]);
      QVTextPool::Handle const text = record ? record->tag(column) : QVTextPool::kEmpty;
      uint32_t& known = distinctOfText[text];
      if (known == UINT32_MAX) {
        known = static_cast<uint32_t>(distinct.starts.size());
        distinct.starts.push_back(distinct.bytes.size());
        distinct.bytes += records_.text(text);
        distinct.bytes += '\0';
      }
      valueOf[i] = known;
    }
  }
  std::vector<uint32_t> rank;
  size_t const values = distinct.starts.size();
  if (column == TagFieldTypes::bpmt) {
    std::vector<double> number(values);
    for (uint32_t v = 0; v < values; ++v) {
      std::string_view text = distinct.text(v);
      number[v] = text.empty() ? 0 : numtext::leadingDouble(text.data());  // zero-ended in `bytes`
      if (std::isnan(number[v])) number[v] = 0;  // "nan" must not break the ordering
    }
    rank = ranks(values, [&](uint32_t a, uint32_t b) { return number[a] < number[b]; },
                 [&](uint32_t a, uint32_t b) { return number[a] == number[b]; });
  } else {
    // Collation keys first, one each; texts whose keys are equal are then told apart as icmp
    // does (case folded), which is rare.
    std::vector<std::string> key(values);
    for (uint32_t v = 0; v < values; ++v) key[v] = QVString::icmpKeyUtf8(distinct.text(v));
    auto compare = [&](uint32_t a, uint32_t b) {
      int const byKey = key[a].compare(key[b]);
      return byKey != 0 ? byKey : QVString::icmpUtf8(distinct.text(a), distinct.text(b));
    };
    rank = ranks(values, [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; },
                 [&](uint32_t a, uint32_t b) { return compare(a, b) == 0; });
  }
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    uint32_t const x = rank[valueOf[a]];
    uint32_t const y = rank[valueOf[b]];
    return ascending ? x < y : x > y;
  });
  return order;
}

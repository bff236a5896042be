// The order of a list's rows sorted by a column. Each distinct text is compared once: the
// rows' texts are gathered by their handle under the shared lock (a library repeats most of
// them), ranked with no lock held, and the rows then put in order by rank with one counting
// pass. A text itself is read (through the pool, which the pin keeps readable) only where its
// key is missing or equals another's, or for a number: a kept key is reached by the handle. A text's collation key is built once and kept by its handle (QVSortKeys), the worker
// builds the titles' keys while it is idle, so a sort by title after the first costs no
// collation at all, and the views and the decks go on reading meanwhile.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

#include "common/NumberText.h"
#include "database/OrderByKey.h"
#include "database/QVDatabase.h"

namespace {

// How often an upkeep's walk over the records looks whether it is to give way.
constexpr int kSlotsBetweenStopChecks = 4096;

// The handles of the rows' distinct texts.
struct DistinctTexts {
  std::vector<QVTextPool::Handle> handles;
  uint64_t poolFreedCount = 0;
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

std::vector<uint32_t> numberRanks(DistinctTexts const& distinct, QVTextPool const& pool) {
  size_t const values = distinct.handles.size();
  std::vector<double> number(values);
  std::string zeroEnded;
  for (size_t v = 0; v < values; ++v) {
    std::string_view text = pool.text(distinct.handles[v]);
    zeroEnded.assign(text);
    number[v] = text.empty() ? 0 : numtext::leadingDouble(zeroEnded.c_str());
    if (std::isnan(number[v])) number[v] = 0;  // "nan" must not break the ordering
  }
  return ranks(values, [&](uint32_t a, uint32_t b) { return number[a] < number[b]; },
               [&](uint32_t a, uint32_t b) { return number[a] == number[b]; });
}

// Rows in order of their value's rank; rows of equal rank keep their order.
std::vector<uint32_t> orderByRank(std::vector<uint32_t> const& valueOf, std::vector<uint32_t> const& rank,
                                  bool ascending) {
  uint32_t const highest = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end());
  auto place = [&](uint32_t row) { return ascending ? rank[valueOf[row]] : highest - rank[valueOf[row]]; };
  std::vector<uint32_t> next(static_cast<size_t>(highest) + 2, 0);
  for (uint32_t row = 0; row < valueOf.size(); ++row) ++next[place(row) + 1];
  std::partial_sum(next.begin(), next.end(), next.begin());
  std::vector<uint32_t> order(valueOf.size());
  for (uint32_t row = 0; row < valueOf.size(); ++row) order[next[place(row)]++] = row;
  return order;
}

}  // namespace

std::vector<uint32_t> QVDatabase::textRanks(std::vector<QVTextPool::Handle> const& handles, QVTextPool const& pool,
                                            uint64_t poolFreedCount) {
  std::lock_guard<std::mutex> keysGuard(sortKeysLock_);
  sortKeys_.buildMissing(handles, pool, poolFreedCount);
  auto keyOf = [&](uint32_t text) { return sortKeys_.key(handles[text]); };
  // Texts whose keys are equal are then told apart as icmp does (case folded), which is rare.
  auto tieBreak = [&](uint32_t a, uint32_t b) { return QVString::icmpUtf8(pool.text(handles[a]), pool.text(handles[b])); };
  auto compare = [&](uint32_t a, uint32_t b) {
    int const byKey = keyOf(a).compare(keyOf(b));
    return byKey != 0 ? byKey : tieBreak(a, b);
  };
  std::vector<sortkeys::KeyPart> parts(handles.size());
  for (size_t v = 0; v < handles.size(); ++v) parts[v].text = static_cast<uint32_t>(v);
  sortkeys::orderByKey(parts, keyOf, tieBreak);
  std::vector<uint32_t> rank(handles.size());
  uint32_t current = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && compare(parts[i - 1].text, parts[i].text) != 0) ++current;
    rank[parts[i].text] = current;
  }
  return rank;
}

std::vector<uint32_t> QVDatabase::sortOrder(std::vector<int> const& ids, TagFieldTypes column, bool ascending) {
  size_t const count = ids.size();
  std::vector<uint32_t> valueOf(count);
  DistinctTexts distinct;
  // Room for every row's text at once: what stays unused is never touched, and the list is
  // not grown and copied while the lock is held.
  distinct.handles.reserve(count);
  QVTrackStore::TextPin const pin = records_.pinTexts();
  {
    QVSharedLock guard(lock_);
    std::vector<uint32_t> distinctOfText(records_.texts().handleLimit(), UINT32_MAX);
    for (size_t i = 0; i < count; ++i) {
      QVStoredTrack const* record = records_.find(ids[i]);
      QVTextPool::Handle const text = record ? record->tag(column) : QVTextPool::kEmpty;
      uint32_t& known = distinctOfText[text];
      if (known == UINT32_MAX) {
        known = static_cast<uint32_t>(distinct.handles.size());
        distinct.handles.push_back(text);
      }
      valueOf[i] = known;
    }
    distinct.poolFreedCount = records_.texts().freedCount();
  }
  std::vector<uint32_t> const rank = column == TagFieldTypes::bpmt
                                         ? numberRanks(distinct, records_.texts())
                                         : textRanks(distinct.handles, records_.texts(), distinct.poolFreedCount);
  return orderByRank(valueOf, rank, ascending);
}

void QVDatabase::prepareSortKeys(TagFieldTypes column, std::atomic<bool> const* stopped) {
  uint64_t const changes = records_.changeCount();
  if (changes == sortKeysPreparedAt_) return;
  sortKeysPreparedAt_ = changes;
  DistinctTexts distinct;
  QVTrackStore::TextPin const pin = records_.pinTexts();
  auto abandoned = [&] {
    if (stopped == nullptr || !stopped->load(std::memory_order_relaxed)) return false;
    sortKeysPreparedAt_ = UINT64_MAX;  // the next preparation starts again
    return true;
  };
  {
    QVSharedLock guard(lock_);
    std::vector<bool> seen(records_.texts().handleLimit(), false);
    int const slots = records_.slotCount();
    for (int slot = 0; slot < slots; ++slot) {
      if (slot % kSlotsBetweenStopChecks == 0 && abandoned()) return;
      QVStoredTrack const* record = records_.atSlot(slot);
      if (record == nullptr) continue;
      QVTextPool::Handle const text = record->tag(column);
      if (seen[text]) continue;
      seen[text] = true;
      distinct.handles.push_back(text);
    }
    distinct.poolFreedCount = records_.texts().freedCount();
  }
  if (abandoned()) return;
  std::lock_guard<std::mutex> keysGuard(sortKeysLock_);
  // Abandoned, they are built again by the next preparation (or sort) that needs them.
  if (!sortKeys_.buildMissing(distinct.handles, records_.texts(), distinct.poolFreedCount, stopped))
    sortKeysPreparedAt_ = UINT64_MAX;
}

void QVDatabase::forgetSortKeys() {
  std::lock_guard<std::mutex> keysGuard(sortKeysLock_);
  sortKeys_.clear();
  sortKeysPreparedAt_ = UINT64_MAX;
}

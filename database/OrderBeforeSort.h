// The order a list's rows had before their first sort, for putting it back ("reset order"):
// the place each row had then, held beside the rows as they stand now. Rather than a copy of
// the rows, which for 100 000 rows is 5.6 MB of fresh memory that the first sort had to fill:
// the first sort hands over the permutation it made anyway, and the rows are put back in
// place. Marks and singers stay with their rows, as they do through a sort.
//
// Threads: none of its own; QVList calls it with its lock held exclusive, and moves its rows
// alike on every change that keeps the saved order (a sort, a shuffle, a drag).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace roworder {

// Puts the items in `order`: the item at order[k] goes to k. In place, one cycle of the
// permutation at a time: a second copy of a long list would cost as much again in fresh memory.
template <typename Item, typename Allocator>
void permute(std::vector<Item, Allocator>& items, std::vector<uint32_t> const& order) {
  std::vector<bool> placed(items.size(), false);
  for (size_t start = 0; start < items.size(); ++start) {
    if (placed[start]) continue;
    Item held = std::move(items[start]);
    for (size_t at = start;;) {
      placed[at] = true;
      size_t const from = order[at];
      if (from == start) {
        items[at] = std::move(held);
        break;
      }
      items[at] = std::move(items[from]);
      at = from;
    }
  }
}

}  // namespace roworder

class OrderBeforeSort {
 public:
  bool empty() const { return placeBefore_.empty(); }
  void clear() {
    placeBefore_.clear();
    placeBefore_.shrink_to_fit();
  }

  // The rows were put in `order` (the row at order[k] went to k). The first sort's order is
  // itself the saved order: the rows stood in their own order before it.
  void rowsSorted(std::vector<uint32_t> order) {
    if (placeBefore_.size() != order.size()) {
      placeBefore_ = std::move(order);
      return;
    }
    roworder::permute(placeBefore_, order);
  }
  // Once sorted, a shuffle makes the order just before it the one to go back to.
  void startFromCurrent() {
    if (!placeBefore_.empty()) std::iota(placeBefore_.begin(), placeBefore_.end(), 0u);
  }
  void rowsSwapped(size_t a, size_t b) {
    if (!placeBefore_.empty()) std::swap(placeBefore_[a], placeBefore_[b]);
  }
  // std::rotate of the rows [first, last) that brings `middle` to `first`.
  void rowsRotated(size_t first, size_t middle, size_t last) {
    if (placeBefore_.empty()) return;
    std::rotate(placeBefore_.begin() + static_cast<ptrdiff_t>(first),
                placeBefore_.begin() + static_cast<ptrdiff_t>(middle),
                placeBefore_.begin() + static_cast<ptrdiff_t>(last));
  }

  // Puts the rows back in the saved order, and forgets it. False, leaving the rows as they are,
  // when nothing is saved for them.
  template <typename Row, typename Allocator>
  bool restore(std::vector<Row, Allocator>& rows) {
    if (placeBefore_.size() != rows.size()) clear();
    if (placeBefore_.empty()) return false;
    // Each swap puts one row at its place for good.
    for (size_t k = 0; k < rows.size(); ++k) {
      while (placeBefore_[k] != k) {
        size_t const to = placeBefore_[k];
        std::swap(rows[k], rows[to]);
        std::swap(placeBefore_[k], placeBefore_[to]);
      }
    }
    clear();
    return true;
  }

 private:
  std::vector<uint32_t> placeBefore_;  // placeBefore_[k]: where the row now at k stood
};

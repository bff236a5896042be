// Random operation sequences applied to a list and to a plain vector model of it, comparing
// rows, marks and cursors after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"

using namespace librarytest;

namespace {

struct ModelRow {
  int id;
  bool ins;
  bool operator==(ModelRow const&) const = default;
};

// The list's rules written as plainly as possible.
struct Model {
  std::vector<ModelRow> rows;
  int main = -1;
  int next = -1;

  int n() const { return static_cast<int>(rows.size()); }
  bool isRow(int i) const { return i >= 0 && i < n(); }
  int marked() const { return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r.ins; })); }
  // Where a requested cursor ends up: -1 means no cursor and stays so, an empty list also gives
  // -1, and anything else is pulled into range. With 5 rows, 6 becomes 4.
  int clamp(int i) const { return i == -1 || rows.empty() ? -1 : std::clamp(i, 0, n() - 1); }

  // An index outside the rows appends, which moves no cursor. An insertion at or before the next
  // cursor pushes it along with its row, so next 3 becomes 4 after inserting at 3. The main cursor
  // keeps its index and may then stand on another row.
  void addLine(ModelRow r, int index) {
    if (index < 0 || index >= n()) {
      rows.push_back(r);
      return;
    }
    rows.insert(rows.begin() + index, r);
    if (next >= index) ++next;
  }
  void remove(int index) {
    // Marked rows take precedence: if there are any, they are all removed, the index is ignored
    // and both cursors are dropped.
    if (marked() > 0) {
      std::erase_if(rows, [](auto& r) { return r.ins; });
      main = next = -1;
      return;
    }
    if (index == -1) index = main;
    if (!isRow(index)) return;
    // Must run before the erase, because n() still has to be the old size. Removing the next row
    // itself leaves the cursor on the row that slides into its place, except at the end: with 5
    // rows, removing row 4 moves next from 4 to 3. The main cursor is not adjusted and can be left
    // past the end, which is why its users check isRow first.
    if (next > index || (next == index && index == n() - 1)) --next;
    rows.erase(rows.begin() + index);
    if (rows.empty()) main = next = -1;
  }
  // The target index counts positions after the row has been taken out. The next cursor is
  // corrected once for the removal and once for the insertion: moving row 1 to 2 with next at 3
  // gives 2, then 3 again. If the moved row was the next one, the cursor goes with it.
  void moveTo(int from, int to) {
    if (from == to || !isRow(from)) return;
    ModelRow r = rows[from];
    bool follows = next == from;
    if (next > from) --next;
    rows.erase(rows.begin() + from);
    if (to < 0 || to >= n()) to = n();
    if (!follows && next >= to) ++next;
    rows.insert(rows.begin() + to, r);
    if (follows) next = to;
  }
  void drag(int to) {  // the main cursor's row to index `to`, the rows between shifting
    int c = main;
    if (!isRow(c) || !isRow(to) || to == c) return;
    ModelRow r = rows[c];
    rows.erase(rows.begin() + c);
    rows.insert(rows.begin() + to, r);
    // The next cursor stays on its row: dragging from 4 to 1 shifts rows 1 to 3 up by one index,
    // and dragging from 1 to 4 shifts rows 2 to 4 down by one.
    if (next == c) {
      next = to;
    } else if (to < c && next >= to && next < c) {
      ++next;
    } else if (to > c && next > c && next <= to) {
      --next;
    }
    main = to;
  }
  void mark(int i, int how) {
    // A value of -1 toggles the mark, 0 clears it and any other value sets it.
    rows[i].ins = how == -1 ? !rows[i].ins : how != 0;
  }
  void insert(int index, int how) {
    if (index == -1) index = main;
    if (!isRow(index)) return;
    mark(index, how);
    // Leaving the main cursor's row unmarked drops that cursor, even if the row had no mark
    // before. insertLines has no such effect.
    if (!rows[index].ins && index == main) main = -1;
  }
  void insertLines(int from, int to, int how) {
    if (from == -1) from = 0;
    if (to == -1) to = n() - 1;
    for (int i = std::max(from, 0); i <= std::min(to, n() - 1); ++i) mark(i, how);
  }
  void appendSelf(bool markedOnly) {
    // Copies are collected first because appending to the rows while walking them could invalidate
    // the iteration. A full copy keeps the marks, a marked-only copy clears them, and with nothing
    // marked the main cursor's row stands in.
    std::vector<ModelRow> copies;
    if (!markedOnly) {
      copies = rows;
    } else if (marked() == 0) {
      if (isRow(main)) copies.push_back(rows[main]);
    } else {
      for (auto r : rows) {
        if (r.ins) copies.push_back({r.id, false});
      }
    }
    for (auto r : copies) rows.push_back(r);
  }
};

void expectSame(QVList& list, Model const& model) {
  std::vector<ModelRow> rows;
  TQVListTrack r;
  for (int i = 0; list.getRowData(i, &r); ++i) {
    rows.push_back({r.id, r.ins});
    // Rows are added with random sortMarks, yet the list must always hand them back as zero.
    ASSERT_EQ(r.sortMarks, 0) << "row " << i;
  }
  // A failed ASSERT leaves only this function, so the caller has to check for a fatal failure
  // itself.
  ASSERT_EQ(rows, model.rows);
  ASSERT_EQ(list.getMainCursor(), model.main);
  ASSERT_EQ(list.getNextCursor(), model.next);
  ASSERT_EQ(list.getTotalInserted(), model.marked());
}

TEST(QVListModelTest, RandomOperationsMatchThePlainModel) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    ListPtr list = makeList();
    Model model;
    int nextId = 0;
    std::string history;
    for (int step = 0; step < 400; ++step) {
      int n = model.n();
      // The range reaches one below the first row and two past the last, so -1, the append
      // position and an index beyond it all come up.
      int index = pick(-1, n + 1);
      int other = pick(-1, n + 1);
      int how = pick(-1, 1);
      int op = pick(0, 13);
      history += std::to_string(op) + "(" + std::to_string(index) + "," + std::to_string(other) + "," +
                 std::to_string(how) + ") ";
      switch (op) {
        case 0:
        case 1: {
          bool marked = pick(0, 3) == 0;
          TQVListTrack r = row(nextId, marked);
          r.sortMarks = pick(0, 3);
          list->addLine(r, index, false, true);
          model.addLine({nextId++, marked}, index);
          break;
        }
        case 2:
          list->remove(index, 0, false);
          model.remove(index);
          break;
        case 3:
          list->moveTo(index, other);
          model.moveTo(index, other);
          break;
        case 4:
          list->dragUp();
          model.drag(model.main - 1);
          break;
        case 5:
          list->dragDown();
          model.drag(model.main + 1);
          break;
        case 6:
          list->dragTop();
          model.drag(0);
          break;
        case 7:
          list->dragBottom();
          model.drag(n - 1);
          break;
        case 8:
          list->insert(index, how);
          model.insert(index, how);
          break;
        case 9:
          list->insertLines(index, other, how);
          model.insertLines(index, other, how);
          break;
        case 10:
          list->setMainCursor(index, false, true);
          model.main = model.clamp(index);
          break;
        case 11:
          list->setNextCursor(index, true);
          model.next = model.clamp(index);
          break;
        case 12:
          // A full copy doubles the list, so the cap keeps 400 steps from growing it without
          // bound; 59 rows can still become 118.
          if (n < 60) {
            list->addAllLinesToList(list.get(), how == 0);
            model.appendSelf(how == 0);
          }
          break;
        case 13:
          list->insertAll(how == 0);
          // The list's argument is true to clear all marks, so how 0 clears them, and both -1 and
          // 1 set them with no toggling.
          for (auto& r : model.rows) r.ins = how != 0;
          break;
      }
      expectSame(*list, model);
      if (::testing::Test::HasFatalFailure()) {
        // Prints the operations up to the first mismatch, so the failing sequence can be replayed
        // by hand, and stops because every later step would differ too.
        ADD_FAILURE() << "operations: " << history;
        return;
      }
    }
  }
}

}  // namespace

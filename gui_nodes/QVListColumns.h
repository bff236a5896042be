// QVListColumns: the column set of one track list view: the twelve tag columns with their
// titles, widths, limits, alignment, visibility and display order, the two lock switches, the
// total width, the column file in which a view keeps them between runs, the header hit test
// and the header menu's items.
//
// Threads: the render thread reads (header and row drawing, hit tests) under the shared hold
// of lock(); the main thread changes (file load, resize, visibility, moves, the order dialog)
// under the exclusive hold. No method calls out into the table or a list while holding it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "common/QVCriticalSection.h"
#include "common/QVString.h"
#include "database/TagFieldTypes.h"
#include "gui_nodes/QVListMenu.h"

class QVListColumns {
 public:
  struct Column {
    QVString name;
    TagFieldTypes actualColumn = TagFieldTypes::numb;
    bool visible = true;
    bool allowhide = true;
    int width = 100;
    int minwidth = 30;
    int maxwidth = 300;
    int align = 7;  // 3 right, 7 left
  };

  // The column files of the two views, in the application's Database folder.
  static constexpr char const* kCurrentListFile = "columns_currentlist.xml";
  static constexpr char const* kSideListFile = "columns_sidelist.xml";

  // Header menu item ids.
  static constexpr int kMenuChangeOrder = 100;
  static constexpr int kMenuLockSorting = 110;
  static constexpr int kMenuLockSize = 120;
  static constexpr int kMenuFirstColumn = 200;

  QVListColumns() { initColumns(); }

  void initColumns();
  // False when the file cannot be opened or its root is not "columns"; the columns stay.
  bool loadColumns(QVString const& path);
  // Written whole through a temporary; false (logged) when that fails, the old file intact.
  bool saveColumns(QVString const& path);
  // The columns file as it is saved, after the common header.
  std::string columnsXml();

  // By position in the list, hidden columns counted.
  void setVisibleColumn(int index, bool visible);
  // By index among the visible columns; clamped to the column's limits.
  void resizeColumn(int visibleIndex, int width);
  bool moveColumn(int index, bool up);
  // x in view coordinates, scrollOffset the table's horizontal offset. column and border are
  // indexes among the visible columns; the last border within 4 pixels wins.
  void getColumnToResizeOrSort(float x, int scrollOffset, int& column, int& border, TagFieldTypes* field,
                               int* width);

  // The header menu as it is built at each opening.
  QVListMenuItems headerMenuItems();
  // A choice from that menu; false for the change-order item, which the view hands on.
  bool applyHeaderMenuChoice(int id, bool checked);

  // A copy under the shared hold, for drawing and tests.
  std::vector<Column> snapshot();
  std::vector<Column> visibleColumns();
  // The same, for a caller that already holds lock() (drawing a row takes it once).
  std::vector<Column> visibleColumnsLocked() const;

  QVCriticalSection& lock() { return lock_; }
  int totalWidth() const { return totalWidth_; }
  bool sortBlocked() const { return sortBlocked_; }
  bool resizeBlocked() const { return resizeBlocked_; }
  void setSortBlocked(bool on) { sortBlocked_ = on; }
  void setResizeBlocked(bool on) { resizeBlocked_ = on; }
  // Set whenever the header must be painted again; the drawing path clears it.
  bool takeHeaderDirty() { return headerDirty_.exchange(false); }
  void markHeaderDirty() { headerDirty_ = true; }

  static QVString defaultTitle(TagFieldTypes field);

 private:
  Column* visibleColumn(int visibleIndex);

  QVCriticalSection lock_;
  std::vector<Column> columns_;
  // Flags and the total are read by the render thread without the hold.
  std::atomic<bool> sortBlocked_{false};
  std::atomic<bool> resizeBlocked_{false};
  std::atomic<int> totalWidth_{100};
  std::atomic<bool> headerDirty_{true};
};

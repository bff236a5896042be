// The items of a track list view's popup menus, as data: the view builds them, decides which
// are enabled and checked, and hands them to the menu presenter that shows them. Keeping the
// menus as data lets the view's rules be checked without a window.
#pragma once

#include <vector>

#include "common/QVString.h"

class QVDrawNode;

struct QVListMenuItem {
  QVString text;  // empty: a separator
  int id = -1;    // the item's data; -1 for a separator
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
};

using QVListMenuItems = std::vector<QVListMenuItem>;

// Shows the items at skin point (x, y) and returns the position chosen, -1 for none; a
// checkable item's state is flipped in `items` when chosen. Installed by the application's
// popup menus; without one no menu opens.
using TListMenuPresenter = int (*)(QVDrawNode* view, QVListMenuItems& items, float x, float y);

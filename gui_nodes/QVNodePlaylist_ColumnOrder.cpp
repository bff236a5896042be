// The column order dialog reorders the columns on the main thread while the render thread
// draws the view: the column set changes under its own exclusive hold, and the cached rows
// are marked for repainting under the view's lock, as drawing takes them.
#include <mutex>
#include <vector>

#include "gui_nodes/QVNodePlaylist.h"

std::vector<QVString> QVNodePlaylist::columnTitles() {
  std::vector<QVString> titles;
  for (QVListColumns::Column const& column : columns_.snapshot()) titles.push_back(column.name);
  return titles;
}

bool QVNodePlaylist::moveColumnAndRefresh(int index, bool up) {
  if (!columns_.moveColumn(index, up)) return false;
  std::lock_guard<std::recursive_mutex> hold(viewLock_);
  if (table_) table_->refreshWholeDisplay();
  return true;
}

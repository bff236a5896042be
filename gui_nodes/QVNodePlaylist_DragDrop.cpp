// The track list view's side of the node manager's drag and drop and mouse cursor: rows are
// dragged out as "trackid" payloads, such payloads are taken in, and the header shows the
// resize cursor over its column borders.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "gui_nodes/QVDragDropData.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {
constexpr char kTrackDragKind[] = "trackid";
constexpr int64_t kTrackIdMask = 0xffffffff;
}  // namespace

bool QVNodePlaylist::startRowDrag(int row, int trackId) {
  if (rowDragStarter != nullptr) return rowDragStarter(this, trackId);
  TQVDragDropData data;
  std::copy(std::begin(kTrackDragKind), std::end(kTrackDragKind), data.kind);
  data.value = row;
  data.trackId = static_cast<uint32_t>(trackId);
  data.source = this;
  return startDrag(data);
}

bool QVNodePlaylist::dropCallback(TQVDragDropData* data, float, float, bool queryOnly) {
  if (data == nullptr || !data->isKind(kTrackDragKind)) return false;
  auto* source = dynamic_cast<QVNodePlaylist*>(data->source);
  return dropTrack(kTrackDragKind, static_cast<int>(data->trackId & kTrackIdMask), source, queryOnly);
}

void QVNodePlaylist::updateHeaderCursor(float x, float y) {
  if (displayMode_ != kDisplayColumns || manager == nullptr) return;
  bool resize = false;
  if (resizedColumn_ >= 0) {
    resize = !columns_.resizeBlocked();
  } else if (inHeader(x, y) && !columns_.resizeBlocked()) {
    int column = -1, border = -1;
    columns_.getColumnToResizeOrSort(x, table_ ? table_->getScrollOffsetH() : 0, column, border, nullptr, nullptr);
    resize = border >= 0;
  }
  manager->changeCursor(resize ? kCursorSizeWestEast : kCursorDefault);
}

/*
 * Edits an ordered list of separately allocated overlays by index and passes the enabled ones to a
 * sink. An overlay is known only by its place in the list, so an index kept by a caller may be
 * stale after an add, remove or move. Pointers from getItem survive adds and moves, since only the
 * owning pointers change place, but not the item's removal, clear or a successful load.
 */
#include "gui_nodes/video/QVSimpleOverlays.h"

#include "common/QVLogging.h"
#include "gui_nodes/video/QVOverlayItemSink.h"

namespace {

// The sign is tested first, since a negative index cast to size_t would become a huge number.
bool inRange(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

char const* typeSuffix(int type) {
  switch (type) {
    case QVSimpleOverlays::kTypeText:
      return " (text)";
    case QVSimpleOverlays::kTypeImageOrVideo:
      return " (image/video)";
    default:
      return " (unknown type)";
  }
}

}  // namespace

bool QVSimpleOverlays::clear() {
  bool const had = !items_.empty();
  items_.clear();
  return had;
}

int QVSimpleOverlays::add(bool enabled, int index) {
  auto item = std::make_unique<Overlay>();
  item->enabled = enabled;
  // An index equal to the size counts as outside too: with 3 items, both 3 and -1 append and
  // return 3.
  if (!inRange(index, items_.size())) {
    items_.push_back(std::move(item));
    return getTotalItems() - 1;
  }
  items_.insert(items_.begin() + index, std::move(item));
  return index;
}

bool QVSimpleOverlays::remove(int index) {
  if (!inRange(index, items_.size())) return false;
  items_.erase(items_.begin() + index);
  return true;
}

bool QVSimpleOverlays::moveUp(int index) {
  if (!inRange(index, items_.size()) || index == 0) return false;
  std::swap(items_[static_cast<std::size_t>(index)], items_[static_cast<std::size_t>(index - 1)]);
  return true;
}

bool QVSimpleOverlays::moveDown(int index) {
  // With 3 items, index 2 gives 3 and is refused; -1 gives 0, which is in range, so the second
  // test has to stop it.
  if (!inRange(index + 1, items_.size()) || index < 0) return false;
  std::swap(items_[static_cast<std::size_t>(index)], items_[static_cast<std::size_t>(index + 1)]);
  return true;
}

QVSimpleOverlays::Overlay* QVSimpleOverlays::getItem(int index) const {
  return inRange(index, items_.size()) ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

std::vector<std::pair<std::string, bool>> QVSimpleOverlays::checkListEntries() const {
  std::vector<std::pair<std::string, bool>> entries;
  for (auto const& item : items_) entries.emplace_back(item->nametext.toStdString() + typeSuffix(item->type), item->enabled);
  return entries;
}

void QVSimpleOverlays::addItemsToLayer(QVOverlayItemSink* layer) const {
  if (layer == nullptr) return;
  for (auto const& item : items_) {
    if (!item->enabled) continue;
    Overlay const& o = *item;
    if (o.type == kTypeText) {
      layer->addItemText(o.nametext.toStdString(), o.posx, o.posy, o.width, o.height, o.fontsize, o.font.toStdString(),
                         o.cr, o.cg, o.cb, o.opacity, o.rotation, o.fontstyle, o.align);
    } else if (o.type == kTypeImageOrVideo) {
      layer->addItemImageOrVideo(o.file.toStdString(), o.posx, o.posy, o.width, o.height, o.opacity, o.rotation,
                                 o.align);
    } else {
      // Such an item stays in the list and is logged again on each call while enabled.
      QVLOG("error: adding unknown type to layer");
    }
  }
}

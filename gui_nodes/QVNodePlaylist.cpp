/*
 * Keeps the track list, the font and row sizes and the scrolling table in step, and draws them
 * each frame. Sizes flow one way: refreshCoordinates stores the skin's base values, adjustFont
 * scales them by the current font step, and updateTableViewSize passes the result to the table,
 * which asks back for row counts and heights. A new list or display mode is only noted by its
 * setter and takes effect in render, under viewLock_.
 */
#include "gui_nodes/QVNodePlaylist.h"

#include <algorithm>
#include <cmath>

#include "common/QVLogging.h"
#include "common/QVParameterList.h"
#include "common/XMLHelpers.h"
#include "gui/QVDrawContext.h"

TListMenuPresenter QVNodePlaylist::menuPresenter = nullptr;
QVNodePlaylist::TRowDragStarter QVNodePlaylist::rowDragStarter = nullptr;

namespace {
constexpr float kHeaderFactor = 0.45f;
constexpr int kMinRowHeight = 10;
constexpr int kMaxFontStep = 5;

QVColorFloat playlistColor(char const* html) { return decodeColorStr2(html); }
}  // namespace

QVNodePlaylist::QVNodePlaylist(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck,
                               int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {
  headerHeight_ = (int)std::lrintf(rowHeight_ * kHeaderFactor);
  setDoubleClickAllowed(true);
  QVColorFloat const black{0, 0, 0, 1};
  colorFont = colorSort = colorCursor = colorCursorActive = black;
  colorLoaded = playlistColor("#707070");
  colorLine1 = playlistColor("#000000");
  colorLine2 = playlistColor("#191919");
  for (auto& c : highlightColors) c = colorFont;
}

QVNodePlaylist::~QVNodePlaylist() {
  releaseArtworkReplies();
  std::lock_guard<std::recursive_mutex> hold(viewLock_);
  table_.reset();
}

void QVNodePlaylist::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  // The table is first created when attributes arrive, so until then table_ is null and the other
  // methods have to check for it.
  if (attributes == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(viewLock_);
  if (!table_) {
    table_ = std::make_unique<QVTableView>((int)std::lrintf(width), (int)std::lrintf(height), this, scale);
    updateTableViewSize();
  }
  QVColorFloat const black{0, 0, 0, 1};
  colorFont = attributes->GetColorFloat("fontcolor", &black);
  colorSort = attributes->GetColorFloat("fontcolorsort", &colorFont);
  QVColorFloat const loaded = playlistColor("#707070"), line1 = playlistColor("#000000"),
                     line2 = playlistColor("#191919");
  colorLoaded = attributes->GetColorFloat("fontcolorloaded", &loaded);
  colorCursor = attributes->GetColorFloat("cursorcolor", &black);
  colorCursorActive = attributes->GetColorFloat("cursorcoloractive", &black);
  colorLine1 = attributes->GetColorFloat("linecolor1", &line1);
  colorLine2 = attributes->GetColorFloat("linecolor2", &line2);
  fontName = attributes->GetStr("fontname", QVString("Arial"));
  // The base values keep the skin's own sizes. adjustFont always scales from them, so repeated
  // font steps do not pile up rounding errors.
  fontSize_ = baseFontSize_ = attributes->GetFloat("fontsize", 12);
  int line = attributes->GetInt("linesize", 42);
  // A line size of 9 or less, zero and negative values included, becomes 10.
  if (line <= 9) line = kMinRowHeight;
  rowHeight_ = baseRowHeight_ = line;
  headerHeight_ = (int)std::lrintf(rowHeight_ * kHeaderFactor);
  static char const* const kHighlights[] = {"#ffaa00", "#ff3600", "#00aeff", "#9bdc00"};
  // Entries 1 to 4 get the fixed colours; entry 0 and entries 5 to 10 follow the font colour just
  // read.
  for (int i = 0; i < kHighlightCount; ++i)
    highlightColors[i] = (i >= 1 && i <= 4) ? playlistColor(kHighlights[i - 1]) : colorFont;
  columns_.markHeaderDirty();
  // Applies the font step already in force to the new base sizes, and resizes the table to match.
  adjustFont(fontStep_, false);
}

void QVNodePlaylist::updateTableViewSize() {
  if (!table_) return;
  int const w = (int)std::lrintf(width), h = (int)std::lrintf(height);
  // In columns the header takes its height from the table's, and the table may scroll sideways
  // over the columns' width. The rich format uses the full height and passes -1 in place of a
  // content width.
  if (displayMode_ == kDisplayColumns)
    table_->changeSize(w, h - headerHeight_, columnsContentWidth(), scale);
  else
    table_->changeSize(w, h, -1, scale);
  table_->refreshWholeData(0);
}

int QVNodePlaylist::columnsContentWidth() const {
  // Scrolled to the far right, the last column still ends left of the vertical scroll bar.
  return columns_.totalWidth() + QVTableView::kBarThickness;
}

// Steps run from -5 to 5, a tenth of the base size each. Step 5 gives factor 1.5: a 12 font
// becomes 18, a 42 row 63 and its header 28. A step of 0 returns to the base size even when
// relative is true, so it is not a call without effect.
void QVNodePlaylist::adjustFont(int step, bool relative) {
  std::lock_guard<std::recursive_mutex> hold(viewLock_);
  int next = relative ? fontStep_ + step : step;
  if (step == 0) next = 0;
  fontStep_ = std::clamp(next, -kMaxFontStep, kMaxFontStep);
  float const factor = (fontStep_ + 10) / 10.0f;
  fontSize_ = baseFontSize_ * factor;
  rowHeight_ = (int)(baseRowHeight_ * factor);
  headerHeight_ = (int)std::lrintf(rowHeight_ * kHeaderFactor);
  updateTableViewSize();
  if (table_) table_->refreshWholeData(0);
}

// Takes no lock, so the caller does not wait for a frame being drawn. Of several calls before the
// next frame the last list wins. Null reads as nothing pending, so it leaves the shown list in
// place.
void QVNodePlaylist::changeList(QVList* list) {
  pendingList_.store(list);
  listChanged_ = true;
}

void QVNodePlaylist::forceInitWhenNotVisible() {
  std::lock_guard<std::recursive_mutex> hold(viewLock_);
  // render returns early for a hidden node and would not take the pending list over. listChanged_
  // is left set, so the first visible frame still refreshes the table.
  if (QVList* pending = pendingList_.exchange(nullptr)) list_ = pending;
}

void QVNodePlaylist::setDrawMode(int mode) {
  std::lock_guard<std::recursive_mutex> hold(viewLock_);
  if (mode == drawMode_) return;
  drawMode_ = mode;
  if (table_) table_->refreshWholeData(0);
}

void QVNodePlaylist::render(double dt) {
  if (!shown || QVDrawNode::mainTexture == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> hold(viewLock_);
    if (QVList* pending = pendingList_.exchange(nullptr)) list_ = pending;
    if (list_ && table_) {
      if (listChanged_.exchange(false))
        table_->refreshWholeData(1);
      else if (list_->needsRefresh())
        table_->refreshWholeData(0);
      if (list_->needsScrollToCursor()) table_->makeRowVisible(list_->getMainCursor());
    }
    // Read once, because another thread may change the request during the frame; the comparison
    // and the assignment below must see the same mode.
    int const requested = requestedDisplayMode_;
    // The content is never narrower than the view, so columns narrower in total than the
    // view are no change of width (which would repaint every row every frame).
    int const contentWidth = std::max((int)std::lrintf(width), columnsContentWidth());
    // Comparing widths here lets a resized column reach the table at the next frame without a call
    // of its own.
    if (requested != displayMode_ ||
        (displayMode_ == kDisplayColumns && table_ && contentWidth != table_->getContentWidth())) {
      displayMode_ = requested;
      updateTableViewSize();
    }
    if (displayMode_ == kDisplayColumns) {
      // The offset matches the header height that updateTableViewSize took off the table.
      if (table_) table_->render(posX, posY + headerHeight_, (float)dt);
      drawColumnsHeader();
    } else if (table_) {
      table_->render(posX, posY, (float)dt);
    }
  }
  // The base class draws after viewLock_ has been released, here and in destroyTexture.
  QVDrawNode::render(dt);
}

void QVNodePlaylist::destroyTexture() {
  {
    std::lock_guard<std::recursive_mutex> hold(viewLock_);
    if (table_) table_->destroyTextures();
    headerTexture_.reset();
  }
  QVDrawNode::destroyTexture();
}

// Without a list the table is simply empty, so it needs no special case.
int QVNodePlaylist::numberOfRows(QVTableView*) { return list_ ? list_->getCount() : 0; }

int QVNodePlaylist::rowHeight(int, QVTableView*) {
  // Column rows are as high as the header, 0.45 of the rich row.
  return displayMode_ == kDisplayColumns ? headerHeight_ : rowHeight_;
}

void QVNodePlaylist::rowClicked(int row, float x, float y, int, QVTableView*) {
  // The cursor moves first, so the row handler already finds the clicked row as the main cursor.
  if (list_) list_->setMainCursor(row, false, true);
  handler(QVPlaylistSlots::kRow).callAction(row, (int)x, (int)y, this);
}

void QVNodePlaylist::rowSwiped(int row, QVTableView*) { QVLOG("QVNodePlaylist::rowSwiped - row=%d", row); }

/*
 * Draws a scrolling table from a cache of rows, each painted once into its own texture. Every
 * frame, render turns the scroll offset into a first and last visible row, brings the cache to
 * that interval, draws the rows and cover images, and then moves the offset towards its target for
 * the next frame. Changes to data or size mostly just set flags that the next frame acts on. The
 * delegate supplies row counts, heights and contents, and hit tests use the first row and offset
 * left by the last frame.
 */
#include "gui_nodes/QVTableView.h"

#include <algorithm>
#include <cmath>

#include "common/QVLogging.h"

namespace {
constexpr double kEasing = 0.125;  // of the remaining distance, per frame
constexpr float kMinThumb = 16;
constexpr int kTableBlendNormal = 1;
}  // namespace

// The delegate is asked for its row count and heights before this constructor returns, so it must
// be ready to answer by then.
QVTableView::QVTableView(int width, int height, QVTableViewDelegate* delegate, float scale)
    : scale_(scale), width_(width), height_(height), contentWidth_(width), delegate_(delegate) {
  vScroller_.SetDisplaySize(height);
  vScroller_.SetSliderSizes(height - 2, kMinThumb);
  vScroller_.SetDataOffset(0);
  vScroller_.SetSliderPos(0);
  vScroller_.SetDataSize(getAllDataDisplayHeight());
  hScroller_.SetDisplaySize(width);
  hScroller_.SetSliderSizes(width - 2, kMinThumb);
  hScroller_.SetDataOffset(0);
  hScroller_.SetSliderPos(0);
  hScroller_.SetDataSize(contentWidth_);
}

// Rows still in use are reported to the delegate through rowFreed, so the delegate must outlive
// the view.
QVTableView::~QVTableView() { destroyTextures(); }

void QVTableView::destroyTextures() {
  // Moves the visible rows into the pool first, so the loop below deletes each row exactly once.
  freeAllUsedRows();
  for (QVTableViewRow* row : pool_) delete row;
  pool_.clear();
  // The bar canvases stay; their textures are made again on the next frame.
  vBar_.texture.reset();
  hBar_.texture.reset();
}

void QVTableView::resizeScrollers() {
  vScroller_.SetDisplaySize(height_);
  // Keeps the track at least as long as the smallest thumb: a height of 10 gives 16, not 8.
  vScroller_.SetSliderSizes(std::max<double>(height_ - 2, kMinThumb), kMinThumb);
  vScroller_.SetDataSize(getAllDataDisplayHeight());
  hScroller_.SetDisplaySize(width_);
  hScroller_.SetSliderSizes(std::max<double>(width_ - 2, kMinThumb), kMinThumb);
  hScroller_.SetDataSize(contentWidth_);
}

void QVTableView::changeSize(int width, int height, int contentWidth, float scale) {
  // Rows are never narrower than the view, so a wide view has no bare strip at its right.
  int const newContent = std::max(width, contentWidth);
  // Rows are painted at the content width and scale, so only those two make the cached ones stale.
  // A new height just changes how many rows the next frame asks for.
  bool const repaint = newContent != contentWidth_ || scale != scale_;
  contentWidth_ = newContent;
  width_ = width;
  height_ = height;
  scale_ = scale;
  resizeScrollers();
  // A drag in progress ends here, because its track has just changed length.
  draggingH_ = draggingV_ = false;
  if (repaint) refreshWholeDisplay();
}

// Walks every row, so the cost grows with the table; row heights may differ here.
int QVTableView::getAllDataDisplayHeight() {
  int const count = delegate_->numberOfRows(this);
  int total = 0;
  for (int i = 0; i < count; ++i) total += delegate_->rowHeight(i, this);
  return total;
}

void QVTableView::refreshWholeData(int resetScroll) {
  vScroller_.SetDataSize(getAllDataDisplayHeight());
  if (resetScroll) {
    vScroller_.SetDataOffset(0);
    // The target is reset along with the offset, or easing would scroll back to the old place.
    targetOffset_ = 0;
    vScroller_.SetSliderPos(0);
  }
  refreshWholeDisplay();
}

// Only sets a flag: cacheRowsInterval drops and repaints the rows in the next frame.
void QVTableView::refreshWholeDisplay() { refreshAll_ = 1; }

void QVTableView::markRowAsDirty(int row) {
  // A row outside the cache needs no mark, since takeNewRow paints it afresh when it comes into
  // view.
  if (QVTableViewRow* r = usedRow(row)) {
    r->dirty = 1;
    rowsDirty_ = 1;
  }
}

// Setting both values makes the move immediate; with the offset alone, the next frame would ease
// back to the old target.
void QVTableView::setVerticalOffsetNow(double offset) {
  vScroller_.SetDataOffset(offset);
  targetOffset_ = offset;
}

void QVTableView::makeRowVisible(int row) {
  if (row < 0 || row >= delegate_->numberOfRows(this)) return;
  // Every user has rows of one height, so row 0 stands for all.
  int const h = delegate_->rowHeight(0, this);
  if (h <= 0) return;
  int const off = (int)vScroller_.GetDataCurrentOffset();
  int const top = off / h;
  int const rem = off % h;
  // With rows of 20 and an offset of 50, top is 2 and rem is 10. Row 2 is cut at the top, so
  // asking for it moves the offset to 40.
  if (top > row || (top == row && rem > 0))
    setVerticalOffsetNow((double)row * h);
  else if ((row + 1 - top) * h - rem > height_)
    setVerticalOffsetNow((double)(row + 1) * h + 1 - height_);
  else
    return;
  refreshWholeDisplay();
}

// The sign of offset tells where y fell. Inside a row it is zero or negative: with rows of 20, y =
// 50 gives row 2 and -10. Above the table it is positive and row is -1. Below the table the row
// stays -1 unless clampToLast is set, which gives the last row and the distance past the end. An
// empty table gives -1 in every case.
void QVTableView::getRowAtPixelFromAllData(int y, int& row, int& offset, int clampToLast) {
  row = -1;
  offset = 0;
  if (y < 0) {
    offset = -y;
    return;
  }
  int const count = delegate_->numberOfRows(this);
  int start = 0;
  for (int i = 0; i < count; ++i) {
    int const end = start + delegate_->rowHeight(i, this);
    if (end > y) {
      row = i;
      offset = start - y;
      return;
    }
    start = end;
  }
  if (clampToLast) {
    row = count - 1;
    offset = y - start;
  }
}

void QVTableView::getRowAtPixelFromDisplay(int y, int& row, int& yInRow) {
  row = -1;
  yInRow = 0;
  int const count = delegate_->numberOfRows(this);
  if (y < 0 || y >= height_ || firstRow_ >= count) return;
  // Undoes the shift of the first row: with an offset of -10, display pixel 0 is pixel 10 of that
  // row.
  int const shifted = y - firstRowOffset_;
  int start = 0;
  for (int i = firstRow_; i < count; ++i) {
    int const end = start + delegate_->rowHeight(i, this);
    if (shifted >= start && shifted < end) {
      row = i;
      yInRow = shifted - start;
      return;
    }
    if (start > shifted) return;
    start = end;
  }
}

double QVTableView::getScrollPosition() const {
  // Content that fits the view has no range, and returning early avoids dividing by zero. With 300
  // of data in a view of 100, an offset of 50 gives 0.25. The result isn't clamped, so it leaves 0
  // to 1 while the table is scrolled past an end.
  double const range = vScroller_.GetDataSize() - vScroller_.GetDisplaySize();
  if (range <= 0) return 0;
  return vScroller_.GetDataCurrentOffset() / range;
}

// --- Row cache ---------------------------------------------------------------------------

QVTableViewRow* QVTableView::usedRow(int index) const {
  if (used_.empty()) return nullptr;
  // Cached rows have consecutive indices, so the distance from the front one is the position. Code
  // that changes used_ must keep it free of gaps.
  int const at = index - used_.front()->index;
  if (at < 0 || at >= (int)used_.size()) return nullptr;
  return used_[at];
}

// Doesn't take the row out of used_; the caller does that. The row keeps its canvas and texture
// for reuse.
void QVTableView::freeRow(QVTableViewRow* row) {
  delegate_->rowFreed(row, this);
  pool_.push_back(row);
}

void QVTableView::freeAllUsedRows() {
  for (QVTableViewRow* row : used_) freeRow(row);
  used_.clear();
}

QVTableViewRow* QVTableView::getOrCreateFreeRow(int width, int height) {
  for (auto it = pool_.begin(); it != pool_.end(); ++it) {
    QVTableViewRow* row = *it;
    if (row->width == width && row->height == height) {
      pool_.erase(it);
      // Hides the cover of the row shown here before; its texture is kept and refilled when new
      // artwork arrives.
      row->artworkState = QVTableViewRow::kArtworkNone;
      return row;
    }
  }
  auto* row = new QVTableViewRow;
  row->width = width;
  row->height = height;
  row->canvas = std::make_unique<QVDrawContext>(width, height, scale_);
  row->texture.reset(QVTexture::createTexture(1, scale_));
  return row;
}

void QVTableView::updateTextureForRow(QVTableViewRow* row) {
  if (!row->texture || !row->canvas) return;
  row->texture->initWithOrRefreshData(row->canvas->getDataAlwaysInRGBA(false), (int)(row->width * scale_),
                                      (int)(row->height * scale_), kPixelFormatBGRA, 0);
}

QVTableViewRow* QVTableView::takeNewRow(int index) {
  QVTableViewRow* row = getOrCreateFreeRow(contentWidth_, delegate_->rowHeight(index, this));
  row->index = index;
  row->dirty = 0;
  // The canvas must be painted before the upload below, which copies its present pixels into the
  // row's texture.
  delegate_->drawRow(row, this);
  updateTextureForRow(row);
  return row;
}

void QVTableView::shiftCachedRows(int first, int last, int overlapFirst, int overlapLast) {
  while (!used_.empty() && used_.front()->index < first) {
    freeRow(used_.front());
    used_.pop_front();
  }
  while (!used_.empty() && used_.back()->index > last) {
    freeRow(used_.back());
    used_.pop_back();
  }
  // Both loops walk outwards from the overlap, which keeps the indices consecutive.
  for (int i = overlapLast + 1; i <= last; ++i) used_.push_back(takeNewRow(i));
  for (int i = overlapFirst - 1; i >= first; --i) used_.push_front(takeNewRow(i));
}

// With rows 3 to 12 cached and 5 to 14 wanted, the overlap is 8 of 10: rows 3 and 4 are freed and
// 13 and 14 painted. With 0 to 9 cached the overlap is 5, not more than half, so all are rebuilt.
void QVTableView::cacheRowsInterval(int first, int last) {
  if (refreshAll_) {
    freeAllUsedRows();
    refreshAll_ = 0;
  }
  int const wanted = last - first + 1;
  int const usedFirst = used_.empty() ? 0 : used_.front()->index;
  int const usedLast = used_.empty() ? -1 : used_.back()->index;
  int const overlapFirst = std::max(usedFirst, first);
  int const overlapLast = std::min(usedLast, last);
  int const overlap = std::max(0, overlapLast - overlapFirst + 1);
  // Comes before the early return below, so a marked row is repainted even when the visible
  // interval hasn't changed.
  if (rowsDirty_) {
    rowsDirty_ = 0;
    for (QVTableViewRow* row : used_) {
      if (!row->dirty) continue;
      row->dirty = 0;
      delegate_->drawRow(row, this);
      updateTextureForRow(row);
    }
  }
  // An empty table arrives as 0 to -1, which makes wanted 0. Extra rows stay cached when the
  // interval has only shrunk.
  if (wanted <= 0 || overlap >= wanted) return;
  // Shifting pays only while most wanted rows are cached already; a jump rebuilds.
  if (overlap > wanted / 2) {
    shiftCachedRows(first, last, overlapFirst, overlapLast);
    return;
  }
  freeAllUsedRows();
  for (int i = first; i <= last; ++i) used_.push_back(takeNewRow(i));
}

// --- One frame ---------------------------------------------------------------------------

void QVTableView::render(float x, float y, float dt) {
  // A negative value means the time isn't being counted, and it stays as it is.
  if (timeSinceLastMove_ >= 0) timeSinceLastMove_ += dt;
  double hSize, hPos, hOff, vSize, vPos, vOff;
  hScroller_.GetCalculations(hSize, hPos, hOff);
  vScroller_.GetCalculations(vSize, vPos, vOff);
  hScrollOffset_ = (int)std::lrint(hOff);
  int const hOffset = (int)hOff;

  int last = -1, lastOffset = 0;
  getRowAtPixelFromAllData((int)vOff, firstRow_, firstRowOffset_, 1);
  // Above the top the lookup gives -1 with a positive offset. Starting at row 0 and keeping that
  // offset draws the rows lower by the distance overscrolled.
  if (firstRow_ < 0) firstRow_ = 0;
  // The - 1 asks for the last visible pixel. With rows of 20, a height of 100 and an offset of 60,
  // that is pixel 159 in row 7; pixel 160 would bring in row 8, which can't be seen.
  getRowAtPixelFromAllData((int)(height_ + vOff - 1), last, lastOffset, 1);

  // Has to come before drawing, which takes rows only from the cache.
  cacheRowsInterval(firstRow_, last);
  delegate_->beforeRender(this);
  renderRowsInterval(x, y, hOffset, firstRowOffset_, firstRow_, last);

  easeTowardsTarget();
  // Once released past an end, the table gets that end as its target and eases back from the next
  // frame on. With 300 of data in a view of 100, an offset of 230 returns to 200.
  if (!pressed_) {
    double const max = std::max(0.0, vScroller_.GetDataSize() - vScroller_.GetDisplaySize());
    double const now = vScroller_.GetDataCurrentOffset();
    if (now > max) targetOffset_ = max;
    if (now < 0) targetOffset_ = 0;
  }
  renderScrollerV(x + width_ - kBarThickness, y, dt);
  renderScrollerH(x, y + height_ - kBarThickness, dt);
}

void QVTableView::easeTowardsTarget() {
  double const now = vScroller_.GetDataCurrentOffset();
  if (draggingV_) {
    // The target follows the dragged bar, so the table doesn't glide away when the drag ends.
    targetOffset_ = now;
    return;
  }
  if (std::fabs(now - targetOffset_) < 1) return;
  // For a target of 80, an offset of 0 goes to 10 and then to 18.75. The steps shrink without
  // reaching the target, so the next line snaps the last pixel.
  double next = now + (targetOffset_ - now) * kEasing;
  if (std::fabs(targetOffset_ - next) < 1) next = targetOffset_;
  vScroller_.SetDataOffset(next);
}

void QVTableView::renderRowsInterval(float x, float y, int hOffset, int firstOffset, int first, int last) {
  if (first > last) return;
  int ry = 0;
  for (int index = first; index <= last; ++index) {
    QVTableViewRow* row = usedRow(index);
    if (!row) {
      QVLOG("intervals: ERROR - can not find row %d in cache, leaving empty space", index);
      // A missing row still takes up its height, so those after it keep their places.
      ry += delegate_->rowHeight(index, this);
      continue;
    }
    int const h = row->height;
    if (row->texture) {
      // A cut first row skips its hidden top and starts at the view's edge. With a height of 20
      // and an offset of -10, its lower 10 pixels are drawn at y, and the next row lands at 20 -
      // 10 = 10.
      if (index == first && firstOffset < 0) {
        row->texture->drawRectInRect(hOffset, -firstOffset, width_, h + firstOffset, x, y + ry, -1, -1,
                                     kTableBlendNormal, false, false);
        renderArtwork(row, x + hOffset, y + ry, firstOffset, h + firstOffset, true);
      } else if (index == last) {
        // Cuts the last row at the view's bottom edge: height 100, ry 100 and offset -10 leave 10
        // pixels of it.
        int const vh = (int)std::min(h, height_ - ry - firstOffset);
        row->texture->drawRectInRect(hOffset, 0, width_, vh, x, y + ry + firstOffset, -1, -1, kTableBlendNormal, false,
                                     false);
        renderArtwork(row, x + hOffset, y + ry + firstOffset, firstOffset, vh, false);
      } else {
        row->texture->drawRectInRect(hOffset, 0, width_, h, x, y + ry + firstOffset, -1, -1, kTableBlendNormal, false,
                                     false);
        renderArtwork(row, x + hOffset, y + ry + firstOffset, firstOffset, h, false);
      }
    }
    ry += h;
  }
}

// The cover is a square of the row's height at the row's left edge, cut in proportion with
// the row where the row itself is cut.
void QVTableView::renderArtwork(QVTableViewRow* row, float dstX, float dstY, int firstOffset, int visibleHeight,
                                bool cutTop) {
  QVTexture* art = row->artworkTexture.get();
  if (row->artworkState != QVTableViewRow::kArtworkFilled || !art) return;
  float const h = (float)row->height;
  float const pw = (float)art->getWidth();
  float const ph = (float)art->getHeight();
  if (cutTop) {
    // Source values are texture pixels divided by the scale. For an 80 pixel cover at scale 2 in a
    // row of 40 with 10 hidden, srcY is 10 and srcH is 30.
    float const srcY = ph * (float)(-firstOffset) / h / scale_;
    float const srcH = (ph - std::lrintf(ph * (float)(-firstOffset) / h)) / scale_;
    art->drawRectInRect(0, srcY, pw / scale_, srcH, dstX, dstY, h, (float)visibleHeight, kTableBlendNormal, false,
                        false);
  } else if (visibleHeight < row->height) {
    float const srcH = std::lrintf(ph * (float)visibleHeight / h) / scale_;
    art->drawRectInRect(0, 0, pw / scale_, srcH, dstX, dstY, h, (float)visibleHeight, kTableBlendNormal, false, false);
  } else {
    art->drawRectInRect(0, 0, pw / scale_, ph / scale_, dstX, dstY, h, h, kTableBlendNormal, false, false);
  }
}

// --- Scroll bars -------------------------------------------------------------------------

void QVTableView::fadeStep(float dt) {
  // The sign of the speed gives the direction; it drops to 0 once fully hidden or fully shown.
  if (barFadeSpeed_ == 0) return;
  barOpacity_ += barFadeSpeed_ * dt;
  if (barOpacity_ <= 0) {
    barOpacity_ = 0;
    barFadeSpeed_ = 0;
  } else if (barOpacity_ >= 1) {
    barOpacity_ = 1;
    barFadeSpeed_ = 0;
  }
}

void QVTableView::renderBar(Bar& bar, bool vertical, float x, float y, float dt, double pos, double len) {
  int const along = vertical ? height_ : width_;
  // A thumb that fills its track means there is nothing to scroll, so no bar is drawn. The length
  // of -1 matches no real thumb and forces a repaint when the bar returns.
  if (len >= along - 2) {
    bar.drawnLen = -1;
    return;
  }
  int const w = vertical ? kBarThickness : width_;
  int const h = vertical ? height_ : kBarThickness;
  bool made = false;
  // The canvas reports its size in pixels, so the wanted size is scaled and rounded before
  // comparing.
  if (!bar.canvas || bar.canvas->getScale() != scale_ || bar.canvas->getWidth() != std::lrintf(w * scale_) ||
      bar.canvas->getHeight() != std::lrintf(h * scale_)) {
    bar.canvas = std::make_unique<QVDrawContext>(w, h, scale_);
    made = true;
  }
  if (!bar.texture) {
    bar.texture.reset(QVTexture::createTexture(1, scale_));
    if (!bar.texture) return;
    made = true;
  }
  // The thumb is repainted and uploaded only when it moved, changed length or lost its canvas or
  // texture.
  if (made || bar.drawnPos != (float)pos || bar.drawnLen != (float)len) {
    bar.drawnPos = (float)pos;
    bar.drawnLen = (float)len;
    QVDrawContext& c = *bar.canvas;
    c.clear();
    c.setPenColor(0.45f, 0.45f, 0.45f, 0.8f);
    c.setFillColor(0.25f, 0.25f, 0.25f, 0.8f);
    c.setPenWidth(1);
    if (vertical)
      c.drawFilledRoundRectWithSize(1, (float)pos + 1, kBarThickness - 2, (float)len, 4, 1);
    else
      c.drawFilledRoundRectWithSize((float)pos + 1, 1, (float)len, kBarThickness - 2, 4, 1);
    bar.texture->initWithOrRefreshData(c.getDataAlwaysInRGBA(false), c.getWidth(), c.getHeight(), kPixelFormatBGRA,
                                       0);
  }
  fadeStep(dt);
  if (barOpacity_ < 0.99f)
    bar.texture->drawRect(0, 0, (float)w, (float)h, x, y, kTableBlendNormal, 1, 1, 0, barOpacity_, false);
  else
    bar.texture->drawRectInRect(0, 0, (float)w, (float)h, x, y, -1, -1, kTableBlendNormal, false, false);
}

void QVTableView::renderScrollerV(float x, float y, float dt) {
  renderBar(vBar_, true, x, y, dt, vScroller_.GetSliderCurrentPos(), vScroller_.GetSliderCurrentSize());
}

void QVTableView::renderScrollerH(float x, float y, float dt) {
  renderBar(hBar_, false, x, y, dt, hScroller_.GetSliderCurrentPos(), hScroller_.GetSliderCurrentSize());
}

// --- Artwork -----------------------------------------------------------------------------

void QVTableView::updateArtworkForRow(int row, QVString const& key, unsigned char* pixels, int w, int h,
                                      bool fourBytes) {
  // Takes ownership of pixels, which must come from new[]; they are released on every path, also
  // when no row matches.
  std::unique_ptr<unsigned char[]> owned(pixels);
  for (QVTableViewRow* r : used_) {
    // The row may have scrolled away or been given other artwork while the image was loading, so
    // both index and key must match; a late image is dropped.
    if (r->index != row || !(r->artworkKey == key)) continue;
    if (!r->artworkTexture) r->artworkTexture.reset(QVTexture::createTexture(1, scale_));
    if (r->artworkTexture) {
      r->artworkTexture->initWithOrRefreshData(pixels, w, h, fourBytes ? kPixelFormatBGRA : kPixelFormatBGR, 0);
      r->artworkState = QVTableViewRow::kArtworkFilled;
    }
    return;
  }
}

// Painting of the track list view: one row into its canvas when the table asks (both display
// formats) and the column header. Render thread, under the view's lock.
#include <algorithm>
#include <cmath>

#include "database/QVDatabase.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVTrackRowTexts.h"

namespace {
constexpr float kTitleScale = 1.1666f;
constexpr float kMarkScale = 1.25f;
// Room taken from the album text for the status mark, in font sizes: at 12 this is 19 pixels.
constexpr float kMarkWidthScale = 1.6f;
constexpr float kCellPad = 4;
constexpr int kCellBorder = 2;  // a cell's border line and a pixel beside it, which its text leaves free
constexpr int kBlendNormal = 1;
// Below this width a row's two halves cannot hold the album and the full key, length and tempo
// line (a side list): the narrow row keeps title and artist, tempo and key with length.
constexpr int kNarrowRowWidth = 360;
constexpr int kNarrowGap = 6;

void setPen(QVDrawContext& c, QVColorFloat const& k) { c.setPenColor(k.r, k.g, k.b, k.a); }
void setFill(QVDrawContext& c, QVColorFloat const& k) { c.setFillColor(k.r, k.g, k.b, k.a); }
void setFont(QVDrawContext& c, QVColorFloat const& k) { c.setFontColor(k.r, k.g, k.b, k.a); }

void fillRect(QVDrawContext& c, float x, float y, float w, float h) {
  c.beginPath();
  c.drawFilledRectWithSize(x, y, w, h);
  c.fill();
}

void strokeRect(QVDrawContext& c, float x, float y, float w, float h) {
  c.beginPath();
  c.drawRectWithSize(x, y, w, h);
  c.stroke();
}

// One line of text in its box: what does not fit ends in an ellipsis instead of wrapping onto
// the line below (or being cut mid-letter at the box's edge).
void drawLine(QVDrawContext& c, float x, float y, QVString const& text, QVString const& font, float size,
              textStyle style, textAlign align, int w, int h) {
  c.drawText(x, y, QVDrawContext::elideText(text, font, size, style, (float)w), font, size, style, align, w, h);
}

// A cell's text between the cell's edges at x and x + width: inside the padding when it fits
// there; else, when the whole cell holds it (a "Length" header in its 42 pixels), in the whole
// cell clear of its borders; else cut short with an ellipsis inside the padding.
void drawCellText(QVDrawContext& c, float x, QVString const& text, QVString const& font, float size, textAlign align,
                  int width, int height) {
  // At a width of 42 the padded box is 34 and the whole cell clear of its borders is 38: a 36
  // pixel text is drawn uncut in the 38, while a 40 pixel one is shortened to 34.
  int const padded = width - 2 * (int)kCellPad;
  float w = 0, h = 0;
  QVDrawContext::measureText(text, font, size, styleNone, w, h);
  if (w > padded && w <= width - 2 * kCellBorder) {
    c.drawText(x + kCellBorder, 0, text, font, size, styleNone, align, width - 2 * kCellBorder, height);
    return;
  }
  drawLine(c, x + kCellPad, 0, text, font, size, styleNone, align, padded, height);
}
}  // namespace

void QVNodePlaylist::drawRow(QVTableViewRow* row, QVTableView*) {
  if (displayMode_ == kDisplayColumns)
    drawRowListFormat(row);
  else
    drawRowNewFormat(row);
}

void QVNodePlaylist::chooseColors(TQVDatabaseTrack const& track, QVColorFloat& text, QVColorFloat& sort) const {
  text = highlightColors[trackrow::highlightColorIndex(track.hid)];
  sort = colorSort;
  // A track played in this session gets one colour for both, so its sorted field no longer stands
  // out.
  if (track.playedInThisSession) text = sort = colorLoaded;
}

void QVNodePlaylist::drawRowBackground(QVDrawContext& c, QVTableViewRow* row, bool selected) {
  QVColorFloat const& line = (row->index % 2) ? colorLine1 : colorLine2;
  c.clear();
  setPen(c, line);
  setFill(c, line);
  c.setPenWidth(1);
  // Half a pixel beyond each edge: a 300 by 42 row is filled from -0.5 at 301 by 43, so the fill
  // reaches past all four sides.
  fillRect(c, -0.5f, -0.5f, row->width + 1.0f, row->height + 1.0f);
  strokeRect(c, -0.5f, -0.5f, row->width + 1.0f, row->height + 1.0f);
  if (!selected) return;
  setPen(c, hasFocus_ ? colorCursorActive : colorCursor);
  strokeRect(c, 0, 0, (float)row->width, (float)row->height);
}

namespace {
// The list row and its track, or false when either cannot be read.
bool readRow(QVList* list, int index, TQVListTrack& data, TQVDatabaseTrack& track) {
  // The order matters: getTrackIdData needs the id that getRowData fills in, and && stops at the
  // first failure. True also proves that the list is set.
  return list && list->getRowData(index, &data) && QVDatabase::getInstance()->getTrackIdData(data.id, &track);
}
}  // namespace

void QVNodePlaylist::drawRowListFormat(QVTableViewRow* row) {
  QVDrawContext& c = *row->canvas;
  TQVListTrack data;
  TQVDatabaseTrack track;
  bool const ok = readRow(list_, row->index, data, track);
  bool const selected = ok && (data.ins || row->index == list_->getMainCursor());
  // The background is painted even when the row could not be read, so the canvas does not keep an
  // earlier row's content.
  drawRowBackground(c, row, selected);
  if (!ok) return;
  QVColorFloat text, sort;
  chooseColors(track, text, sort);
  setPen(c, colorLoaded);
  // Read once, so that all cells of the row agree on the sorted field even if the order changes
  // meanwhile.
  TagFieldTypes const sortField = list_->sortColumn.load();
  // The column set can be changed from the main thread; the shared hold keeps it still while the
  // loop reads it, as visibleColumnsLocked expects.
  QVSharedLock hold(columns_.lock());
  float x = 0;
  for (auto const& col : columns_.visibleColumnsLocked()) {
    QVString cell = track.tag(col.actualColumn);
    // The number column shows the place in the list counted from 1, so row 0 reads 1, whatever the
    // tag holds.
    if (col.actualColumn == TagFieldTypes::numb) cell.printf("%d", row->index + 1);
    setFont(c, col.actualColumn == sortField ? sort : text);
    drawCellText(c, x, cell, fontName, fontSize_, (textAlign)col.align, col.width, row->height);
    if (x > 0 && !selected) {
      c.beginPath();
      c.drawLine(x, -0.5f, x, (float)row->height);
      c.stroke();
    }
    x += col.width;
  }
  // This format sends no request; the state merely leaves kArtworkNone, the value on which
  // drawRowNewFormat asks for a picture.
  row->artworkState = QVTableViewRow::kArtworkRequested;
}

void QVNodePlaylist::drawRowTestPattern(QVTableViewRow* row) {
  QVDrawContext& c = *row->canvas;
  c.clearToBlack();
  bool const odd = row->index % 2;
  c.setFillColor(odd ? 1 : 0, 0, odd ? 0 : 1, 1);
  fillRect(c, 0, 0, (float)row->width, (float)row->height);
  c.setFontColor(0, 1, 0, 1);
  QVString label;
  label.printf("row %d (w=%d, h=%d)", row->index, row->width, row->height);
  c.drawText(0, 0, label, fontName, 14, styleNone, alignNone, row->width, row->height);
}

void QVNodePlaylist::drawRowNewFormat(QVTableViewRow* row) {
  if (!list_) {
    drawRowTestPattern(row);
    return;
  }
  QVDrawContext& c = *row->canvas;
  TQVListTrack data;
  TQVDatabaseTrack track;
  bool const ok = readRow(list_, row->index, data, track);
  drawRowBackground(c, row, ok && (data.ins || row->index == list_->getMainCursor()));
  if (!ok) return;
  QVColorFloat text, sort;
  chooseColors(track, text, sort);
  TagFieldTypes const sortField = list_->sortColumn.load();
  auto colorFor = [&](std::initializer_list<TagFieldTypes> fields) {
    setFont(c, std::find(fields.begin(), fields.end(), sortField) != fields.end() ? sort : text);
  };
  // The texts stay clear of the vertical scroll bar, which is drawn over the row's right edge.
  int const H = rowHeight_, W = row->width - QVTableView::kBarThickness;
  // All distances follow the row height: 42 gives m = 8, v = 5 and numW = 48, the place where the
  // texts begin. Multiplying before the division matters, as 8 / 42 would be 0 in integers.
  int const m = 8 * H / 42, v = 5 * H / 42, numW = (int)std::lrintf(H * 1.15f);
  float const fs = fontSize_;

  QVString number;
  number.printf("%d", row->index + 1);
  setFont(c, text);
  c.drawText(0, 0, number, fontName, fs, styleNone, alignRight, (int)std::lrint(H * 0.93), row->height);
  // Asked before the layouts part, so narrow rows get pictures too. A request in flight or a
  // filled picture is not asked for again on a repaint; beforeRender sets kArtworkNone back when
  // the cache drops one.
  if (row->artworkState == QVTableViewRow::kArtworkNone) requestArtwork(row, track);
  if (W < kNarrowRowWidth) {
    drawNarrowRowTexts(c, W, track, text, sort, sortField);
    return;
  }

  QVString const& title = track.tag(TagFieldTypes::titl);
  float tw = 0, th = 0;
  QVDrawContext::measureText(title, fontName, fs * kTitleScale, styleNone, tw, th);
  // The title gets its own width plus 2, which makes up for the cast cutting off the fraction, but
  // at most two thirds of the row less m. With W = 600 and m = 8, a 200 pixel title gets 202, a
  // 500 pixel one 392, an empty one 292.
  int const tb = tw == 0 ? W / 2 - m : std::min((int)tw + 2, (2 * W) / 3 - m);
  colorFor({TagFieldTypes::titl});
  drawLine(c, numW, v, title, fontName, fs * kTitleScale, styleNone, alignTopLeft, tb, H - 2 * v);
  colorFor({TagFieldTypes::arti});
  drawLine(c, numW, v, track.tag(TagFieldTypes::arti), fontName, fs, styleBold, alignBottomLeft, W / 2 - m, H - 2 * v);

  int const xr = numW + tb + m;
  // What the title leaves: with W = 600, tb = 202, m = 8 and numW = 48, xr is 258 and r is 334, so
  // the box ends at 592, m short of W.
  int r = W - tb - 2 * m - numW;
  // One text wins the upper right: the load time in a history list, else the singer, else the
  // album. The first two keep the colour set for the artist.
  if (list_->type == kHistoryListType && data.added > 0) {
    drawLine(c, xr, v, trackrow::loadedOn(data.added), fontName, fs, styleNone, alignTopRight, r, H - 2 * v);
  } else if (!data.singer.isEmpty()) {
    drawLine(c, xr, v, trackrow::singer(data.singer), fontName, fs, styleNone, alignTopRight, r, H - 2 * v);
  } else {
    colorFor({TagFieldTypes::albm, TagFieldTypes::genr});
    if (track.ostatus != 0 || track.unreadable) {
      QVString const mark = track.unreadable ? trackrow::unreadableMark() : trackrow::statusMark(track.ostatus);
      c.drawText(xr, v, mark, fontName, fs * kMarkScale, styleNone, alignTopRight, r,
                 H - 2 * v);
      // The mark sits at the right end, so the album's box gives up that much and ends left of it.
      r -= (int)(fs * kMarkWidthScale);
    }
    QVString const album = trackrow::albumYearGenre(track.tag(TagFieldTypes::albm), track.tag(TagFieldTypes::year),
                                                    track.tag(TagFieldTypes::genr));
    drawLine(c, xr, v, album, fontName, fs, styleNone, alignTopRight, r, H - 2 * v);
  }
  // The three fields form one text, so sorting by any of them colours the whole line.
  colorFor({TagFieldTypes::bpmt, TagFieldTypes::time, TagFieldTypes::pkey});
  QVString const bottom = trackrow::keyLengthTempo(track.tag(TagFieldTypes::pkey), track.tag(TagFieldTypes::time),
                                                   track.tag(TagFieldTypes::bpmt));
  drawLine(c, m + W / 2 + numW, v, bottom, fontName, fs, styleBold, alignBottomRight, W / 2 - 2 * m - numW, H - 2 * v);
}

// Two columns: title over artist on the left, tempo over key and length on the right, as wide
// as they need up to two fifths of the text; what does not fit ends in an ellipsis.
void QVNodePlaylist::drawNarrowRowTexts(QVDrawContext& c, int W, TQVDatabaseTrack const& track,
                                        QVColorFloat const& text, QVColorFloat const& sort, TagFieldTypes sortField) {
  int const H = rowHeight_;
  int const v = 5 * H / 42, numW = (int)std::lrintf(H * 1.15f);
  float const fs = fontSize_;
  auto colorFor = [&](std::initializer_list<TagFieldTypes> fields) {
    setFont(c, std::find(fields.begin(), fields.end(), sortField) != fields.end() ? sort : text);
  };
  QVString const& bpm = track.tag(TagFieldTypes::bpmt);
  QVString const tempo = bpm.isEmpty() ? QVString() : bpm + " BPM";
  QVString const keyLength =
      trackrow::keyLengthTempo(track.tag(TagFieldTypes::pkey), track.tag(TagFieldTypes::time), "");
  float tempoW = 0, keyW = 0, unused = 0;
  QVDrawContext::measureText(tempo, fontName, fs, styleNone, tempoW, unused);
  QVDrawContext::measureText(keyLength, fontName, fs, styleBold, keyW, unused);
  int const textW = W - numW - kNarrowGap;
  // With W = 300 and H = 42, textW is 246 and the cap 98. Texts up to 70.3 wide give rightW = 73
  // and leftW = 167: the left column runs from 48 to 215, the right one from 224 to 297.
  int const rightW = std::min((int)std::ceil(std::max(tempoW, keyW)) + 2, 2 * textW / 5);
  int const leftW = textW - rightW - (rightW > 0 ? kNarrowGap : 0);
  int const xr = W - kNarrowGap / 2 - rightW;
  int const h = H - 2 * v;

  colorFor({TagFieldTypes::titl});
  QVString const title =
      QVDrawContext::elideText(track.tag(TagFieldTypes::titl), fontName, fs * kTitleScale, styleNone, leftW);
  c.drawText(numW, v, title, fontName, fs * kTitleScale, styleNone, alignTopLeft, leftW, h);
  colorFor({TagFieldTypes::arti});
  c.drawText(numW, v, QVDrawContext::elideText(track.tag(TagFieldTypes::arti), fontName, fs, styleBold, leftW),
             fontName, fs, styleBold, alignBottomLeft, leftW, h);
  // rightW is at least 2 before the cap, so this is met when textW is 2 or less and the cap falls
  // to 0 or below.
  if (rightW <= 0) return;
  colorFor({TagFieldTypes::bpmt});
  c.drawText(xr, v, QVDrawContext::elideText(tempo, fontName, fs, styleNone, rightW), fontName, fs, styleNone,
             alignTopRight, rightW, h);
  colorFor({TagFieldTypes::time, TagFieldTypes::pkey});
  c.drawText(xr, v, QVDrawContext::elideText(keyLength, fontName, fs, styleBold, rightW), fontName, fs, styleBold,
             alignBottomRight, rightW, h);
}

void QVNodePlaylist::drawColumnsHeader() {
  int const total = columns_.totalWidth();
  if (total <= 0 || headerHeight_ <= 0) return;
  // The canvas counts in pixels, total and headerHeight_ in units of scale 1: 500 at a scale of
  // 1.5 must be 750. A new canvas is blank, so it has to be marked for painting.
  if (!headerCanvas_ || headerCanvas_->getScale() != scale || headerCanvas_->getWidth() != std::lrintf(total * scale) ||
      headerCanvas_->getHeight() != std::lrintf(headerHeight_ * scale)) {
    headerCanvas_ = std::make_unique<QVDrawContext>(total, headerHeight_, scale);
    columns_.markHeaderDirty();
  }
  if (!headerTexture_) {
    headerTexture_.reset(QVTexture::createTexture(1, scale));
    if (!headerTexture_) return;
    columns_.markHeaderDirty();
  }
  // Checked after the two blocks above, so a new canvas or texture is filled in this same call.
  if (columns_.takeHeaderDirty()) {
    QVDrawContext& c = *headerCanvas_;
    c.clear();
    setFont(c, colorFont);
    setPen(c, colorLoaded);
    setFill(c, colorLine1);
    QVSharedLock hold(columns_.lock());
    float x = 0;
    for (auto const& col : columns_.visibleColumnsLocked()) {
      fillRect(c, x, 1, col.width - 1.0f, headerHeight_ - 2.0f);
      strokeRect(c, x, 1, col.width - 1.0f, headerHeight_ - 2.0f);
      drawCellText(c, x, col.name, fontName, fontSize_, (textAlign)col.align, col.width, headerHeight_);
      x += col.width;
    }
    headerTexture_->initWithOrRefreshData(c.getDataAlwaysInRGBA(false), c.getWidth(), c.getHeight(),
                                          kPixelFormatBGRA, 0);
  }
  int const h = table_ ? table_->getScrollOffsetH() : 0;
  // The canvas holds all visible columns, so scrolling sideways just shifts the part shown. With
  // 500 in total, a width of 400 and h = 200, only 300 are drawn, not stretched to the node's
  // width.
  headerTexture_->drawRectInRect(h, 0, std::min((float)width, (float)(total - h)), headerHeight_, posX, posY, -1, -1,
                                 kBlendNormal, false, false);
}

/*
 * Draws a scrolling waveform layer, the marks on top of it and a separate overview of a whole
 * track. updateWaveformDisplay turns the play position into a first unit, draws one line per
 * column and stores the geometry in the record; updateWaveformDisplayExtras reads that geometry,
 * so it has to run afterwards on the same record. waveformMarkColumns works out the same mark
 * columns on a copy without drawing. Layer code thinks in columns along the track and heights
 * across it, and only the final line call exchanges them for a vertical layer.
 */
#include "gui/QVWaveformDrawing.h"

#include <algorithm>
#include <cmath>

#include "common/SharedCells.h"
#include "gui/QVDrawContext.h"

namespace {

// Peak entries above this are markers, not amplitudes; they draw at a fixed height.
constexpr float kMarkerThreshold = 60.0f;
constexpr float kMarkerHeight = 0.75f;
constexpr float kMarkAlpha = 0.75f;
constexpr float kCuePenWidth = 3.0f;
constexpr float kLoopPenWidth = 2.0f;
constexpr float kPlayHeadPenWidth = 2.5f;
// The overview skips these entries: they are markers, not levels.
constexpr float kOverviewSkipAtOrAbove = 2.0f;

// Lines in columns (x) and heights (y); a vertical layer exchanges them. Ends are whole
// pixels: with the canvas's half-pixel offset every line is then a pixel-aligned box, which
// the drawing library fills many times faster than a line with a fractional end.
// `shift` is the first column of the canvas: a band of columns drawn into a canvas of its own
// comes out as the same columns of the whole drawing.
void columnLine(QVDrawContext* canvas, bool vertical, float x1, float y1, float x2, float y2, int shift = 0) {
  auto const whole = [](float v) { return static_cast<int>(v); };
  if (vertical) {
    DrawDataLineV_Quartz(canvas, whole(x1) - shift, whole(y1), whole(x2) - shift, whole(y2));
  } else {
    DrawDataLineH_Quartz(canvas, whole(x1) - shift, whole(y1), whole(x2) - shift, whole(y2));
  }
}

struct LayerShape {
  int columns;    // along the track
  int thickness;  // across it
};

// A vertical layer 100 wide and 600 high has 600 columns and a thickness of 100.
LayerShape shapeOf(QVWaveformPrivateData const& d) {
  return d.vertical ? LayerShape{d.height, d.width} : LayerShape{d.width, d.height};
}

// The one pixel line lies on the base that valueLine grows from in the same mode, and equals its
// line for a value of 0, so silence and missing data look alike.
void noDataLine(QVDrawContext* canvas, QVWaveformPrivateData const& d, int column, int thickness, int shift) {
  float const x = static_cast<float>(column);
  float const t = static_cast<float>(thickness);
  float const half = static_cast<float>(thickness / 2);
  switch (d.mode) {
    case 2:
      columnLine(canvas, d.vertical, x, 0, x, 1, shift);
      break;
    case 1:
      columnLine(canvas, d.vertical, x, t - 1, x, t, shift);
      break;
    default:
      columnLine(canvas, d.vertical, x, half - 1, x, half, shift);
      break;
  }
}

// Mode 2 grows from height 0, mode 1 from the far edge, and other modes both ways from the middle.
// The 2 taken off the half thickness keeps a full value inside the layer. With thickness 100 and v
// 0.5, w is 48 and the line runs from 0 to 49, from 51 to 100, or from 25 to 74.
void valueLine(QVDrawContext* canvas, QVWaveformPrivateData const& d, int column, int thickness, float v, int shift) {
  float const x = static_cast<float>(column);
  float const t = static_cast<float>(thickness);
  int const halfInt = thickness / 2;
  float const half = static_cast<float>(halfInt);
  float const w = static_cast<float>(halfInt - 2);
  switch (d.mode) {
    case 2:
      columnLine(canvas, d.vertical, x, 0, x, 2 * v * w + 1, shift);
      break;
    case 1:
      columnLine(canvas, d.vertical, x, t - (2 * v * w + 1), x, t, shift);
      break;
    default:
      columnLine(canvas, d.vertical, x, half - v * w - 1, x, half + v * w, shift);
      break;
  }
}

// Entry s is read even when the range is empty, so s itself must be a valid index. The marker test
// has to precede the clamp to 1, or a marker would draw at full height; a marker also hides the
// amplitudes that share its column.
float columnPeak(float const* peaks, long s, long e) {
  float v = shared_cells::load(peaks, int(s));
  for (long k = s + 1; k < e; ++k) v = std::max(v, shared_cells::load(peaks, int(k)));
  v = std::max(v, 0.0f);
  if (v > kMarkerThreshold) v = kMarkerHeight;
  return std::min(v, 1.0f);
}

void setMarkPen(QVDrawContext* canvas, float width, float const* rgb) {
  canvas->setPenWidth(width);
  canvas->setPenColor(rgb[0], rgb[1], rgb[2], kMarkAlpha);
}

// The column of a unit in the last drawn layer, when it lies on it (column 0 excluded: a
// mark there would sit under the layer's edge).
bool markColumn(QVWaveformPrivateData const& d, int unit, int columns, double& x) {
  // With firstDrawn 100 and zoomUsed 2, unit 130 falls on column 15. x is written even when the
  // result is false.
  x = static_cast<double>(unit - d.firstDrawn) / d.zoomUsed;
  return x >= 1 && x < columns;
}

// The ticks reach 3 columns to the side given by tickDirection: 1 for a loop start, -1 for a loop
// end, so both point into the loop.
void bracket(QVDrawContext* canvas, QVWaveformPrivateData const& d, float c, int thickness, float tickDirection,
             int shift) {
  float const t = static_cast<float>(thickness);
  columnLine(canvas, d.vertical, c, 0, c, t - 1, shift);
  columnLine(canvas, d.vertical, c, 1, c + 3 * tickDirection, 1, shift);
  columnLine(canvas, d.vertical, c, t - 2, c + 3 * tickDirection, t - 2, shift);
}

}  // namespace

// Only the mode and the four colours survive; everything else, the peaks pointer included, returns
// to its default. A new setting that should outlast a reset has to be copied here as well.
void resetWaveformPrivateData(QVWaveformPrivateData* data) {
  QVWaveformPrivateData const defaults;
  int const mode = data->mode;
  QVWaveformPrivateData kept = *data;
  *data = defaults;
  data->mode = mode;
  std::copy(std::begin(kept.color), std::end(kept.color), data->color);
  std::copy(std::begin(kept.cueColor), std::end(kept.cueColor), data->cueColor);
  std::copy(std::begin(kept.loopColor), std::end(kept.loopColor), data->loopColor);
  std::copy(std::begin(kept.playHeadColor), std::end(kept.playHeadColor), data->playHeadColor);
}

// A unit is `decimation` peak entries and a column is `zoom` units. Rounding down to a whole
// multiple of zoom keeps the same entries grouped in a column while the position moves, so the
// shape does not flicker. Position 1000, decimation 4, play head column 100 and zoom 3 give a left
// unit of 250 - 300 = -50, which becomes -51.
double waveformFirstUnit(QVWaveformPrivateData const& d) {
  int const decimation = std::max(d.decimation, 1);
  double const zoom = std::max(d.peaks == nullptr ? 1.0 : d.zoom, 1.0);
  int const position = d.peaks == nullptr ? 0 : d.position;
  double const leftUnit = static_cast<double>(position) / decimation - d.playHeadColumn * zoom;
  return std::floor(leftUnit / zoom) * zoom;
}

// On entry position is an index into the peaks, on return it is the first drawn unit, so the
// caller has to set it again before each call.
void updateWaveformDisplay(QVDrawContext* canvas, QVWaveformPrivateData* d, int fromColumn, int toColumn) {
  if (d->peaks == nullptr) {
    d->position = 0;
    d->peakCount = 0;
    d->zoom = 1;
  }
  int const decimation = std::max(d->decimation, 1);
  double const zoom = std::max(d->zoom, 1.0);
  // Both values must be taken before position is overwritten below. Their difference is the part
  // of a column lost by rounding, 1 unit for -50 and -51.
  double const leftUnit = static_cast<double>(d->position) / decimation - d->playHeadColumn * zoom;
  double const first = waveformFirstUnit(*d);
  d->position = static_cast<int>(std::lrint(first));
  d->subColumnOffset = leftUnit - first;
  if (d->peakCount != d->lastPeakCount) d->previousValue = -1;
  d->lastPeakCount = d->peakCount;
  d->zoomUsed = zoom;

  LayerShape const shape = shapeOf(*d);
  int const from = std::clamp(fromColumn, 0, shape.columns);
  // A negative toColumn means up to the last column.
  int const to = toColumn < 0 ? shape.columns : std::clamp(toColumn, from, shape.columns);
  d->lastColumn = shape.columns - 1;
  d->firstUnit = first;
  d->firstDrawn = d->position;
  // Without a canvas the call still updates the geometry in the record.
  if (canvas == nullptr) return;
  canvas->beginPath();
  canvas->setPenWidth(1);
  canvas->setPenColor(d->color[0], d->color[1], d->color[2], d->color[3]);
  for (int i = from; i < to; ++i) {
    // Both ends use the same formula, so one column's end is the next one's start and no entry is
    // skipped or counted twice. With first -51, zoom 3 and decimation 4, column 17 covers entries
    // 0 to 11 and earlier columns lie before the track.
    long const s = std::lrint((i * zoom + first) * decimation);
    long const e = std::lrint(((i + 1) * zoom + first) * decimation);
    if (s < 0) {
      noDataLine(canvas, *d, i, shape.thickness, from);
      d->previousValue = 0;
      continue;
    }
    // Once a column's end reaches the peak count, it and all later ones are drawn as missing data;
    // this also keeps every read below the count.
    if (e >= d->peakCount) {
      for (int k = i; k < to; ++k) noDataLine(canvas, *d, k, shape.thickness, from);
      d->previousValue = 0;
      break;
    }
    float const v = columnPeak(d->peaks, s, e);
    d->previousValue = v;
    valueLine(canvas, *d, i, shape.thickness, v, from);
  }
  canvas->endPath();
  canvas->stroke();
}

namespace {

// A column value counts only when its shown flag is set.
struct MarkColumns {
  double cue = -1, loopStart = -1, loopEnd = -1;
  bool cueShown = false, loopStartShown = false, loopEndShown = false;
};

// Which marks the extras draw and where, for a record whose layer was just drawn and whose
// positions are already divided by the decimation.
MarkColumns markColumns(QVWaveformPrivateData const& d, int columns) {
  MarkColumns m;
  // A cue position of 0 or less means there is no cue to draw.
  m.cueShown = d.cuePosition > 0 && markColumn(d, d.cuePosition, columns, m.cue);
  if (d.loopActive != 0 || d.loopOpen != 0) {
    m.loopStartShown = markColumn(d, d.loopStart, columns, m.loopStart);
    // The closing bracket stands at the loop end's own column, whether or not the start is
    // on screen.
    m.loopEndShown = d.loopOpen == 0 && markColumn(d, d.loopEnd, columns, m.loopEnd);
  }
  return m;
}

// The division changes the record itself, so the marks must be set afresh in peak entries before
// the next call, or they would be divided twice.
void divideMarks(QVWaveformPrivateData* d) {
  int const decimation = std::max(d->decimation, 1);
  d->cuePosition /= decimation;
  d->loopStart /= decimation;
  d->loopEnd /= decimation;
}

}  // namespace

// The play head is drawn last and so lies over the cue and loop marks. Its column is fixed by the
// record, and the waveform moves beneath it.
void updateWaveformDisplayExtras(QVDrawContext* canvas, QVWaveformPrivateData* d, int fromColumn) {
  divideMarks(d);
  LayerShape const shape = shapeOf(*d);
  float const t = static_cast<float>(shape.thickness);
  int const shift = fromColumn;
  MarkColumns const marks = markColumns(*d, shape.columns);

  if (marks.cueShown) {
    canvas->beginPath();
    setMarkPen(canvas, kCuePenWidth, d->cueColor);
    float const x = static_cast<float>(marks.cue);
    columnLine(canvas, d->vertical, x, 0, x, t - 1, shift);
    canvas->stroke();
  }

  if (d->loopActive != 0 || d->loopOpen != 0) {
    canvas->beginPath();
    setMarkPen(canvas, kLoopPenWidth, d->loopColor);
    if (marks.loopStartShown) {
      bracket(canvas, *d, std::trunc(static_cast<float>(marks.loopStart)), shape.thickness, 1, shift);
    }
    if (marks.loopEndShown) {
      bracket(canvas, *d, std::trunc(static_cast<float>(marks.loopEnd)), shape.thickness, -1, shift);
    }
    canvas->stroke();
  }

  if (d->hidePlayHead == 0) {
    canvas->beginPath();
    canvas->setPenWidth(kPlayHeadPenWidth);
    canvas->setPenColor(d->playHeadColor[0], d->playHeadColor[1], d->playHeadColor[2], kMarkAlpha);
    float const column = static_cast<float>(d->playHeadColumn);
    columnLine(canvas, d->vertical, column, 0, column, t - 1, shift);
    canvas->stroke();
  }
}

// The record is taken by value, so dividing the marks leaves the caller's untouched. Its position
// must still be a peak index, as before updateWaveformDisplay. `columns` needs room for four
// entries, and the return value tells how many were filled.
int waveformMarkColumns(QVWaveformPrivateData d, int* columns) {
  double const zoom = std::max(d.peaks == nullptr ? 1.0 : d.zoom, 1.0);
  double const first = waveformFirstUnit(d);
  d.firstDrawn = static_cast<int>(std::lrint(first));
  d.zoomUsed = zoom;
  divideMarks(&d);
  MarkColumns const marks = markColumns(d, shapeOf(d).columns);
  int count = 0;
  // Going through float first gives the same column as the drawing code, since a double just below
  // a whole number can round up to it.
  auto const truncated = [](double x) { return static_cast<int>(static_cast<float>(x)); };
  if (marks.cueShown) columns[count++] = truncated(marks.cue);
  if (marks.loopStartShown) columns[count++] = truncated(marks.loopStart);
  if (marks.loopEndShown) columns[count++] = truncated(marks.loopEnd);
  if (d.hidePlayHead == 0) columns[count++] = d.playHeadColumn;
  return count;
}

void DrawDataLineH_Quartz(QVDrawContext* canvas, int x1, int y1, int x2, int y2) {
  canvas->drawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

void DrawDataLineV_Quartz(QVDrawContext* canvas, int x1, int y1, int x2, int y2) {
  canvas->drawLine(static_cast<float>(y1), static_cast<float>(x1), static_cast<float>(y2), static_cast<float>(x2));
}

void updateWholeWaveformDisplay(QVDrawContext* canvas, int w, int h, float const* peaks, int count, float r,
                                float g, float b, float a) {
  bool const vertical = h > w;
  auto* const line = vertical ? DrawDataLineV_Quartz : DrawDataLineH_Quartz;
  int const thickness = std::min(w, h) - 2;
  int const length = std::max(w, h) - 1;
  canvas->setPenWidth(1);
  canvas->setPenColor(r, g, b, a);
  // Clearing comes before the null test, so a track without peaks leaves an empty overview.
  canvas->clear();
  canvas->beginPath();
  if (peaks == nullptr) return;
  if (length >= 2) {
    float const step = static_cast<float>(count) / static_cast<float>(length);
    float sum = 0;
    // The running sum spreads the entries over the length, each column starting where the last one
    // ended. With fewer entries than columns some ranges are empty and keep level 0.
    for (int i = 1; i < length; ++i) {
      long const s = std::lrintf(sum);
      sum += step;
      long const e = std::min<long>(std::lrintf(sum), count);
      float level = 0;
      for (long k = s; k < e; ++k) {
        float const v = std::fabs(shared_cells::load(peaks, int(k)));
        if (v < kOverviewSkipAtOrAbove) level = std::max(level, v);
      }
      // At least one pixel is drawn, and levels above 1 are cut to the thickness. Level 0.5 at
      // thickness 48 gives c 24 and top 12, a line from 13 to 37.
      int const c = std::max(1, std::min(static_cast<int>(std::lrintf(level * thickness)), thickness));
      int const top = (thickness - c) / 2;
      line(canvas, i, top + 1, i, top + c + 1);
    }
  }
  canvas->endPath();
  canvas->stroke();
}

// The waveform drawings of the deck displays: one layer of a scrolling deck waveform, its
// cue, loop and play-head marks, and a whole track's overview, all drawn into a
// QVDrawContext in logical pixels.
//
// The routines reason in columns along the track (x) and height across it (y); a vertical
// layer has its coordinates exchanged by the line sink, so one algorithm serves both.
// Peak arrays hold one value per 100 audio frames: 0..1 are amplitudes, larger values are
// special entries and are clamped as the drawing says.
//
// Threads: render thread only. The caller keeps the peak arrays alive while they are drawn; a
// deck's threads may write their values meanwhile, so every value is read as a shared cell
// (common/SharedCells.h). No state outside the record given.
#pragma once

class QVDrawContext;

struct QVWaveformPrivateData {
  int width = 100;
  int height = 100;
  int spare1 = 0;
  int spare2 = 0;
  bool vertical = false;
  float const* peaks = nullptr;
  float const* second = nullptr;  // filled by the display with peaks; not read here
  int position = 0;               // in peak entries; replaced by the first drawn unit
  int peakCount = 0;
  int lastPeakCount = 0;
  int cuePosition = 0;  // in peak entries; divided in place by the decimation in the extras
  unsigned char loopActive = 0;
  unsigned char loopOpen = 0;
  int loopStart = 0;  // in peak entries; divided in place by the decimation in the extras
  int loopEnd = 0;
  double zoom = 1.0;  // units per column
  double zoomUsed = 1.0;
  double subColumnOffset = 0.0;
  double firstUnit = 0.0;
  int lastColumn = 0;
  int firstDrawn = -1;
  float previousValue = -1.0f;
  int decimation = 3;  // peak entries per unit
  int playHeadColumn = 1;
  int spare3 = 0;
  int hidePlayHead = 0;
  // Not reset: the display sets them.
  int mode = 0;  // 0 centred, 1 from the bottom, 2 from the top
  float color[4] = {1, 1, 1, 1};
  float cueColor[4] = {1, 1, 1, 1};
  float loopColor[4] = {1, 1, 1, 1};
  float playHeadColor[4] = {1, 1, 1, 1};
};

// Restores the defaults of every field except mode and the colours.
void resetWaveformPrivateData(QVWaveformPrivateData* data);
// Draws one layer of the scrolling waveform: its columns fromColumn up to toColumn (-1: the
// last), the first of them at the canvas's column 0. A band drawn so into a canvas of its own
// holds the same pixels as those columns of the whole drawing. A null canvas only brings the
// record's fields to what a drawing would leave.
void updateWaveformDisplay(QVDrawContext* canvas, QVWaveformPrivateData* data, int fromColumn = 0,
                           int toColumn = -1);
// Draws the cue, loop and play-head marks of the layer drawn last with the same record, the
// canvas's column 0 standing at fromColumn; marks outside the canvas are cut off by it.
void updateWaveformDisplayExtras(QVDrawContext* canvas, QVWaveformPrivateData* data, int fromColumn = 0);
// The track unit at the layer's column 0 for the record's position and zoom (what the next
// updateWaveformDisplay will draw from): between two frames the picture moved by the
// difference divided by the zoom, in columns.
double waveformFirstUnit(QVWaveformPrivateData const& data);
// The columns at which the extras of a record as the display fills it (positions not yet
// divided) would draw their marks: cue, loop brackets, play head; writes at most 4 and
// returns how many.
int waveformMarkColumns(QVWaveformPrivateData data, int* columns);
// Clears the canvas and draws a whole track of `count` peaks into w x h.
void updateWholeWaveformDisplay(QVDrawContext* canvas, int w, int h, float const* peaks, int count, float r,
                                float g, float b, float a);
// drawLine with the coordinates as given / with x and y exchanged.
void DrawDataLineH_Quartz(QVDrawContext* canvas, int x1, int y1, int x2, int y2);
void DrawDataLineV_Quartz(QVDrawContext* canvas, int x1, int y1, int x2, int y2);

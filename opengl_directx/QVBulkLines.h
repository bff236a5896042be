// A batch of plain coloured OpenGL lines drawn with one call per batch: the node manager's
// outlines in learn and highlight modes and any other many-lines drawing. Coordinates are in
// logical pixels and are multiplied by the waveform scale factor (the backing scale) as they
// are added.
//
// Threads: render thread only, with the context current. The batch is one static buffer:
// started, filled and finished within one frame, one batch at a time. A full batch is drawn
// and emptied as soon as it fills, so any number of lines may be added without allocation.
#pragma once

void updateWaveformScaleFactor(float factor);
// Stores the line width and colour and, with the OpenGL engine, sets them on GL; empties the
// batch.
void startDrawingBulkLines(float width, float r, float g, float b, float a);
// With the OpenGL engine appends one line; otherwise nothing.
void addBulkLine(float x1, float y1, float x2, float y2);
// With the OpenGL engine draws what is left in the batch; empties it in any case.
void finishDrawingBulkLines();

// The line program belongs to the share group it was made in: when the group's last context
// goes, the next group makes its own.
void forgetBulkLinesProgram();

// Lines one draw call carries.
constexpr int kBulkLinesPerBatch = 2048;

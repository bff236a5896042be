// The crossfader's curve in the skin's curve editor (the "cfcurve" control): the editor shows
// the curve the mixer applies, and a point dragged there changes it. The mixer's curve has one
// free quantity, the start point (the "CrossfaderCurve" setting, 0 smooth to 100 hard: how far
// each deck stays at full volume from its own end, in crossfader positions); the editor's
// curves are read as where deck A starts to fall and deck B reaches full volume.
//
// Threads: the handler on the main thread (the editor's mouse events); showCrossfaderCurve
// from the thread that wrote the setting, the editor being changed on the main thread.
#pragma once

#include <vector>

#include "gui_nodes/QVNodeCFCurve.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;

// The start point two curves ask for (the mean of deck A's fall and deck B's rise from its
// end), 0..100; -1 when a curve has no free point.
int crossfaderCurveStart(std::vector<TCFCurvePoint> const& left, std::vector<TCFCurvePoint> const& right);

// The two curves the editor shows for a start point.
struct TQVCrossfaderCurveShape {
  std::vector<TCFCurvePoint> left, right;
};
TQVCrossfaderCurveShape crossfaderCurveShape(int start);

// The editor takes the shape of the start point the setting now holds.
void showCrossfaderCurve(int start);

// The editor's change slot: the dragged curves' start point goes to the curve knob ("cf_curve"),
// whose handler writes the setting.
void FCFCurveNode(int value, int tag, int deck, QVDrawNode* node);

TQVHandlerTable crossfaderCurveHandlers();

/*
 * The curve editor and the single start point are converted into each other here. A drag reaches
 * FCFCurveNode, which reduces the two curves to a start point and moves the curve knob;
 * showCrossfaderCurve goes the other way and redraws both curves from a start point. Shapes drawn
 * here read back as the same start point, so the two directions agree.
 */
#include "main_dj/actions/QVCrossfaderCurve.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "gui/QVMainThread.h"
#include "main_dj/frame/QVActionControls.h"
#include "main_dj/frame/QVSkinControls.h"

namespace {

// The crossfader's 128 positions span the editor's width.
constexpr float kLastPosition = 127.0f;
// The hardest start lies short of the last position, 127, so the fall always has some travel left.
constexpr int kHardest = 100;
// Where a deck's fall ends, as a share of the travel left after its start: the mixer's curve
// is near silence there.
constexpr float kFallShare = 0.82f;

TCFCurvePoint const* firstFree(std::vector<TCFCurvePoint> const& curve) {
  auto const it = std::find_if(curve.begin(), curve.end(), [](TCFCurvePoint const& p) { return !p.fixed; });
  return it == curve.end() ? nullptr : &*it;
}

TCFCurvePoint const* lastFree(std::vector<TCFCurvePoint> const& curve) {
  auto const it = std::find_if(curve.rbegin(), curve.rend(), [](TCFCurvePoint const& p) { return !p.fixed; });
  return it == curve.rend() ? nullptr : &*it;
}

void reshapeEditor(int start) {
  QVDrawNode* const node = skinControl(GetActionIndex("cfcurve"), 0);
  auto* editor = dynamic_cast<QVNodeCFCurve*>(node);
  if (editor == nullptr) return;
  TQVCrossfaderCurveShape const shape = crossfaderCurveShape(start);
  editor->setCurves(shape.left, shape.right);
}

}  // namespace

int crossfaderCurveStart(std::vector<TCFCurvePoint> const& left, std::vector<TCFCurvePoint> const& right) {
  TCFCurvePoint const* fall = firstFree(left);
  TCFCurvePoint const* rise = lastFree(right);
  if (fall == nullptr || rise == nullptr) return -1;
  // Example: a fall at 0.5 and a rise at 0.606 give (0.5 + 0.394) / 2 = 0.447, which times 127
  // rounds to 57.
  float const share = (fall->x + (1.0f - rise->x)) / 2.0f;
  return std::clamp(static_cast<int>(std::lrint(share * kLastPosition)), 0, kHardest);
}

TQVCrossfaderCurveShape crossfaderCurveShape(int start) {
  // Example: start 50 puts the knee at 0.394 and the end at 0.394 + 0.606 * 0.82 = 0.891; deck B's
  // curve mirrors both.
  float const knee = static_cast<float>(std::clamp(start, 0, kHardest)) / kLastPosition;
  float const end = knee + (1.0f - knee) * kFallShare;
  return {{{0, 0, true}, {knee, 0, false}, {end, 1, false}, {1, 1, true}},
          {{0, 1, true}, {1 - end, 1, false}, {1 - knee, 0, false}, {1, 0, true}}};
}

void showCrossfaderCurve(int start) {
  if (isMainThread()) {
    reshapeEditor(start);
    return;
  }
  postToMainThread([start] { reshapeEditor(start); });
}

void FCFCurveNode(int, int, int, QVDrawNode* node) {
  auto* editor = dynamic_cast<QVNodeCFCurve*>(node);
  if (editor == nullptr) return;
  int const start = crossfaderCurveStart(editor->curve(0), editor->curve(1));
  // Without a free point on both curves the start is -1 and the knob stays as it is.
  if (start >= 0) setActionKnobPos("cf_curve", 0, start, true);
}

TQVHandlerTable crossfaderCurveHandlers() {
  static TQVActionHandlerEntry const kHandlers[] = {{"FCFCurveNode", QVHandlerForm::Action, {&FCFCurveNode}}};
  return {kHandlers, static_cast<int>(std::size(kHandlers))};
}

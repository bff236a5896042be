/*
 * Keeps the value of a slider or knob in step with its thumb offset or needle angle and tells the
 * slots about changes. SetPos takes external values, clamps and mirrors them, then sets the angle
 * of a knob itself or passes a slider on to FSetPosition. The range setters go through SetPos
 * again, so the value stays within the bounds. Peaks and markers are copied in, and flags record
 * that they changed.
 */
#include "gui_nodes/QVNodeSliderKnob.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"
#include "opengl_directx/QVTexture.h"

namespace {
constexpr float kMinimumRotation = 270.0f;
}

QVNodeSliderKnob::QVNodeSliderKnob(QVNodeManager* nodeManager, QVDrawNode* parentNode, float nodeScale, int nodeId,
                                   int nodeDeck, int nodeCallbackId)
    : QVDrawNode(nodeManager, parentNode, nodeScale, nodeId, nodeDeck, nodeCallbackId) {
  canUseLearn = true;
  totalShortcutsKB = 2;  // slot 0 decreases, slot 1 increases
  totalShortcutsMIDI = 1;
  focusedCursorColor = cursorColor;
  SetPos(0, false);
  setDoubleClickAllowed(true);
  refreshCoordinates(nullptr);
}

QVNodeSliderKnob::~QVNodeSliderKnob() {
  delete markerTexture_;
  delete markerCanvas_;
  delete knobMaskTexture_;
  delete knobMaskCanvas_;
}

// Frees the textures but keeps the canvases, which live until the destructor. The pointers must
// become null, or the destructor would delete the textures twice.
void QVNodeSliderKnob::destroyTexture() {
  delete markerTexture_;
  markerTexture_ = nullptr;
  delete knobMaskTexture_;
  knobMaskTexture_ = nullptr;
  QVDrawNode::destroyTexture();
}

// --- Skin attributes ---

void QVNodeSliderKnob::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  dataColor = attributes->GetColorFloat("datacolor", nullptr);
  cursorWidth = attributes->GetInt("cursorwidth", -1);
  cursorHeight = attributes->GetInt("cursorheight", -1);
  cursorUpX = attributes->GetInt("cursorupx", -1);
  cursorUpY = attributes->GetInt("cursorupy", -1);
  cursorOverX = attributes->GetInt("cursoroverx", cursorUpX);
  cursorOverY = attributes->GetInt("cursorovery", cursorUpY);
  // The defaults above cover a missing attribute; this covers a skin that gives a negative x,
  // where both coordinates fall back to the up sprite.
  if (cursorOverX < 0) {
    cursorOverX = cursorUpX;
    cursorOverY = cursorUpY;
  }
  if (cursorOverY < 0) cursorOverY = cursorUpY;
  reversed = attributes->GetBool("reversed", false);
  forceSymmetric = attributes->GetBool("selforcesymmetric", false);
  forceNotSymmetric = attributes->GetBool("selforcenotsymmetric", false);
  isKnob = attributes->GetBool("isknob", false);
  rotation = std::max(attributes->GetFloat("rotation", kMinimumRotation), kMinimumRotation);
  if (isKnob) readKnobAttributes(*attributes);
  if (!isKnob) horizontal = width > height;
  SetPos(value, false);
  overviewChanged = ringChanged = markersChanged = true;
  lastDrawnAngle = -1;
}

void QVNodeSliderKnob::readKnobAttributes(CQVParameterList& attributes) {
  radius = attributes.GetFloat("radius", -1);
  cursorSize = attributes.GetInt("cursorsize", -1);
  useLine = attributes.GetBool("useline", false);
  lineWidth = std::max(attributes.GetFloat("linewidth", 1), 1.0f);
  cursorColor = attributes.GetColorFloat("cursorcolor", nullptr);
  // Must follow the reading of cursorColor, which is its default.
  focusedCursorColor = attributes.GetColorFloat("focusedcursorcolor", &cursorColor);
  progressMaskX = attributes.GetFloat("progressmaskx", -1);
  progressMaskY = attributes.GetFloat("progressmasky", -1);
  innerRadius = attributes.GetFloat("innerradius", -1);
}

// --- Value ---

int QVNodeSliderKnob::clampToRange(int v) const {
  // With min > max the minimum applies first, then the maximum.
  if (v < min) v = min;
  if (v > max) v = max;
  return v;
}

// The tolerance lets ranges such as -64 to 63, whose sum is -1, count as centred.
void QVNodeSliderKnob::recomputeSymmetric() { symmetric = std::abs(min + max) < 2; }

// A 200 pixel node with a 20 pixel thumb leaves 180. The result is zero or negative when the thumb
// fills the node, so callers check or clamp it before use.
int QVNodeSliderKnob::trackLength() const {
  return horizontal ? static_cast<int>(width) - cursorWidth : static_cast<int>(height) - cursorHeight;
}

// A deck argument of -2 stands for the node's own deck; other values are passed on as they are.
void QVNodeSliderKnob::callSlot(int slot, int v, int deckArgument) {
  handler(slot).callAction(v, callbackId, deckArgument == -2 ? deck : deckArgument, this);
}

int QVNodeSliderKnob::GetPos() const { return external(value); }

void QVNodeSliderKnob::SetPos(int v, bool notify) {
  int const c = clampToRange(v);
  // The same mirroring as external, which undoes itself: in 0 to 100, 30 becomes 70 and back.
  int const internal = reversed ? max - c + min : c;
  if (isKnob) {
    value = internal;
    // With 0 to 100 and a rotation of 270, value 50 gives 135 degrees. An empty range would divide
    // by zero, so the angle then stays.
    if (max != min) angle = static_cast<double>(internal - min) * rotation / static_cast<double>(max - min);
    callSlot(QVSliderSlots::kValueChanged, internal);
    if (notify) callSlot(QVSliderSlots::kUserChanged, external(internal));
    return;
  }
  // Only sliders are guarded while held; a knob has already taken the value above. A double-click
  // reset sets forcingReset to get past this check.
  if (forcingReset || emulateButton || (!leftHeld() && !rightHeld())) FSetPosition(internal, notify);
}

void QVNodeSliderKnob::FSetPosition(int internal, bool notify) {
  if (max == min) {
    value = max;
    return;
  }
  int const a = clampToRange(internal);
  int const track = trackLength();
  // A vertical slider has its maximum at the top, so the offset counts down from max: in 0 to 100
  // with a track of 180, value 25 puts the thumb at 135.
  float const fromStart = horizontal ? static_cast<float>(a - min) : static_cast<float>(max - a);
  long const t = std::lrint(static_cast<double>(fromStart * static_cast<float>(track)) / (max - min));
  thumbOffset = static_cast<int>(std::clamp<long>(t, 0, std::max(track, 0)));
  value = a;
  callSlot(QVSliderSlots::kValueChanged, external(value));
  if (notify) callSlot(QVSliderSlots::kUserChanged, external(value));
}

// The current external value is read with the new bounds, so a reversed control keeps its
// internal value where the bounds allow.
void QVNodeSliderKnob::SetMin(int newMin) {
  min = newMin;
  recomputeSymmetric();
  SetPos(clampToRange(GetPos()), false);
}

void QVNodeSliderKnob::SetMax(int newMax) {
  max = newMax;
  recomputeSymmetric();
  SetPos(clampToRange(GetPos()), false);
}

// Sets both bounds before clamping. Moving 0 to 100 up to 200 to 300 with SetMin first would
// briefly leave min above max and force the value to 100.
void QVNodeSliderKnob::setMinMaxPos(int newMin, int newMax, int v, bool notify) {
  min = newMin;
  max = newMax;
  recomputeSymmetric();
  SetPos(clampToRange(v), notify);
}

void QVNodeSliderKnob::setResetOnDoubleClick(bool on, int v) {
  resetOnDoubleClick = on;
  resetValue = v;
}

void QVNodeSliderKnob::updateData(float const* peaks, int count) {
  if (peaks == nullptr || count <= 0) {
    overview.clear();
  } else {
    overview.assign(peaks, peaks + count);
  }
  overviewChanged = true;
}

void QVNodeSliderKnob::updateMarkersDisplayData(TTrackMarker const* list, int count) {
  // Set before the early return, so that removing the markers also counts as a change.
  markersChanged = true;
  if (list == nullptr || count <= 0) {
    markers.clear();
    return;
  }
  markers.assign(list, list + count);
  hasMarkers = true;
}

// Centres the unused part of the turn at the bottom: a rotation of 300 runs from 120 to 420.
double QVNodeSliderKnob::needleAngle() const { return 90.0 + (360.0 - rotation) / 2.0 + angle; }

bool QVNodeSliderKnob::drawsSymmetric() const { return (symmetric || forceSymmetric) && !forceNotSymmetric; }

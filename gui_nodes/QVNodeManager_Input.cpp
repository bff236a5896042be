// Input routing: the main window's mouse and key events reach the node under the cursor,
// with hover enter and leave, capture while a button is held, keyboard focus, the hint of a
// newly entered node and drag and drop between nodes. Main thread only, without the lock:
// the render thread reads the hovered and pressed flags, which are atomics, without it.
//
// Any event handler may reload the skin or delete custom nodes. Every step after a delivery
// checks that the node it is about to touch still exists (a deleted node has left nodes_,
// overNodes_ and every pointer here through forgetNode), and the leave pass walks a copy of
// the hovered list.
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/QVLogging.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeHint.h"
#include "gui_nodes/QVNodeManager.h"

namespace {

constexpr float kHintEdgeGap = 4.0f;
constexpr float kHintBelowCursor = 8.0f;

// Moves and other codes leave the flags alone. The range check keeps a button of -1, or one above
// 2, from indexing outside the three flags used here.
void setPressed(QVDrawNode* node, int code, int button) {
  if (button < 0 || button > 2) return;
  if (code == kNodeButtonDown) node->pressed[button] = 1;
  if (code == kNodeButtonUp) node->pressed[button] = 0;
}

// Keeps a box of `size` that starts at `at` inside 0..limit with a gap at both edges.
float keepInside(float at, float size, float limit) {
  // For a box of 100 in a limit of 800, a start of 790 becomes 800 - 100 - 4 = 696. The lower edge
  // is applied last and wins: a box of 100 in a limit of 50 gives -54, then 4, and hangs over the
  // far edge.
  return std::max(std::min(at, limit - size - kHintEdgeGap), kHintEdgeGap);
}

}  // namespace

void QVNodeManager::setSkinSize(float w, float h) {
  skinWidth_ = w;
  skinHeight_ = h;
}

// A zero or negative ratio is replaced by 1, so the stored ratios are positive.
void QVNodeManager::setWindowRatios(float ratioX, float ratioY) {
  windowRatioX_ = ratioX > 0 ? ratioX : 1.0f;
  windowRatioY_ = ratioY > 0 ? ratioY : 1.0f;
}

// Copies the pixels, so the caller may release its buffer afterwards. Rows must be packed without
// padding, at 4 bytes a pixel with alpha and 3 without. With null pixels or an empty size the mask
// has no buffer, and pixelMask then answers 0 everywhere.
void QVNodeManager::setSkinMask(unsigned char const* pixels, int w, int h, bool hasAlpha) {
  HitMask mask;
  if (pixels != nullptr && w > 0 && h > 0) {
    size_t const bytes = static_cast<size_t>(w) * h * (hasAlpha ? 4 : 3);
    std::shared_ptr<unsigned char[]> copy(new unsigned char[bytes]);
    std::copy(pixels, pixels + bytes, copy.get());
    mask.pixels = std::move(copy);
  }
  mask.width = w;
  mask.height = h;
  mask.hasAlpha = hasAlpha;
  // The copying is done before the lock is taken, so a reader waits for no more than the move.
  std::lock_guard<std::mutex> hold(maskLock_);
  mask_ = std::move(mask);
}

// Depends on screenWidth_, so the loader calls it after the root attributes are read. A picture
// 1600 wide for a skin 800 wide gives a factor of 2, which traverseClick applies to both axes.
void QVNodeManager::useSkinImageAsMask() {
  HitMask mask;
  mask.pixels = skinImage_.firstFrame();
  mask.width = skinImage_.width();
  mask.height = skinImage_.height();
  mask.hasAlpha = skinImage_.hasAlpha();
  // Node places are in skin pixels; the picture may be drawn at twice that.
  if (screenWidth_ > 0 && mask.width > 0) mask.picturePerSkinPixel = static_cast<float>(mask.width) / screenWidth_;
  std::lock_guard<std::mutex> hold(maskLock_);
  mask_ = std::move(mask);
}

// Returns a copy that shares the pixel buffer. The buffer stays alive for the caller even if
// another mask is set meanwhile, so the lock is not needed during the lookup.
QVNodeManager::HitMask QVNodeManager::hitMask() const {
  std::lock_guard<std::mutex> hold(maskLock_);
  return mask_;
}

int QVNodeManager::getPixelMask(int px, int py) const { return pixelMask(hitMask(), px, py); }

// Gives a strength from 0 to 255, and 0 for a missing mask or a point outside it. In a picture 10
// wide with alpha, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
int QVNodeManager::pixelMask(HitMask const& mask, int px, int py) {
  if (mask.pixels == nullptr || px < 0 || py < 0 || px >= mask.width || py >= mask.height) return 0;
  int const bytesPerPixel = mask.hasAlpha ? 4 : 3;
  unsigned char const* pixel = mask.pixels.get() + (static_cast<size_t>(py) * mask.width + px) * bytesPerPixel;
  // Partly transparent pixels count by alpha alone, whatever their colour. Opaque ones count by
  // brightness: (255, 255, 0) gives 170, while opaque black gives 0 and so is a miss.
  if (mask.hasAlpha && pixel[3] != 255) return pixel[3];
  return (pixel[0] + pixel[1] + pixel[2]) / 3;
}

// Compares addresses without looking into the node, so it can be asked about a pointer whose node
// a handler has just deleted.
bool QVNodeManager::isLive(QVDrawNode const* node) const {
  return node != nullptr && std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
}

// Clears the pointers without sending leave or focus events, since the node is going away. Once
// inputRoot_ is null, ordinary mouse events are dropped until a new root is set.
void QVNodeManager::forgetInputNode(QVDrawNode* node) {
  std::erase(overNodes_, node);
  if (capturedNode_ == node) capturedNode_ = nullptr;
  if (kbFocusNode_ == node) kbFocusNode_ = nullptr;
  if (dragOverNode_ == node) dragOverNode_ = nullptr;
  if (inputRoot_ == node) inputRoot_ = nullptr;
  if (hintNode_ == node) hintNode_ = nullptr;
}

// Runs inside loadSkin, possibly in the middle of an event whose handler asked for the load. The
// flag tells routeToNodeUnderCursor, when it resumes, to give no focus and show no hint. The old
// nodes get no leave or focus events.
void QVNodeManager::skinReloaded() {
  skinReloadedInEvent_ = true;
  overNodes_.clear();
  capturedNode_ = nullptr;
  kbFocusNode_ = nullptr;
  dragOverNode_ = nullptr;
  dragging_ = false;
  changeCursor(kCursorDefault);
}

// --- Hit test ---

QVDrawNode* QVNodeManager::traverseClick(QVDrawNode* node, float x, float y) const {
  // A hidden or disabled node shuts out its whole subtree, not just itself.
  if (node == nullptr || node->shown == 0 || node->enabled == 0) return nullptr;
  std::vector<QVDrawNode*> const& children = node->getChildren();
  // Children are tried from last to first and before their parent, so the last one in z order wins
  // an overlap. They are tried even where the point lies outside the parent.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (QVDrawNode* hit = traverseClick(*it, x, y)) return hit;
  }
  if (!node->isCoordinateInside(x, y)) return nullptr;
  if (node->maskX >= 0 && node->maskY >= 0) {
    HitMask const mask = hitMask();
    // The cursor's offset inside the node is added to the node's place in the mask. With maskX
    // 100, posX 20, x 30 and a factor of 2, the column is (100 + 30 - 20) * 2 = 220.
    int const px = static_cast<int>(std::lrintf((node->maskX + x - node->posX) * mask.picturePerSkinPixel));
    int const py = static_cast<int>(std::lrintf((node->maskY + y - node->posY) * mask.picturePerSkinPixel));
    // A strength of 128 is a hit and 127 is a miss. A miss lets the search go on to the siblings
    // and parents beneath.
    if (pixelMask(mask, px, py) <= 127) return nullptr;
  }
  return node;
}

// --- Mouse ---

void QVNodeManager::deliver(QVDrawNode* node, int code, float x, float y, int button, float wheel, int modifiers) {
  // The node receives coordinates relative to its own corner and the wheel in rounded tenths, so
  // 0.5 arrives as 5. The node must be live on entry and may be gone on return, so callers check
  // isLive before using it again.
  node->executeActionInternal(code, static_cast<int>(std::lrintf(wheel * 10.0f)), x - node->posX, y - node->posY,
                              button, -1, modifiers, -1, -1, -1, L' ', -1);
}

void QVNodeManager::actionRouteMouse(int code, float x, float y, int button, int captureFlag, float wheel,
                                     int modifiers) {
  // Cleared for every event, so a reload during an earlier one does not suppress focus or hints in
  // this one.
  skinReloadedInEvent_ = false;
  switch (code) {
    case kStopDrag:
      stopDragging();
      return;
    // The button-up will not arrive any more, so the leave pass sends it for button 0 as well. The
    // coordinates of -1 mean no cursor position, and leaveNode puts the node's own corner in their
    // place.
    case kCaptureLost:
      stopDragging();
      capturedNode_ = nullptr;
      sendMouseLeaveEventsToAllOverControls(false, true, -1, -1, button, modifiers);
      return;
    // A held button 0 and the capture survive, so a drag that continues outside the window still
    // reaches its node.
    case kWindowLeft:
      sendMouseLeaveEventsToAllOverControls(false, false, x, y, button, modifiers);
      return;
    case kWindowEntered:
      return;
    default:
      break;
  }
  if (inputRoot_ == nullptr) return;
  // End of a capture: the captured node gets the button-up wherever the cursor is. Capture and
  // flag are cleared before delivery, so the handler already sees the released state.
  if (code == kNodeButtonUp && button == 0 && capturedNode_ != nullptr && captureFlag == 0) {
    QVDrawNode* released = std::exchange(capturedNode_, nullptr);
    released->pressed[0] = 0;
    deliver(released, kNodeButtonUp, x, y, 0, wheel, modifiers);
    if (dragging_) dropAt(x, y);
    // Passes false for deliverEvent: the node now under the cursor gets its enter event and hint,
    // but not a second button-up.
    routeToNodeUnderCursor(code, x, y, button, captureFlag, wheel, modifiers, false);
    return;
  }
  // While a node is captured, other events go to it alone and hover does not change.
  if (capturedNode_ != nullptr) {
    routeCaptured(code, x, y, button, wheel, modifiers);
    return;
  }
  routeToNodeUnderCursor(code, x, y, button, captureFlag, wheel, modifiers, true);
}

void QVNodeManager::routeCaptured(int code, float x, float y, int button, float wheel, int modifiers) {
  setPressed(capturedNode_, code, button);
  deliver(capturedNode_, code, x, y, button, wheel, modifiers);
  // Tested after the delivery because the handler may just have called startDrag.
  if (dragging_) routeDragOver(x, y, button, modifiers);
}

// dragOverNode_ is the node that last got an enter event; it is paired with one leave event when
// the cursor moves on or the drag stops.
void QVNodeManager::routeDragOver(float x, float y, int button, int modifiers) {
  QVDrawNode* under = traverseClick(inputRoot_, x, y);
  if (under != dragOverNode_) {
    // The pointer is emptied before the handler runs, so a handler that ends the drag does not
    // cause a second leave event.
    if (dragOverNode_ != nullptr) deliver(std::exchange(dragOverNode_, nullptr), kNodeDragLeaves, x, y, button, 0, modifiers);
    if (under != nullptr && isLive(under)) {
      dragOverNode_ = under;
      deliver(under, kNodeDragEnters, x, y, button, 0, modifiers);
    }
  }
  if (under == nullptr || !isLive(under)) {
    changeCursor(kCursorDragRefused);
    return;
  }
  // The last argument is true for asking during the drag and false for the real drop in dropAt.
  bool const accepts = under->internalDropCallback(&dragData_, x - under->posX, y - under->posY, true);
  changeCursor(accepts ? kCursorDragAccepted : kCursorDragRefused);
}

// The drag ends even when nothing lies under the cursor; stopDragging then sends the pending leave
// event and restores the cursor.
void QVNodeManager::dropAt(float x, float y) {
  if (QVDrawNode* target = traverseClick(inputRoot_, x, y)) {
    target->internalDropCallback(&dragData_, x - target->posX, y - target->posY, false);
  }
  stopDragging();
}

// Works in a fixed order: enter event, the event itself, focus, capture, leave events for the
// nodes left behind, then the hint. With deliverEvent false, the event and the focus change are
// left out.
void QVNodeManager::routeToNodeUnderCursor(int code, float x, float y, int button, int captureFlag, float wheel,
                                           int modifiers, bool deliverEvent) {
  QVDrawNode* node = traverseClick(inputRoot_, x, y);
  if (node == nullptr) {
    sendMouseLeaveEventsToAllOverControls(true, false, x, y, button, modifiers);
    return;
  }
  bool const entered = node->hovered == 0;
  if (entered) {
    overNodes_.push_back(node);
    node->hovered = 1;
    deliver(node, kNodeCursorEnters, x, y, button, 0, modifiers);
  }
  if (!isLive(node)) return;
  // The mark spares this node in the leave pass below, which resets it. When the cursor goes from
  // A to B, B is marked and stays, while A is unmarked and gets its leave event.
  node->stillOver = 1;
  if (deliverEvent) {
    setPressed(node, code, button);
    deliver(node, code, x, y, button, wheel, modifiers);
    if (isLive(node) && code == kNodeButtonDown && !skinReloadedInEvent_ && node != kbFocusNode_ &&
        node->canHaveKBFocus()) {
      changeKBFocusToNode(node);
    }
  }
  // An existing capture is not replaced, and a node deleted by its own handler is not captured.
  if (captureFlag != 0 && capturedNode_ == nullptr && isLive(node)) capturedNode_ = node;
  sendMouseLeaveEventsToAllOverControls(true, false, x, y, button, modifiers);
  // Must follow the leave pass: leaveNode hides the hint, so the reverse order would hide the new
  // one at once.
  if (entered && !skinReloadedInEvent_ && isLive(node)) showHint(node, x, y);
}

// With staleOnly, nodes marked stillOver stay hovered and lose just the mark; without it, every
// hovered node is left. releaseAll also releases button 0.
void QVNodeManager::sendMouseLeaveEventsToAllOverControls(bool staleOnly, bool releaseAll, float x, float y,
                                                          int button, int modifiers) {
  // A handler run by this pass can route another event and arrive here again. The nested call does
  // nothing, and the outer pass carries on with its copy.
  if (protectReentrant_) {
    QVLOG("error: sendMouseLeaveEventsToAllOverControls > protectReentrant is already TRUE, exiting!");
    return;
  }
  protectReentrant_ = true;
  std::vector<QVDrawNode*> const snapshot = overNodes_;
  for (QVDrawNode* node : snapshot) {
    if (!isLive(node)) continue;
    if (staleOnly && node->stillOver != 0) {
      node->stillOver = 0;
      continue;
    }
    // Taken off the list before its handlers run; the other mode empties the whole list after the
    // loop.
    if (staleOnly) std::erase(overNodes_, node);
    leaveNode(node, releaseAll, x, y, button, modifiers);
  }
  if (!staleOnly) overNodes_.clear();
  protectReentrant_ = false;
}

void QVNodeManager::leaveNode(QVDrawNode* node, bool releaseAll, float x, float y, int button, int modifiers) {
  node->stillOver = 0;
  node->hovered = 0;
  // A negative coordinate is replaced by the node's corner, so the handler receives 0 on that
  // axis.
  float const atX = x < 0 ? node->posX : x;
  float const atY = y < 0 ? node->posY : y;
  // The middle button is never released by leaving.
  for (int held : {1, 0}) {
    // Button 1 is released on any leave, button 0 just when the capture was lost. Liveness is
    // checked on each round because the first button-up may delete the node.
    if (held == 0 && !releaseAll) continue;
    if (!isLive(node) || node->pressed[held] == 0) continue;
    node->pressed[held] = 0;
    deliver(node, kNodeButtonUp, atX, atY, held, 0, modifiers);
  }
  if (isLive(node)) deliver(node, kNodeCursorLeaves, atX, atY, button, 0, modifiers);
  hideHint();
}

// --- Keyboard and focus ---

bool QVNodeManager::actionRouteKeyboard(int key, int modifiers) {
  // The focused node is asked first, and the default handler gets the key just when that node does
  // not consume it.
  if (kbFocusNode_ != nullptr &&
      kbFocusNode_->executeActionInternal(kNodeKey, 0, -1, -1, -1, key, modifiers, -1, -1, -1, L' ', -1)) {
    return true;
  }
  return defaultKeyHandler_ != nullptr && defaultKeyHandler_(key, modifiers, nullptr);
}

// The old node is told first, with kbFocusNode_ already null. Its handler may delete the new node,
// hence the later isLive check. Passing null just takes the focus away.
void QVNodeManager::changeKBFocusToNode(QVDrawNode* node) {
  if (node == kbFocusNode_) return;
  if (QVDrawNode* old = std::exchange(kbFocusNode_, nullptr)) {
    old->executeActionInternal(kNodeFocusLost, 0, -1, -1, -1, -1, 0, -1, -1, -1, L' ', -1);
  }
  if (node == nullptr || !isLive(node) || !node->canHaveKBFocus()) return;
  kbFocusNode_ = node;
  node->executeActionInternal(kNodeFocusGained, 0, -1, -1, -1, -1, 0, -1, -1, -1, L' ', -1);
}

// --- Hint ---

void QVNodeManager::hideHint() {
  // Takes the manager's lock, so showHint calls it before taking that lock itself, and
  // skinReloaded, which runs under the loader's lock, does not call it.
  QVExclusiveLock hold(lock_);
  if (hintNode_ != nullptr) hintNode_->show(0, false);
}

void QVNodeManager::showHint(QVDrawNode* node, float x, float y) {
  if (hintNode_ == nullptr || (!showHints_ && !learnMode_)) return;
  if (node == nullptr || node->hint.isEmpty()) {
    hideHint();
    return;
  }
  QVString text = node->hint;
  if (!node->shortcutsHint.isEmpty()) text += QVString("\n\n") + node->shortcutsHint;
  // The render thread draws the hint: its text, size and place change under the lock.
  QVExclusiveLock hold(lock_);
  hintNode_->setHint(text);
  // Placed after setHint, so the width and height read here belong to the new text.
  hintNode_->posX = keepInside(x, hintNode_->width, skinWidth_);
  hintNode_->posY = keepInside(y + kHintBelowCursor, hintNode_->height, skinHeight_);
  hintNode_->show(1, false);
}

// --- Drag and drop, cursor ---

bool QVNodeManager::startDrag(TQVDragDropData const& data) {
  // One drag at a time: a second start is refused and the running drag keeps its data.
  if (dragging_) return false;
  dragging_ = true;
  dragData_ = data;
  dragOverNode_ = nullptr;
  // The cursor shows refusal until routeDragOver finds a node that accepts the data.
  changeCursor(kCursorDragRefused);
  return true;
}

// Can be called with no drag running. dragging_ is cleared before the leave event, so a handler
// that calls this again returns at once.
void QVNodeManager::stopDragging() {
  if (!dragging_) return;
  dragging_ = false;
  if (QVDrawNode* over = std::exchange(dragOverNode_, nullptr)) {
    over->executeActionInternal(kNodeDragLeaves, 0, -1, -1, -1, -1, 0, -1, -1, -1, L' ', -1);
  }
  changeCursor(kCursorDefault);
}

// The toolkit is called just when the type changes, so callers may repeat the same type on every
// move.
void QVNodeManager::changeCursor(QVCursorType type) {
  if (type == currentCursor_) return;
  currentCursor_ = type;
  if (toolkit_ != nullptr) toolkit_->setCursor(type);
}

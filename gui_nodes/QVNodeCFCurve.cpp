/*
 * Lets the user drag the free points of two polylines and draws both into the node's own texture.
 * Mouse events change curves_ directly, and publish then copies both curves into the seqlock and
 * raises changed_. On the render thread, render sees the flag and redraw builds the texture again
 * from that copy, never from curves_. A drag runs from the press that picks a point, through the
 * moves, to the release; selected_ points into curves_ all that time, so the vectors must not be
 * reassigned meanwhile.
 */
#include "gui_nodes/QVNodeCFCurve.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "common/QVLogging.h"
#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeCFCurve::QVNodeCFCurve(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck,
                             int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {
  // The left deck fades out late, the right one fades in early: a short overlap in the middle.
  curves_[0] = {{0, 0, true}, {0.4f, 0, false}, {0.9f, 1, false}, {1, 1, true}};
  // The defaults cross at the middle: at x = 0.5 the left curve has y = (0.5 - 0.4) / 0.5 = 0.2
  // and the right one 1 - (0.5 - 0.1) / 0.5 = 0.2.
  curves_[1] = {{0, 1, true}, {0.1f, 1, false}, {0.6f, 0, false}, {1, 0, true}};
  publish();
}

void QVNodeCFCurve::publish() {
  Published copy;
  for (int c = 0; c < kCurves; ++c) {
    // The published arrays have a fixed size, so the count is capped before copying and travels
    // with the points.
    copy.count[c] = std::min(static_cast<int>(curves_[c].size()), kMaxPoints);
    std::copy_n(curves_[c].begin(), copy.count[c], copy.points[c].begin());
  }
  published_.write(copy);
  // Raised after the write, with release order: a render thread that sees the flag also finds the
  // new copy.
  changed_.store(true, std::memory_order_release);
}

void QVNodeCFCurve::setCurves(std::vector<TCFCurvePoint> const& left, std::vector<TCFCurvePoint> const& right) {
  // selected_ is the address of an element, and assigning the vectors could free or overwrite it
  // under the drag.
  if (selected_ != nullptr) return;
  curves_[0].assign(left.begin(), left.begin() + std::min<size_t>(left.size(), kMaxPoints));
  curves_[1].assign(right.begin(), right.begin() + std::min<size_t>(right.size(), kMaxPoints));
  publish();
}

void QVNodeCFCurve::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  colors[0] = attributes->GetColorFloat("leftcolor", nullptr);
  colors[1] = attributes->GetColorFloat("rightcolor", nullptr);
  lineWidth = attributes->GetFloat("linewidth", 3);
  // Colours and line width are baked into the texture, so it has to be rebuilt although no point
  // changed.
  changed_.store(true, std::memory_order_release);
}

// The nearest free point within (width + height) / 20 of the press; on equal distances the
// point met first (left curve first) keeps the selection.
void QVNodeCFCurve::selectNearestFreePoint(float x, float y) {
  selected_ = nullptr;
  // Starting at the pick radius lets one comparison test both reach and nearness. In a 200 by 100
  // node the radius is 15; a press at (90, 5) is about 11.2 from the left curve's point (0.4, 0),
  // drawn near (80, 0), and picks it.
  float best = (width + height) / 20;
  int bestIndex = -1, bestCurve = -1;
  for (int c = 0; c < kCurves; ++c) {
    int freeIndex = 0;
    for (TCFCurvePoint& point : curves_[c]) {
      if (point.fixed) continue;
      float const distance = std::hypot(x - point.x * width, y - point.y * height);
      if (distance < best) {
        best = distance;
        selected_ = &point;
        bestIndex = freeIndex;
        bestCurve = c;
      }
      ++freeIndex;
    }
  }
  if (selected_ != nullptr) {
    QVLOG("selectedPoint=%d, selectedPointList=%d, bestDistance=%.1f", bestIndex, bestCurve, best);
  }
}

void QVNodeCFCurve::dragSelectedPoint(float x, float y) {
  // Needs a selected point. The pointer's movement is added rather than its position taken, so a
  // point grabbed off centre doesn't jump: 20 units in a 200 wide node add 0.1.
  selected_->x = std::clamp(selected_->x + (x - lastMouseX_) / width, 0.0f, 1.0f);
  selected_->y = std::clamp(selected_->y + (y - lastMouseY_) / height, 0.0f, 1.0f);
  lastMouseX_ = x;
  lastMouseY_ = y;
  dragged_ = true;
  publish();
}

bool QVNodeCFCurve::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t,
                                  int last) {
  if (shown == 0) return false;
  switch (code) {
    case kNodeButtonDown:
      if (button == 0) {
        dragged_ = false;
        lastMouseX_ = x;
        lastMouseY_ = y;
        selectNearestFreePoint(x, y);
      }
      return true;
    case kNodeButtonUp:
      if (button == 0) {
        // A press and release without a move in between changed no point, so the slot is not
        // called.
        if (dragged_) {
          dragged_ = false;
          handler(QVCFCurveSlots::kChange).callAction(1, callbackId, last, this);
        }
        selected_ = nullptr;
      }
      return true;
    case kNodeCursorMoves:
      if (selected_ != nullptr && !selected_->fixed) dragSelectedPoint(x, y);
      return true;
    case kNodeDoubleClick:
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
      return true;
    default:
      return false;
  }
}

void QVNodeCFCurve::drawCurve(Published const& curves, int index, float margin, float drawWidth,
                              float drawHeight) {
  QVColorFloat const& color = colors[index];
  auto const points = std::span(curves.points[index]).first(curves.count[index]);
  auto px = [&](TCFCurvePoint const& p) { return p.x * drawWidth + margin; };
  auto py = [&](TCFCurvePoint const& p) { return p.y * drawHeight + margin; };
  drawContext->setPenWidth(lineWidth);
  drawContext->setPenColor(color.r, color.g, color.b, color.a);
  drawContext->setFillColor(color.r, color.g, color.b, color.a);
  drawContext->beginPath();
  // Starting at 1 makes an empty or one-point curve draw no line.
  for (size_t i = 1; i < points.size(); ++i) {
    drawContext->drawLine(px(points[i - 1]), py(points[i - 1]), px(points[i]), py(points[i]));
  }
  drawContext->stroke();
  // A second path, because the lines are stroked while the point markers are filled.
  drawContext->beginPath();
  for (TCFCurvePoint const& point : points) {
    drawContext->drawFilledRectWithSize(px(point) - lineWidth, py(point) - lineWidth, 2 * lineWidth, 2 * lineWidth);
  }
  drawContext->fill();
}

void QVNodeCFCurve::redraw() {
  // Cleared before the read: a publish that comes later raises the flag again and the next frame
  // redraws. Clearing after the read could wipe out that signal.
  changed_.store(false, std::memory_order_relaxed);
  Published const curves = published_.read();
  drawContext->clear();
  // Keeps lines along the border inside the canvas. With lineWidth 3 the margin is 2.5, and a
  // width of 200 leaves 194, so x runs from 2.5 to 196.5.
  float const margin = lineWidth / 2 + 1;
  for (int c = 0; c < kCurves; ++c) drawCurve(curves, c, margin, width - 2 * margin - 1, height - 2 * margin - 1);
  updateTextureFromDrawContext();
}

void QVNodeCFCurve::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  drawNodeBackground(*this, upX, upY);
  createDrawContext(-1, -1);
  if (changed_.load(std::memory_order_acquire) || textureDestroyed || texture == nullptr) redraw();
  drawNodeCanvas(*this);
  QVDrawNode::render(dt);
}

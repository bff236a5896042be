// QVNodeCFCurve: the skin's "cfcurve" element, an editor of the two volume curves over the
// crossfader's travel (left deck, right deck), each a polyline whose inner points the user
// drags. When a drag ends the change slot is called with 1; the application reads the curves
// and may give the node the shape it applies. Events on the main thread, drawing on the render
// thread: the main thread owns the points and publishes a copy of both curves after each
// change, which the render thread draws from without waiting.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "common/QVColorFloat.h"
#include "common/QVSeqlock.h"
#include "gui_nodes/QVDrawNode.h"

namespace QVCFCurveSlots {
constexpr int kChange = 1;
}  // namespace QVCFCurveSlots

// x across the control and y down it, both 0..1; fixed points (the ends) never move.
struct TCFCurvePoint {
  float x;
  float y;
  bool fixed;
};

class QVNodeCFCurve : public QVDrawNode {
 public:
  static constexpr int kCurves = 2;  // 0 left deck, 1 right deck
  // The points a curve can have: the two ends and the inner points the node starts with.
  static constexpr int kMaxPoints = 8;

  QVNodeCFCurve(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  std::vector<TCFCurvePoint> const& curve(int index) const { return curves_[index]; }
  // Replaces both curves (at most kMaxPoints points each), for one the application shapes;
  // ignored during a drag, which the user finishes first.
  void setCurves(std::vector<TCFCurvePoint> const& left, std::vector<TCFCurvePoint> const& right);
  bool hasSelection() const { return selected_ != nullptr; }

  QVColorFloat colors[kCurves];
  float lineWidth = 3;

 private:
  void selectNearestFreePoint(float x, float y);
  void dragSelectedPoint(float x, float y);
  void redraw();
  struct Published {
    std::array<TCFCurvePoint, kMaxPoints> points[kCurves]{};
    int count[kCurves]{};
  };
  void publish();
  void drawCurve(Published const& curves, int index, float margin, float drawWidth, float drawHeight);

  std::vector<TCFCurvePoint> curves_[kCurves];
  QVSeqlock<Published> published_;
  std::atomic<bool> changed_{false};
  TCFCurvePoint* selected_ = nullptr;
  float lastMouseX_ = -1;
  float lastMouseY_ = -1;
  bool dragged_ = false;
};

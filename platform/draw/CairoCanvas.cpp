/*
 * Draws shapes and text with Cairo directly into a pixel buffer the caller supplies. Path calls
 * build up one current path in the shared context, which filling and stroking then use up;
 * painting and text leave that path as it was. When the constructor cannot set up the context,
 * drawing calls do nothing. Code that touches the pixels itself calls flush() before and
 * markDirty() after.
 */
#include "platform/draw/CairoCanvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/draw/PangoSupport.h"

namespace {

constexpr double kFakeBoldStrokePerEm = 0.04;
constexpr double kFakeSlant = -0.15;

// Keeps the caller's path across an operation that needs the path itself.
class SavedPath {
 public:
  explicit SavedPath(cairo_t* cr) : cr_(cr), path_(cairo_copy_path(cr)) {}
  ~SavedPath() {
    // The path is not part of what cairo_save keeps, so it is put back by hand. The copy is in
    // user coordinates: the transform must be the same here as at construction.
    cairo_new_path(cr_);
    if (path_->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr_, path_);
    cairo_path_destroy(path_);
  }
  SavedPath(SavedPath const&) = delete;
  SavedPath& operator=(SavedPath const&) = delete;

 private:
  cairo_t* cr_;
  cairo_path_t* path_;
};

}  // namespace

CairoCanvas::CairoCanvas(unsigned char* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  // Rows are packed at four bytes a pixel, so 100 pixels take 400 bytes. Cairo draws into the
  // caller's memory, which must outlive the surface.
  surface_ = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return;
  }
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cr_ = nullptr;
    return;
  }
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

CairoCanvas::~CairoCanvas() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void CairoCanvas::setLineWidth(double pixels) {
  if (cr_ != nullptr) cairo_set_line_width(cr_, pixels);
}

void CairoCanvas::newPath() {
  if (cr_ != nullptr) cairo_new_path(cr_);
}

void CairoCanvas::closePath() {
  if (cr_ != nullptr) cairo_close_path(cr_);
}

void CairoCanvas::moveTo(double x, double y) {
  if (cr_ != nullptr) cairo_move_to(cr_, x, y);
}

void CairoCanvas::lineTo(double x, double y) {
  if (cr_ != nullptr) cairo_line_to(cr_, x, y);
}

void CairoCanvas::rectangle(double x, double y, double width, double height) {
  if (cr_ != nullptr) cairo_rectangle(cr_, x, y, width, height);
}

void CairoCanvas::arc(double cx, double cy, double radius, double a1, double a2) {
  if (cr_ != nullptr) cairo_arc(cr_, cx, cy, radius, a1, a2);
}

void CairoCanvas::arcTo(double x1, double y1, double x2, double y2, double radius) {
  if (cr_ == nullptr) return;
  // Without a current point the path starts at the corner itself; the first leg then has no length
  // and only the corner is added.
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, x1, y1);
  double x0 = 0, y0 = 0;
  cairo_get_current_point(cr_, &x0, &y0);
  double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
  double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  double cross = ax * by - ay * bx;
  // The cross product is both lengths times the sine of the angle, so this test for straight or
  // folded legs holds at any scale. It also keeps the divisions below from zero.
  if (radius <= 0 || la == 0 || lb == 0 || std::fabs(cross) < 1e-9 * la * lb) {
    cairo_line_to(cr_, x1, y1);  // no corner to round
    return;
  }
  ax /= la, ay /= la, bx /= lb, by /= lb;
  // Rounding can carry the dot product just past 1, where acos gives NaN.
  double angle = std::acos(std::clamp(ax * bx + ay * by, -1.0, 1.0));  // between the two legs
  double tangentDistance = radius / std::tan(angle / 2);
  double centreDistance = radius / std::sin(angle / 2);
  double mx = ax + bx, my = ay + by, lm = std::hypot(mx, my);
  // From (0,0) round the corner (10,0) towards (10,10) with radius 2, the centre is (8,2) and the
  // arc runs from (8,0) to (10,2).
  double cx = x1 + mx / lm * centreDistance, cy = y1 + my / lm * centreDistance;
  double t1x = x1 + ax * tangentDistance, t1y = y1 + ay * tangentDistance;
  double t2x = x1 + bx * tangentDistance, t2y = y1 + by * tangentDistance;
  double a1 = std::atan2(t1y - cy, t1x - cx), a2 = std::atan2(t2y - cy, t2x - cx);
  cairo_line_to(cr_, t1x, t1y);
  double sweep = std::remainder(a2 - a1, 2 * M_PI);  // the short way round
  if (sweep >= 0) {
    cairo_arc(cr_, cx, cy, radius, a1, a1 + sweep);
  } else {
    // cairo_arc would add a full turn to an end angle below its start and go the long way round.
    cairo_arc_negative(cr_, cx, cy, radius, a1, a1 + sweep);
  }
}

void CairoCanvas::ellipse(double x, double y, double width, double height) {
  if (cr_ == nullptr || width <= 0 || height <= 0) return;
  cairo_save(cr_);
  cairo_translate(cr_, x + width / 2, y + height / 2);
  cairo_scale(cr_, width / 2, height / 2);
  // Keeps a line from being drawn from the current point to the ellipse.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr_);
  // Undoing the scale before any stroke keeps the line width even.
  cairo_restore(cr_);
}

// Callers check the context first.
void CairoCanvas::setSource(CanvasColor const& color) {
  cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a);
}

void CairoCanvas::fill() {
  if (cr_ == nullptr) return;
  setSource(fill_);
  cairo_fill(cr_);
}

void CairoCanvas::stroke() {
  if (cr_ == nullptr) return;
  setSource(stroke_);
  cairo_stroke(cr_);
}

void CairoCanvas::fillAndStroke() {
  if (cr_ == nullptr) return;
  setSource(fill_);
  cairo_fill_preserve(cr_);
  setSource(stroke_);
  cairo_stroke(cr_);
}

void CairoCanvas::clearTransparent() {
  paint(CanvasColor{0, 0, 0, 0});
}

void CairoCanvas::paint(CanvasColor color) {
  if (cr_ == nullptr) return;
  cairo_save(cr_);
  cairo_reset_clip(cr_);
  // Replaces pixels, alpha included; blending a transparent colour would change nothing.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  setSource(color);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::drawText(CanvasText const& text) {
  if (cr_ == nullptr || text.font.family.empty()) return;
  SavedPath keep(cr_);
  cairo_save(cr_);
  if (text.clipped) {
    // Otherwise the caller's path would become part of the clip.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, text.clip.x, text.clip.y, text.clip.width, text.clip.height);
    cairo_clip(cr_);
  }
  PangoContext* context = pango_cairo_create_context(cr_);
  applyTextFontOptions(context);
  PangoLayout* layout = newTextLayout(context, text.font, text.utf8.c_str(), text.wrapWidth, text.lineSpacing);
  double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
  // The origin goes on the baseline: top 50 with baseline 12 gives 62, and the layout starts 12
  // above it.
  cairo_translate(cr_, text.x, text.yIsBaseline ? text.y : text.y + baseline);
  if (text.font.fakeSlant) {
    cairo_matrix_t slant;
    // With y growing downwards, a point 20 above the baseline moves 3 right; the baseline stays
    // put.
    cairo_matrix_init(&slant, 1, 0, kFakeSlant, 1, 0, 0);
    cairo_transform(cr_, &slant);
  }
  cairo_new_path(cr_);
  cairo_move_to(cr_, 0, -baseline);
  setSource(text.color);
  if (text.font.fakeBold) {
    pango_cairo_layout_path(cr_, layout);
    // At 20 pixels the stroke is 0.8 wide, thickening each edge by 0.4.
    cairo_set_line_width(cr_, kFakeBoldStrokePerEm * text.font.pixelSize);
    cairo_fill_preserve(cr_);
    cairo_stroke(cr_);
  } else {
    pango_cairo_show_layout(cr_, layout);
  }
  g_object_unref(layout);
  g_object_unref(context);
  cairo_restore(cr_);
}

void CairoCanvas::flush() {
  if (surface_ != nullptr) cairo_surface_flush(surface_);
}

void CairoCanvas::markDirty() {
  if (surface_ != nullptr) cairo_surface_mark_dirty(surface_);
}

/*
 * Draws shapes through a Cairo canvas into a pixel buffer that the context owns, scaling logical
 * units to device pixels on the way. Lines, rectangles and pies only add to the current path,
 * which shows once stroke() or fill() is called; circles and round rectangles start a path of
 * their own and paint at once. If the canvas could not be created, canvas_ stays null and the
 * drawing calls do nothing. Code that touches the pixels directly flushes the canvas first.
 */
#include "gui/QVDrawContext.h"

#include <climits>
#include <cmath>

#include "common/QVLogging.h"
#include "gui/QVPixelBlit.h"
#include "platform/draw/CairoCanvas.h"

void initQVGraphicsSystem() {}
void deinitQVGraphicsSystem() {}

QVDrawContext::QVDrawContext(int w, int h, float scale)
    : scale_(scale), width_(static_cast<int>(lrintf(w * scale))), height_(static_cast<int>(lrintf(h * scale))) {
  // Multiplied in 64 bits so that an oversized canvas is refused instead of overflowing: 30000 x
  // 30000 x 4 is 3.6 billion, above INT_MAX. A refused size leaves byteCount_ at 0.
  long long bytes = static_cast<long long>(width_) * height_ * 4;
  bool sizeOk = width_ > 0 && height_ > 0 && bytes <= INT_MAX;
  byteCount_ = sizeOk ? static_cast<int>(bytes) : 0;
  if (sizeOk) {
    // Left as the allocator gives it: the clear below writes every pixel.
    pixels_.reset(new unsigned char[static_cast<size_t>(byteCount_)]);
    canvas_ = std::make_unique<CairoCanvas>(pixels_.get(), width_, height_);
  }
  if (!canvas_ || !canvas_->ok()) {
    QVLOG(" * * * ERROR creating: QVDrawContext w=%d, h=%d, scale=%f", w, h, static_cast<double>(scale));
    canvas_.reset();
    return;
  }
  // The starting pen is one logical unit wide, so two pixels at scale 2.
  canvas_->setLineWidth(scale_);
  clear();
}

QVDrawContext::~QVDrawContext() = default;

void QVDrawContext::clear() {
  if (canvas_) canvas_->clearTransparent();
}

void QVDrawContext::clearToBlack() {
  if (canvas_) canvas_->paint(CanvasColor{0, 0, 0, 1});
}

// With false the caller gets the live buffer, so later drawing changes what the pointer shows. The
// copy made for true keeps its contents until the next such call overwrites it.
unsigned char* QVDrawContext::getDataAlwaysInRGBA(bool asRGBA) {
  if (!pixels_) return nullptr;
  if (canvas_) canvas_->flush();
  if (!asRGBA) return pixels_.get();
  // Made at its first use: the nodes upload their pixels as they stand.
  swapBuffer_.resize(static_cast<size_t>(byteCount_));
  convertColorBufferFromARGBtoRGBA(pixels_.get(), swapBuffer_.data(), byteCount_);
  return swapBuffer_.data();
}

void QVDrawContext::copySubImageToBufferInRGBA(int x, int y, int w, int h, unsigned char* dst, bool) {
  if (canvas_) canvas_->flush();
  rgbaBlit(pixels_.get(), x, y, width_, height_, dst, 0, 0, w, h, w, h, true);
}

void QVDrawContext::copySubImageFromBufferInRGBA(void const* src, int srcX, int srcY, int w, int h, int srcWidth,
                                                 int srcHeight, int dstX, int dstY, bool swapRB) {
  if (!canvas_) return;
  // Pending drawing has to reach the buffer before the blend reads and writes it behind the
  // canvas's back; markDirty afterwards tells the canvas that its pixels changed.
  canvas_->flush();
  // The canvas holds B, G, R, A: an R, G, B, A source needs its red and blue exchanged.
  rgbaBlitWithAlpha(static_cast<unsigned char const*>(src), srcX, srcY, srcWidth, srcHeight, pixels_.get(), dstX,
                    dstY, width_, height_, w, h, !swapRB);
  canvas_->markDirty();
}

void QVDrawContext::setPenWidth(float w) {
  if (canvas_) canvas_->setLineWidth(w * scale_);
}

void QVDrawContext::setPenColor(float r, float g, float b, float a) {
  if (canvas_) canvas_->setStrokeColor(CanvasColor{r, g, b, a});
}

void QVDrawContext::setFillColor(float r, float g, float b, float a) {
  if (canvas_) canvas_->setFillColor(CanvasColor{r, g, b, a});
}

// Kept here and not in the canvas: the text methods read it when they build a line or block, so a
// change affects only text drawn afterwards.
void QVDrawContext::setFontColor(float r, float g, float b, float a) {
  fontColor_[0] = r;
  fontColor_[1] = g;
  fontColor_[2] = b;
  fontColor_[3] = a;
}

void QVDrawContext::beginPath() {
  if (canvas_) canvas_->newPath();
}

void QVDrawContext::endPath() {
  if (canvas_) canvas_->closePath();
}

void QVDrawContext::stroke() {
  if (canvas_) canvas_->stroke();
}

void QVDrawContext::fill() {
  if (canvas_) canvas_->fill();
}

// Lines and outlines sit on pixel centres (the half-pixel offset) so that a 1-pixel pen
// covers whole pixels instead of two half-lit rows.
void QVDrawContext::drawLine(float x1, float y1, float x2, float y2) {
  if (!canvas_) return;
  canvas_->moveTo(x1 * scale_ + 0.5, y1 * scale_ + 0.5);
  canvas_->lineTo(x2 * scale_ + 0.5, y2 * scale_ + 0.5);
}

void QVDrawContext::drawRectWithSize(float x, float y, float w, float h) {
  // The size shrinks by one pixel to make up for the offset: a width of 10 at x 0 and scale 1 runs
  // from 0.5 to 9.5, so a 1-pixel pen covers columns 0 to 9 and does not spill into column 10.
  if (canvas_) canvas_->rectangle(x * scale_ + 0.5, y * scale_ + 0.5, w * scale_ - 1, h * scale_ - 1);
}

// Adds the rectangle to the path without painting it; the colour appears with the caller's fill().
void QVDrawContext::drawFilledRect(float x1, float y1, float x2, float y2, int) {
  if (canvas_) canvas_->rectangle(x1 * scale_ + 0.5, y1 * scale_ + 0.5, (x2 - x1) * scale_, (y2 - y1) * scale_);
}

void QVDrawContext::drawFilledRectWithSize(float x, float y, float w, float h, int) {
  drawRectWithSize(x, y, w, h);
}

void QVDrawContext::drawFilledRoundRectWithSize(float x, float y, float w, float h, float r, int strokeToo) {
  if (!canvas_) return;
  double X = x * scale_, Y = y * scale_, W = w * scale_, H = h * scale_, R = r * scale_;
  canvas_->newPath();
  // Runs clockwise from the top edge just after the upper left corner. Each arcTo is given a
  // corner and a point on the edge that follows it.
  canvas_->moveTo(X + R, Y);
  canvas_->arcTo(X + W, Y, X + W, Y + R, R);
  canvas_->arcTo(X + W, Y + H, X + W - R, Y + H, R);
  canvas_->arcTo(X, Y + H, X, Y + H - R, R);
  canvas_->arcTo(X, Y, X + R, Y, R);
  canvas_->closePath();
  if (strokeToo != 0) {
    canvas_->fillAndStroke();
  } else {
    canvas_->fill();
  }
}

void QVDrawContext::drawFilledCircle(float cx, float cy, float r) {
  if (!canvas_) return;
  // Drops whatever path the caller was building, so an unfinished outline has to be painted before
  // this call.
  canvas_->newPath();
  canvas_->ellipse(cx * scale_ - r * scale_, cy * scale_ - r * scale_, 2 * r * scale_, 2 * r * scale_);
  canvas_->fill();
}

void QVDrawContext::drawFilledPieWithSize(float x, float y, float w, float h, float startDeg, float sweepDeg) {
  if (!canvas_) return;
  double cx = x * scale_ + w * scale_ / 2, cy = y * scale_ + h * scale_ / 2;
  // The mean of half the width and half the height: a 40 x 20 pixel box gives a radius of 15, so a
  // box that is not square still yields a circular slice.
  double radius = (w * scale_ + h * scale_) / 4;
  auto radians = [](double degrees) { return static_cast<double>(static_cast<float>(degrees * M_PI / 180.0)); };
  // Starting at the centre makes the arc's first point join it by a straight edge, and closing the
  // path draws the second edge back. No new path is begun, so earlier shapes still in the path are
  // painted along with the slice.
  canvas_->moveTo(cx, cy);
  canvas_->arc(cx, cy, radius, radians(startDeg), radians(static_cast<double>(startDeg) + sweepDeg));
  canvas_->closePath();
}

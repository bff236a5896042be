// QVDrawContext: an offscreen canvas in memory into which controls, list rows, hints and
// overlay texts draw before their pixels go to an OpenGL texture. Callers draw in logical
// units (skin pixels); every operation multiplies by the canvas's scale, so the bitmap has
// device resolution: width = lrintf(w x scale), rows of exactly 4 x width bytes, row 0 at the
// top, y downwards.
//
// Pixel order: the buffer is the drawing library's own, B, G, R, A with premultiplied
// alpha, which is the order the texture upload wants. getDataAlwaysInRGBA(false) hands it out
// as it is; getDataAlwaysInRGBA(true) gives an R, G, B, A copy.
//
// Threads: a canvas has no lock; its owner draws on one thread at a time (the render thread
// for skin canvases). Measuring (measureText, measureTextStatic) touches no canvas and may be
// called from any thread at once: each thread lays text out with its own font map.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/QVString.h"
#include "common/TextAttributes.h"
#include "platform/draw/TextFonts.h"

class CairoCanvas;

// Kept for the node manager's start-up and shutdown; measuring needs no shared canvas, so
// there is nothing to set up or free.
void initQVGraphicsSystem();
void deinitQVGraphicsSystem();

class QVDrawContext {
 public:
  QVDrawContext(int w, int h, float scale);
  ~QVDrawContext();
  QVDrawContext(QVDrawContext const&) = delete;
  QVDrawContext& operator=(QVDrawContext const&) = delete;

  float getScale() const { return scale_; }
  int getWidth() const { return width_; }    // pixels
  int getHeight() const { return height_; }  // pixels
  int getByteCount() const { return byteCount_; }

  void clear();
  void clearToBlack();  // the pen, fill and path stay as they were

  // false: the canvas's own B, G, R, A buffer; true: an R, G, B, A copy (in a buffer the
  // canvas owns, valid until the next call).
  unsigned char* getDataAlwaysInRGBA(bool asRGBA);
  // Copies the w x h pixel rectangle at pixel (x, y) into dst (tightly packed) as R, G, B, A.
  void copySubImageToBufferInRGBA(int x, int y, int w, int h, unsigned char* dst, bool unused = false);
  // Blends the w x h rectangle at (srcX, srcY) of an R, G, B, A buffer (B, G, R, A when
  // swapRB) over the canvas at pixel (dstX, dstY).
  void copySubImageFromBufferInRGBA(void const* src, int srcX, int srcY, int w, int h, int srcWidth, int srcHeight,
                                    int dstX, int dstY, bool swapRB);

  void setPenWidth(float w);
  void setPenColor(float r, float g, float b, float a);
  void setFillColor(float r, float g, float b, float a);
  void setFontColor(float r, float g, float b, float a);

  void beginPath();
  void endPath();
  void stroke();
  void fill();
  void drawLine(float x1, float y1, float x2, float y2);
  void drawRectWithSize(float x, float y, float w, float h);
  void drawFilledRect(float x1, float y1, float x2, float y2, int unused = 0);
  void drawFilledRectWithSize(float x, float y, float w, float h, int unused = 0);
  void drawFilledRoundRectWithSize(float x, float y, float w, float h, float r, int strokeToo);
  void drawFilledCircle(float cx, float cy, float r);
  void drawFilledPieWithSize(float x, float y, float w, float h, float startDeg, float sweepDeg);

  // The font for a family name at a size (in the caller's units). realStyle becomes 0 when
  // bold was asked for and the family has no bold face (it is then drawn as an outline).
  // "Arial" in any case means Helvetica; an unknown family falls back to Helvetica.
  static std::optional<TextFont> getOrCreateFont(QVString const& name, float size, textStyle style,
                                                 int* realStyle = nullptr);

  void drawText(float x, float y, QVString const& text, QVString const& font, float size, textStyle style,
                textAlign align, int w, int h);
  static void measureText(QVString const& text, QVString const& font, float size, textStyle style, float& w,
                          float& h);
  // The text as it fits `width` on one line: whole when it fits, else its longest beginning
  // (trailing spaces dropped) with "…" after it; "" when not even that fits.
  static QVString elideText(QVString const& text, QVString const& font, float size, textStyle style, float width);
  void drawTextInRect(float x, float y, float w, float h, QVString const& text, QVString const& font, float size,
                      textStyle style);
  static void measureTextStatic(QVString const& text, QVString const& font, float size, textStyle style, float& w,
                                float& h, float scale);

 private:
  float scale_;
  int width_;
  int height_;
  float fontColor_[4] = {1, 1, 1, 1};
  int byteCount_;
  std::unique_ptr<unsigned char[]> pixels_;
  std::vector<unsigned char> swapBuffer_;
  std::unique_ptr<CairoCanvas> canvas_;
};

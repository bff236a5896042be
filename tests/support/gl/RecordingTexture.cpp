/*
 * Turns calls on a texture into lines of text, each built by record from the method's name and its
 * numbers. Flags become 1 or 0, and pointers are reduced to whether they were given. The two init
 * methods also store size and format, which getContentToBuffer later compares with. `calls` has no
 * lock, so a texture must not be used by two threads at once.
 */
#include "tests/support/gl/RecordingTexture.h"

#include <cstring>
#include <sstream>

void RecordingTexture::install() {
  QVTexture::registerEngine(kEngine, [](int dynamic, float scale) -> QVTexture* {
    return new RecordingTexture(dynamic, scale);
  });
  QVTexture::setRenderEngine(kEngine, nullptr, nullptr);
}

void RecordingTexture::record(char const* operation, std::initializer_list<double> values) {
  std::ostringstream line;
  // Keeps the decimal point a dot and digits ungrouped under any global locale, so that expected
  // lines match.
  line.imbue(std::locale::classic());
  line << operation;
  // The stream's default precision is six significant digits: 0.5 is written as 0.5, but 1234567
  // as 1.23457e+06.
  for (double value : values) line << ' ' << value;
  calls.push_back(line.str());
}

int RecordingTexture::initDrawToTexture(int w, int h, QVPixelFormat format) {
  record("initDrawToTexture", {double(w), double(h), double(format)});
  width = allocWidth = w;
  height = allocHeight = h;
  pixelFormat = format;
  return 1;
}

int RecordingTexture::initWithOrRefreshData(void* data, int w, int h, QVPixelFormat format, int) {
  // The pixels are not read, only whether there were some.
  record("initWithOrRefreshData", {data != nullptr ? 1.0 : 0.0, double(w), double(h), double(format)});
  width = allocWidth = w;
  height = allocHeight = h;
  pixelFormat = format;
  return 1;
}

void RecordingTexture::setScallingNone(int on) {
  record("setScallingNone", {double(on)});
  // Handed on to the base as well, unlike the drawing calls, which end at the record.
  QVTexture::setScallingNone(on);
}

void RecordingTexture::drawFull(float offsetX, float offsetY, float scaleX, float scaleY, float angle, float alpha,
                                int flipVertical, bool usePixelShader) {
  record("drawFull", {offsetX, offsetY, scaleX, scaleY, angle, alpha, double(flipVertical), double(usePixelShader)});
}

void RecordingTexture::drawRect(float srcX, float srcY, float w, float h, float dstX, float dstY, int blendMode,
                                float scaleX, float scaleY, float angle, float alpha, bool) {
  // The last bool is left out, so a line holds 11 numbers.
  record("drawRect", {srcX, srcY, w, h, dstX, dstY, double(blendMode), scaleX, scaleY, angle, alpha});
}

void RecordingTexture::drawRectInRect(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY,
                                      float dstW, float dstH, int blendMode, bool, bool flipVertical) {
  record("drawRectInRect", {srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH, double(blendMode), double(flipVertical)});
}

void RecordingTexture::drawRectInRectWithMask(float srcX, float srcY, float w, float h, float dstX, float dstY,
                                              QVTexture* mask1, float mask1X, float mask1Y, QVTexture* mask2,
                                              float mask2X, float mask2Y, float scaleX, float scaleY, float angle) {
  record("drawRectInRectWithMask", {srcX, srcY, w, h, dstX, dstY, mask1 != nullptr ? 1.0 : 0.0, mask1X, mask1Y,
                                    mask2 != nullptr ? 1.0 : 0.0, mask2X, mask2Y, scaleX, scaleY, angle});
}

int RecordingTexture::drawToTexture(int on) {
  record("drawToTexture", {double(on)});
  return 0;
}

bool RecordingTexture::getContentToBuffer(void* buffer, int w, int h) {
  record("getContentToBuffer", {double(w), double(h)});
  // The buffer must hold w x h x 4 bytes. It is cleared even when the size differs from the
  // texture's and the result is false.
  if (w > 0 && h > 0) std::memset(buffer, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  return w == allocWidth && h == allocHeight;
}

int RecordingTexture::applyPixelShader(char const* source, char const*) {
  // Records the length of the source, with -1 for none, to tell it from an empty one at 0.
  record("applyPixelShader", {source != nullptr ? double(std::strlen(source)) : -1.0});
  return 1;
}

void RecordingTexture::setPixelFloatConstant_Mix(float mix) { record("setPixelFloatConstant_Mix", {mix}); }

void RecordingTexture::setPixelFloatConstant_Time(float deltaTime, float totalTime) {
  record("setPixelFloatConstant_Time", {deltaTime, totalTime});
}

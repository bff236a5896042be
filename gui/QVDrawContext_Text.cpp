// Text on the canvas: font choice, one aligned line, wrapped blocks, and measuring.
#include <cmath>
#include <string>

#include "common/QVLogging.h"
#include "gui/QVDrawContext.h"
#include "platform/draw/CairoCanvas.h"

namespace {

// drawText sets a single line: line breaks become spaces.
std::string oneLine(QVString const& text) {
  std::string utf8 = text.toStdString();
  for (char& c : utf8) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return utf8;
}

struct Baseline {
  double x, y;
};

// Where an aligned line starts, given the box (X, Y, W, H), the ascent and the measured size.
Baseline alignedBaseline(int align, double X, double Y, double W, double H, double ascent, double mw, double mh) {
  double centreX = X + (W - mw) * 0.5, rightX = X + W - mw;
  double topY = Y + ascent, middleY = Y + ascent + (H - mh) * 0.5, bottomY = Y + ascent + H - mh;
  switch (align) {
    case alignCenter: return {centreX, middleY};
    case alignTop: return {centreX, topY};
    case alignTopRight: return {rightX, topY};
    case alignRight: return {rightX, middleY};
    case alignBottomRight: return {rightX, bottomY};
    case alignBottom: return {centreX, bottomY};
    case alignBottomLeft: return {X, bottomY};
    case alignLeft: return {X, middleY};
    default: return {X, topY};
  }
}

}  // namespace

std::optional<TextFont> QVDrawContext::getOrCreateFont(QVString const& name, float size, textStyle style,
                                                       int* realStyle) {
  if (realStyle != nullptr) *realStyle = 1;
  std::string requested = name.icmp("arial") == 0 ? std::string("Helvetica") : name.toStdString();
  TextFont font;
  font.family = TextFonts::resolveFamily(requested);
  if (font.family.empty()) {
    QVLOG("error: can not get default font");
    return std::nullopt;
  }
  font.pixelSize = size;
  bool wantBold = style == styleBold || style == styleItalicBold;
  bool wantItalic = style == styleItalic || style == styleItalicBold;
  if (wantBold) {
    font.bold = TextFonts::hasRealBold(font.family);
    font.fakeBold = !font.bold;
    if (font.fakeBold && realStyle != nullptr) *realStyle = 0;
  }
  if (wantItalic) {
    font.italic = TextFonts::hasRealItalic(font.family);
    font.fakeSlant = !font.italic;
  }
  return font;
}

void QVDrawContext::drawText(float x, float y, QVString const& text, QVString const& font, float size,
                             textStyle style, textAlign align, int w, int h) {
  if (!canvas_) return;
  double X = x * scale_, Y = y * scale_;
  float pixelSize = size * scale_;
  int W = static_cast<int>(lrintf(w * scale_)), H = static_cast<int>(lrintf(h * scale_));
  int how = align;
  if (how == alignNone) {
    W = H = 0;
  } else if (W <= 0 || H <= 0) {
    how = alignNone;
  }
  std::optional<TextFont> textFont = getOrCreateFont(font, pixelSize, style);
  if (!textFont) return;
  double ascent = TextFonts::metrics(*textFont).ascent;

  CanvasText line;
  line.font = *textFont;
  line.utf8 = oneLine(text);
  line.color = CanvasColor{fontColor_[0], fontColor_[1], fontColor_[2], fontColor_[3]};
  Baseline start{X, Y + ascent};
  if (how != alignNone && how != alignTopLeft) {
    float mw = 0, mh = 0;
    measureText(QVString::fromUtf8(line.utf8), font, pixelSize, style, mw, mh);
    start = alignedBaseline(how, X, Y, W, H, ascent, mw, mh);
  }
  line.x = start.x;
  line.y = start.y;
  line.clipped = W > 0 && H > 0;
  line.clip = CanvasRect{X, Y, double(W), double(H)};
  canvas_->drawText(line);
}

void QVDrawContext::measureText(QVString const& text, QVString const& font, float size, textStyle style, float& w,
                                float& h) {
  w = h = 0;
  std::optional<TextFont> textFont = getOrCreateFont(font, size, style);
  if (!textFont) return;
  TextFontMetrics metrics = TextFonts::metrics(*textFont);
  TextExtent extent = TextFonts::measure(*textFont, text.toStdString(), 0);
  // A laid-out frame carries the font's line gap below its last line; the measured height
  // leaves it out, or a fifth of the line when the font has no gap.
  double frameHeight = extent.height + metrics.leading;
  double height = metrics.leading > 0 ? frameHeight - metrics.leading
                                      : frameHeight - 0.2 * (metrics.ascent + metrics.descent);
  w = static_cast<float>(extent.width);
  h = static_cast<float>(height);
}

void QVDrawContext::measureTextStatic(QVString const& text, QVString const& font, float size, textStyle style,
                                      float& w, float& h, float) {
  measureText(text, font, size, style, w, h);
}

void QVDrawContext::drawTextInRect(float x, float y, float w, float h, QVString const& text, QVString const& font,
                                   float size, textStyle style) {
  if (!canvas_) return;
  std::optional<TextFont> textFont = getOrCreateFont(font, size * scale_, style);
  if (!textFont) return;
  TextFontMetrics metrics = TextFonts::metrics(*textFont);
  // The block's upper edge lies ascent - scale - y x scale pixels below the canvas top: a
  // larger y moves the text up, as the callers' layouts expect.
  double top = metrics.ascent - scale_ - static_cast<double>(y) * scale_;
  CanvasText block;
  block.font = *textFont;
  block.utf8 = text.toStdString();
  block.x = x * scale_;
  block.y = top;
  block.yIsBaseline = false;
  block.wrapWidth = w * scale_;
  block.lineSpacing = metrics.leading;
  block.color = CanvasColor{fontColor_[0], fontColor_[1], fontColor_[2], fontColor_[3]};
  block.clipped = true;
  block.clip = CanvasRect{x * scale_, top, w * scale_, h * scale_};
  canvas_->drawText(block);
}

QVString QVDrawContext::elideText(QVString const& text, QVString const& font, float size, textStyle style,
                                  float width) {
  auto fits = [&](QVString const& candidate) {
    float w = 0, h = 0;
    measureText(candidate, font, size, style, w, h);
    return w <= width;
  };
  if (fits(text)) return text;
  static QVString const kEllipsis = QVString::fromUtf8("\u2026");
  std::u16string const& units = text.utf16();
  auto beginning = [&](size_t count) {
    // A pair of surrogates stands for one character: never keep half of it.
    if (count > 0 && count < units.size() && units[count] >= 0xDC00 && units[count] <= 0xDFFF) --count;
    std::u16string kept = units.substr(0, count);
    while (!kept.empty() && kept.back() == u' ') kept.pop_back();
    return QVString::fromUtf16(std::move(kept)) + kEllipsis;
  };
  // The widest beginning that fits, found by halving: widths grow with the characters kept.
  size_t low = 0, high = units.size();
  while (low < high) {
    size_t const mid = (low + high + 1) / 2;
    if (fits(beginning(mid)))
      low = mid;
    else
      high = mid - 1;
  }
  QVString const best = beginning(low);
  return fits(best) ? best : QVString();
}

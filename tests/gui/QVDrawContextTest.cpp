/*
 * Draws shapes and text on small off-screen canvases and checks the pixels read back, along with
 * font choice, text measuring and shortening. Drawing calls take canvas units, which the scale
 * given to the constructor turns into pixels, while the helpers that read back work in pixels, so
 * expected positions are multiplied by the scale. Those helpers ask for R, G, B, A order whatever
 * the buffer's own order is. Text expectations rest on the metrics of the DejaVu and Liberation
 * fonts, so other faces would shift the numbers.
 */
#include "gui/QVDrawContext.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Rgba = std::array<int, 4>;

Rgba pixel(QVDrawContext& dc, int x, int y) {
  // Rows follow each other without padding, four bytes a pixel: (5, 20) on a canvas 24 wide starts
  // at byte (20 * 24 + 5) * 4 = 1940. The caller must keep x and y inside the canvas.
  unsigned char const* p = dc.getDataAlwaysInRGBA(true) + (static_cast<size_t>(y) * dc.getWidth() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

int alphaAt(QVDrawContext& dc, int x, int y) { return pixel(dc, x, y)[3]; }

struct InkBox {
  // The extreme starting values let the first inked pixel set all four sides, and right stays -1
  // when there is none.
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;  // inclusive
  long long sum = 0;                                           // total alpha
  bool empty() const { return right < 0; }
};

// The threshold keeps faint smoothed edges from widening the box, while sum counts the alpha of
// every pixel, faint ones included.
InkBox inkBox(QVDrawContext& dc, int threshold = 100) {
  InkBox box;
  unsigned char const* p = dc.getDataAlwaysInRGBA(true);
  for (int y = 0; y < dc.getHeight(); ++y) {
    for (int x = 0; x < dc.getWidth(); ++x) {
      int a = p[(static_cast<size_t>(y) * dc.getWidth() + x) * 4 + 3];
      box.sum += a;
      if (a < threshold) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

std::vector<unsigned char> snapshot(QVDrawContext& dc) {
  unsigned char const* p = dc.getDataAlwaysInRGBA(true);
  // The bytes are copied, so they stay valid after the context is drawn on again or destroyed.
  return std::vector<unsigned char>(p, p + dc.getByteCount());
}

// Pinned faces: a family with bold and italic faces, and one with a single regular face.
constexpr char const* kSans = "DejaVu Sans";
constexpr char const* kRegularOnly = "DejaVu Math TeX Gyre";

}  // namespace

TEST(QVDrawContextTest, PixelSizeFollowsTheScaleAndStartsTransparent) {
  struct Case {
    int w, h;
    float scale;
    int width, height;
  };
  // The last case gives 10.5 by 4.5 pixels, and the fractions are dropped: 10 by 4.
  for (Case c : {Case{10, 10, 2, 20, 20}, Case{10, 10, 1, 10, 10}, Case{7, 3, 1.5f, 10, 4}}) {
    QVDrawContext dc(c.w, c.h, c.scale);
    EXPECT_EQ(dc.getWidth(), c.width);
    EXPECT_EQ(dc.getHeight(), c.height);
    EXPECT_EQ(dc.getByteCount(), c.width * c.height * 4);
    std::vector<unsigned char> bytes = snapshot(dc);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), c.width * c.height * 4);
  }
}

TEST(QVDrawContextTest, EmptyCanvasDrawsNothingAndDoesNotCrash) {
  QVDrawContext dc(0, 5, 1);
  EXPECT_EQ(dc.getByteCount(), 0);
  EXPECT_EQ(dc.getDataAlwaysInRGBA(false), nullptr);
  // Nothing is asserted about these two calls; getting past them with a null buffer is the check.
  dc.drawFilledCircle(1, 1, 1);
  dc.drawText(0, 0, "x", kSans, 10, styleNone, alignCenter, 5, 5);
}

TEST(QVDrawContextTest, OnePixelLinesAndOutlinesAreCrisp) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    QVDrawContext dc(12, 12, scale);
    // The pen width is in canvas units, so 1 / scale is one pixel: 0.5 at scale 2.
    dc.setPenWidth(1 / scale);
    dc.setPenColor(1, 0, 0, 1);
    dc.beginPath();
    dc.drawLine(1, 10, 9, 10);
    dc.stroke();
    int row = static_cast<int>(10 * scale);
    EXPECT_EQ(pixel(dc, static_cast<int>(5 * scale), row), (Rgba{255, 0, 0, 255}));
    // At scale 2 the line fills row 20, and rows 19 and 21 must stay empty. A line straddling two
    // rows would show as half-strength ink in both.
    EXPECT_EQ(alphaAt(dc, static_cast<int>(5 * scale), row - 1), 0);
    EXPECT_EQ(alphaAt(dc, static_cast<int>(5 * scale), row + 1), 0);

    dc.clear();
    dc.beginPath();
    dc.drawRectWithSize(1, 1, 5, 4);  // outline covers pixels s .. 6s - 1 by s .. 5s - 1
    dc.stroke();
    // Both ends are inclusive: at scale 2 the outline runs from column 2 to 11 and from row 2 to
    // 9.
    int left = static_cast<int>(scale), right = static_cast<int>(6 * scale) - 1;
    int top = static_cast<int>(scale), bottom = static_cast<int>(5 * scale) - 1;
    for (auto [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}, {left + 2, top}}) {
      EXPECT_EQ(alphaAt(dc, x, y), 255) << x << "," << y;
    }
    EXPECT_EQ(alphaAt(dc, left + 2, top + 2), 0);
    EXPECT_EQ(alphaAt(dc, right + 1, top + 1), 0);
    EXPECT_EQ(alphaAt(dc, left - 1, top + 1), 0);
  }
}

TEST(QVDrawContextTest, FilledRectangleByCornersAndBySize) {
  // drawFilledRect spans (x2 - x1) x (y2 - y1) from a half-pixel offset: its edge pixels are
  // half covered, its corners a quarter. drawFilledRectWithSize is one pixel smaller.
  QVDrawContext dc(10, 10, 1);
  dc.setFillColor(0, 0, 1, 1);
  dc.beginPath();
  dc.drawFilledRect(2, 2, 6, 5);
  dc.fill();
  EXPECT_EQ(alphaAt(dc, 4, 3), 255);
  // The shape covers 2.5 to 6.5 across and 2.5 to 5.5 down. Half of 255 is about 128 and a quarter
  // about 64; the tolerance of 2 allows for rounding.
  EXPECT_NEAR(alphaAt(dc, 2, 3), 128, 2);
  EXPECT_NEAR(alphaAt(dc, 2, 2), 64, 2);
  EXPECT_NEAR(alphaAt(dc, 6, 5), 64, 2);
  EXPECT_EQ(alphaAt(dc, 7, 3), 0);

  dc.clear();
  dc.beginPath();
  dc.drawFilledRectWithSize(2, 2, 4, 3);
  dc.fill();
  // One pixel smaller means 3 by 2, from 2.5 to 5.5 across and 2.5 to 4.5 down. The
  // quarter-covered corner is now (5, 4), and (6, 5), a corner before, is empty.
  EXPECT_NEAR(alphaAt(dc, 5, 4), 64, 2);
  EXPECT_EQ(alphaAt(dc, 6, 5), 0);
}

TEST(QVDrawContextTest, RoundRectangleCircleAndPieCoverTheirShapes) {
  QVDrawContext dc(20, 20, 2);
  dc.setFillColor(1, 1, 1, 1);
  // This call and drawFilledCircle paint at once, without the beginPath and fill that the pie and
  // the plain rectangles are given.
  dc.drawFilledRoundRectWithSize(0, 0, 20, 20, 6, 0);
  EXPECT_EQ(alphaAt(dc, 20, 20), 255);
  EXPECT_EQ(alphaAt(dc, 20, 0), 255);  // straight top edge
  EXPECT_EQ(alphaAt(dc, 0, 20), 255);
  EXPECT_EQ(alphaAt(dc, 1, 1), 0);  // rounded corners
  EXPECT_EQ(alphaAt(dc, 38, 38), 0);
  EXPECT_EQ(alphaAt(dc, 5, 5), 255);  // inside the corner arc of radius 12

  dc.clear();
  dc.drawFilledCircle(10, 10, 5);  // pixels: centre 20, 20, radius 10
  EXPECT_EQ(alphaAt(dc, 20, 20), 255);
  EXPECT_EQ(alphaAt(dc, 20, 11), 255);
  EXPECT_EQ(alphaAt(dc, 28, 20), 255);
  // The pixel's centre is 8.5 away in both directions, about 12 in a straight line, so it lies
  // outside the radius of 10 although its row and column both cross the circle.
  EXPECT_EQ(alphaAt(dc, 11, 11), 0);
  EXPECT_EQ(alphaAt(dc, 20, 31), 0);

  // From 3 o'clock, a positive sweep turns clockwise on screen: towards 6 o'clock.
  dc.clear();
  dc.beginPath();
  dc.drawFilledPieWithSize(0, 0, 20, 20, 0, 90);
  dc.fill();
  // The four probes lie about 11 to 12 pixels from the centre at (20, 20), well inside the full
  // radius of 20, so an empty one is due to the sweep and not to the outline.
  EXPECT_EQ(alphaAt(dc, 28, 28), 255);  // lower right
  EXPECT_EQ(alphaAt(dc, 28, 12), 0);    // upper right
  EXPECT_EQ(alphaAt(dc, 12, 28), 0);    // lower left
  EXPECT_EQ(alphaAt(dc, 12, 12), 0);
}

TEST(QVDrawContextTest, ClearToBlackKeepsColoursAndPath) {
  QVDrawContext dc(8, 8, 1);
  dc.setFillColor(0, 1, 0, 1);
  dc.beginPath();
  dc.drawFilledRect(2, 2, 5, 5);
  // The path is built before the clear and filled after it, so green at (3, 3) shows that both the
  // path and the fill colour outlived it.
  dc.clearToBlack();
  dc.fill();
  EXPECT_EQ(pixel(dc, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(dc, 3, 3), (Rgba{0, 255, 0, 255}));
}

TEST(QVDrawContextTest, BufferByteOrders) {
  QVDrawContext dc(2, 2, 1);
  dc.setFillColor(1, 0, 0, 1);
  // A radius of 4 around the middle covers all four pixels fully, so every corner is solid red.
  dc.drawFilledCircle(1, 1, 4);
  unsigned char const* asIs = dc.getDataAlwaysInRGBA(false);  // the texture order: B, G, R, A
  EXPECT_EQ((Rgba{asIs[0], asIs[1], asIs[2], asIs[3]}), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixel(dc, 0, 0), (Rgba{255, 0, 0, 255}));
  unsigned char out[2 * 1 * 4] = {};
  // The region starts at (1, 1) and is two wide, so its second pixel would be column 2 of a canvas
  // with columns 0 and 1. The output starts as zeros, so the check holds whether that pixel is
  // skipped or written as transparent.
  dc.copySubImageToBufferInRGBA(1, 1, 2, 1, out);  // second pixel lies outside the canvas
  EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ((Rgba{out[4], out[5], out[6], out[7]}), (Rgba{0, 0, 0, 0}));

  unsigned char const blueRgba[4] = {0, 0, 255, 255};
  // The numbers before the flag are the target, here (1, 0). With false the bytes are taken as R,
  // G, B, A, so they read back unchanged.
  dc.copySubImageFromBufferInRGBA(blueRgba, 0, 0, 1, 1, 1, 1, 1, 0, false);
  EXPECT_EQ(pixel(dc, 1, 0), (Rgba{0, 0, 255, 255}));
  unsigned char const greenBgra[4] = {0, 255, 0, 255};
  dc.copySubImageFromBufferInRGBA(greenBgra, 0, 0, 1, 1, 1, 1, 0, 1, true);
  EXPECT_EQ(pixel(dc, 0, 1), (Rgba{0, 255, 0, 255}));
  unsigned char const blueBgra[4] = {255, 0, 0, 255};
  // One pixel placed at (-1, -1) misses the canvas entirely, so (0, 0) keeps the red of the
  // circle.
  dc.copySubImageFromBufferInRGBA(blueBgra, 0, 0, 1, 1, 1, 1, -1, -1, true);  // lands outside but for...
  EXPECT_EQ(pixel(dc, 0, 0), (Rgba{255, 0, 0, 255}));                     // ...nothing
}

TEST(QVDrawContextTest, FontChoice) {
  struct Case {
    char const* name;
    textStyle style;
    char const* family;
    int realStyle;
    bool fakeBold, fakeSlant;
  };
  // The number is 0 just where bold was asked for and has to be imitated; an imitated slant alone
  // leaves it at 1. The last three rows show names that end up at Liberation Sans, an unknown one
  // among them.
  Case const cases[] = {
      {kSans, styleBold, kSans, 1, false, false},
      {kSans, styleItalicBold, kSans, 1, false, false},
      {kRegularOnly, styleBold, kRegularOnly, 0, true, false},
      {kRegularOnly, styleItalic, kRegularOnly, 1, false, true},
      {kRegularOnly, styleItalicBold, kRegularOnly, 0, true, true},
      {kRegularOnly, styleUnderline, kRegularOnly, 1, false, false},
      {"ARIAL", styleNone, "Liberation Sans", 1, false, false},
      {"Helvetica", styleNone, "Liberation Sans", 1, false, false},
      {"No Such Family 1234", styleNone, "Liberation Sans", 1, false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -5, so a call that leaves the value unset fails the comparison.
    int realStyle = -5;
    std::optional<TextFont> font = QVDrawContext::getOrCreateFont(c.name, 12, c.style, &realStyle);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->family, c.family);
    EXPECT_EQ(realStyle, c.realStyle);
    EXPECT_EQ(font->fakeBold, c.fakeBold);
    EXPECT_EQ(font->fakeSlant, c.fakeSlant);
  }
}

TEST(QVDrawContextTest, MeasuringGrowsWithTextAndSize) {
  float w1 = 0, h1 = 0, w2 = 0, h2 = 0, w3 = 0, h3 = 0;
  QVDrawContext::measureText("iiii", kSans, 20, styleNone, w1, h1);
  QVDrawContext::measureText("WWWW", kSans, 20, styleNone, w2, h2);
  QVDrawContext::measureText("WWWW", kSans, 40, styleNone, w3, h3);
  EXPECT_GT(w1, 0);
  EXPECT_GT(w2, 2 * w1);
  // The height comes from the font and not from the letters, so narrow and wide text agree.
  EXPECT_FLOAT_EQ(h1, h2);
  EXPECT_NEAR(w3, 2 * w2, 0.5);
  EXPECT_NEAR(h3, 2 * h2, 0.5);
  // The height leaves out the font's line gap; a font without one loses a fifth of ascent
  // plus descent instead (DejaVu Sans: 0.928 + 0.236 em, no gap; Liberation Sans: 0.905 +
  // 0.212 em and a gap of 0.033 em).
  EXPECT_NEAR(h2, 0.8 * 1.164 * 20, 0.5);
  float wl = 0, hl = 0;
  QVDrawContext::measureText("WWWW", "Liberation Sans", 20, styleNone, wl, hl);
  // That is 22.34. With the line gap counted it would be 23.0, which is outside the tolerance.
  EXPECT_NEAR(hl, 1.117 * 20, 0.5);
  float ws = 0, hs = 0;
  // The size comes back in canvas units, so a scale of 2 must give exactly the figures measured
  // without one.
  QVDrawContext::measureTextStatic("WWWW", kSans, 20, styleNone, ws, hs, 2);
  EXPECT_EQ(ws, w2);
  EXPECT_EQ(hs, h2);
}

TEST(QVDrawContextTest, ElidedTextFitsItsWidthAndEndsInAnEllipsis) {
  auto width = [](QVString const& text) {
    float w = 0, h = 0;
    QVDrawContext::measureText(text, kSans, 14, styleNone, w, h);
    return w;
  };
  QVString const title = "Glass Hearts Tonight (Extended Mix)";
  float const whole = width(title);
  // The limit is inclusive: a width equal to the text's own leaves it unshortened.
  EXPECT_EQ(QVDrawContext::elideText(title, kSans, 14, styleNone, whole).toStdString(), title.toStdString())
      << "a text that fits stays whole";
  EXPECT_EQ(QVDrawContext::elideText("", kSans, 14, styleNone, 10).toStdString(), "");
  EXPECT_EQ(QVDrawContext::elideText(title, kSans, 14, styleNone, 1).toStdString(), "") << "not even the ellipsis";
  for (float share : {0.2f, 0.5f, 0.9f}) {
    SCOPED_TRACE(share);
    std::string const cut = QVDrawContext::elideText(title, kSans, 14, styleNone, whole * share).toStdString();
    ASSERT_TRUE(cut.ends_with("\u2026")) << cut;
    // The ellipsis takes three bytes in UTF-8, and the title is plain ASCII, so byte counts are
    // character counts here.
    std::string const kept = cut.substr(0, cut.size() - 3);
    EXPECT_TRUE(title.toStdString().starts_with(kept)) << cut;
    EXPECT_FALSE(kept.ends_with(" ")) << "no space before the ellipsis";
    EXPECT_LE(width(QVString::fromUtf8(cut)), whole * share);
    // One more character would not have fitted.
    std::string const longer = title.toStdString().substr(0, kept.size() + 1) + "\u2026";
    // The character just before the ellipsis is at size - 4. If it is a space the check is left
    // out, because spaces before the ellipsis are dropped and the shorter result says nothing
    // about the width.
    if (!kept.empty() && longer[longer.size() - 4] != ' ') {
      EXPECT_GT(width(QVString::fromUtf8(longer)), whole * share) << longer;
    }
  }
  // A character outside the basic plane (two UTF-16 units) is kept whole or left out.
  QVString const emoji = QVString::fromUtf8("ab\U0001F3B5\U0001F3B5\U0001F3B5cd");
  // Small width steps move the cut through the run of symbols, so that it would also fall between
  // the two units of a pair.
  for (float w = 4; w < width(emoji); w += 2) {
    std::u16string const units = QVDrawContext::elideText(emoji, kSans, 14, styleNone, w).utf16();
    for (size_t i = 0; i < units.size(); ++i) {
      // A high unit must be followed by a low one, and a low one preceded by a high one. The
      // symbol used here is the pair D83C DFB5.
      bool const high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
      bool const low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
      bool const pairedHigh = high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      bool const pairedLow = low && i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
      EXPECT_TRUE((!high || pairedHigh) && (!low || pairedLow)) << "half a character at " << w;
    }
  }
}

TEST(QVDrawContextTest, AlignmentsPlaceTheInkInTheBox) {
  // "HH" has no descender: its ink runs from the baseline up to the cap height, so the
  // box's left, centre and right and its top, middle and bottom show in the ink box.
  float const scale = 2;
  // In pixels the box starts at (20, 20) and is 160 by 60.
  int const X = 10, Y = 10, W = 80, H = 30;
  float mw = 0, mh = 0;
  // Measuring at the scaled size gives pixels, which compare directly with the ink box.
  QVDrawContext::measureText("HH", kSans, 12 * scale, styleNone, mw, mh);
  struct Case {
    textAlign align;
    int column;  // 0 left, 1 centre, 2 right
    int row;     // 0 top, 1 middle, 2 bottom
  };
  Case const cases[] = {{alignTopLeft, 0, 0},    {alignTop, 1, 0},    {alignTopRight, 2, 0},
                        {alignLeft, 0, 1},       {alignCenter, 1, 1}, {alignRight, 2, 1},
                        {alignBottomLeft, 0, 2}, {alignBottom, 1, 2}, {alignBottomRight, 2, 2}};
  // Set by the first case and used by all later ones, so a top-aligned case has to stay first in
  // the table.
  int baselineAtTop = -1;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.align);
    QVDrawContext dc(100, 60, scale);
    dc.setFontColor(1, 1, 1, 1);
    dc.drawText(X, Y, "HH", kSans, 12, styleNone, c.align, W, H);
    InkBox ink = inkBox(dc);
    ASSERT_FALSE(ink.empty());
    double boxLeft = X * scale, boxWidth = W * scale;
    // The column takes none, half or all of the spare width. A text 40 pixels wide, for example,
    // would start at 20, 80 or 140.
    double expectedLeft = boxLeft + (boxWidth - mw) * 0.5 * c.column;
    EXPECT_NEAR(ink.left, expectedLeft, 4);  // the side bearing of "H"
    EXPECT_NEAR(ink.right, expectedLeft + mw, 4);
    if (baselineAtTop < 0) {
      baselineAtTop = ink.bottom;  // the last inked row sits on the baseline, at Y + ascent
      double ascent = TextFonts::metrics(*QVDrawContext::getOrCreateFont(kSans, 12 * scale, styleNone)).ascent;
      // The ink's bottom row is inclusive, so one is added to get the edge on which the letters
      // stand.
      EXPECT_NEAR(baselineAtTop + 1, Y * scale + ascent, 1.5);
    }
    // The row shares out the spare height in the same way. With a text height of about 22.3 the
    // spare is 37.7, so the baseline drops by about 18.8 in the middle and 37.7 at the bottom.
    EXPECT_NEAR(ink.bottom - baselineAtTop, (H * scale - mh) * 0.5 * c.row, 1.5);
    EXPECT_GT(ink.top, Y * scale);
  }
}

TEST(QVDrawContextTest, UnboxedTextStartsAtTheAscentUnclipped) {
  QVDrawContext centred(60, 30, 1), plain(60, 30, 1);
  // A zero width and alignNone each switch the box off, so the two canvases must match byte for
  // byte although one asks for centring.
  centred.drawText(5, 5, "Wide text here", kSans, 14, styleNone, alignCenter, 0, 10);
  plain.drawText(5, 5, "Wide text here", kSans, 14, styleNone, alignNone, 10, 10);
  EXPECT_EQ(snapshot(centred), snapshot(plain));
  InkBox ink = inkBox(plain);
  EXPECT_GT(ink.right, 5 + 10);  // not cut at the (ignored) box
  EXPECT_NEAR(ink.left, 5, 3);
}

TEST(QVDrawContextTest, BoxedTextIsClippedToTheBox) {
  QVDrawContext dc(100, 40, 1);
  dc.drawText(20, 10, "WWWWWWWWWWWWWWWW", kSans, 14, styleNone, alignTopRight, 50, 12);
  // A threshold of 1 counts even the faintest ink, so nothing may leak past the clip. The last
  // column inside is 20 + 50 - 1 = 69 and the last row 10 + 12 - 1 = 21.
  InkBox ink = inkBox(dc, 1);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.right, 69);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 21);
  EXPECT_EQ(ink.right, 69);  // right-aligned text fills up to the box's right edge
}

TEST(QVDrawContextTest, FakeBoldIsHeavierThanRegularAndFakeSlantLeans) {
  auto draw = [](textStyle style) {
    QVDrawContext dc(120, 40, 1);
    dc.drawText(10, 5, "Hello", kRegularOnly, 24, style, alignNone, 0, 0);
    return inkBox(dc);
  };
  InkBox regular = draw(styleNone), bold = draw(styleBold), slanted = draw(styleItalic);
  // Total alpha measures the weight of the strokes, which the ink box alone would not show; bold
  // must add more than a tenth.
  EXPECT_GT(bold.sum, regular.sum * 11 / 10);
  EXPECT_GT(slanted.right, regular.right);  // the tops lean to the right
  // The slant leaves the bottom row where it was, so slanted text stays on the same baseline.
  EXPECT_EQ(slanted.bottom, regular.bottom);
}

TEST(QVDrawContextTest, TextInRectWrapsAndMovesUpWithY) {
  auto draw = [](float y) {
    QVDrawContext dc(60, 80, 1);
    dc.drawTextInRect(2, y, 50, 70, "one two three four five six", kSans, 12, styleNone);
    return inkBox(dc);
  };
  InkBox atZero = draw(0), atThree = draw(3);
  ASSERT_FALSE(atZero.empty());
  // The box starts at 2 and is 50 wide, so wrapped lines must end by 52.
  EXPECT_LE(atZero.right, 52);
  EXPECT_GT(atZero.bottom - atZero.top, 30);  // several lines
  // A larger y raises the text: 3 units at scale 1 move the top row up by 3 pixels.
  EXPECT_EQ(atThree.top, atZero.top - 3);
}

TEST(QVDrawContextTest, TwoThreadsMeasureAtOnce) {
  std::vector<std::string> const texts = {"a", "Hello world", "WWWW iiii", "Velmorant 123"};
  // The reference sizes are measured on one thread before the workers start, so any later
  // difference comes from running at once or from the scale.
  std::vector<std::pair<float, float>> expected;
  for (std::string const& t : texts) {
    float w = 0, h = 0;
    QVDrawContext::measureTextStatic(t.c_str(), kSans, 13, styleNone, w, h, 1);
    expected.emplace_back(w, h);
  }
  // The main thread measures hint texts while the render thread measures and draws.
  auto worker = [&](float scale, bool draws, int& mismatches) {
    for (int round = 0; round < 50; ++round) {
      for (size_t i = 0; i < texts.size(); ++i) {
        float w = 0, h = 0;
        QVDrawContext::measureTextStatic(texts[i].c_str(), kSans, 13, styleNone, w, h, scale);
        // The comparison is exact. Worker b measures at scale 2 against figures taken at scale 1,
        // which relies on sizes not depending on the scale.
        if (w != expected[i].first || h != expected[i].second) ++mismatches;
      }
      if (!draws) continue;
      // Each round has a canvas of its own, so the threads share only what lies beneath the
      // contexts, such as font lookup and measuring.
      QVDrawContext dc(40, 20, scale);
      dc.drawText(0, 0, "x", kSans, 10, styleBold, alignCenter, 40, 20);
    }
  };
  int mismatchesA = 0, mismatchesB = 0;
  // std::thread copies its arguments, so std::ref is needed for the counts to get back. Each
  // worker has its own counter, read only after the joins, so no lock is needed.
  std::thread a(worker, 1.0f, false, std::ref(mismatchesA)), b(worker, 2.0f, true, std::ref(mismatchesB));
  a.join();
  b.join();
  EXPECT_EQ(mismatchesA, 0);
  EXPECT_EQ(mismatchesB, 0);
}

/*
 * Checks the pixel copy, the alpha blend and the byte exchange on small buffers in memory. The
 * copy is compared with a slow reference that tests each pixel against both buffers, so a clipping
 * mistake shows up as a differing byte. The blend is checked on single pixels with known results,
 * then once with clipping against a buffer computed in the test. Buffers hold four bytes per
 * pixel, rows without padding, with alpha in byte 3.
 */
#include "gui/QVPixelBlit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pixels = std::vector<unsigned char>;

// Pixel i holds bytes (i, i + 1, i + 2, 200 - i) so that every pixel and channel differs.
Pixels numbered(int width, int height) {
  Pixels p(static_cast<size_t>(width) * height * 4);
  for (int i = 0; i < width * height; ++i) {
    p[i * 4] = static_cast<unsigned char>(i);
    p[i * 4 + 1] = static_cast<unsigned char>(i + 1);
    p[i * 4 + 2] = static_cast<unsigned char>(i + 2);
    p[i * 4 + 3] = static_cast<unsigned char>(200 - i);
  }
  return p;
}

// The copy pixel by pixel, each pixel copied only when it is inside both buffers.
Pixels referenceBlit(Pixels const& src, int srcX, int srcY, int srcW, int srcH, Pixels dst, int dstX, int dstY,
                     int dstW, int dstH, int w, int h, bool swap) {
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      int sx = srcX + i, sy = srcY + j, dx = dstX + i, dy = dstY + j;
      if (sx < 0 || sy < 0 || sx >= srcW || sy >= srcH || dx < 0 || dy < 0 || dx >= dstW || dy >= dstH) continue;
      unsigned char const* s = &src[(sy * srcW + sx) * 4];
      unsigned char* d = &dst[(dy * dstW + dx) * 4];
      d[0] = s[swap ? 2 : 0];
      d[1] = s[1];
      d[2] = s[swap ? 0 : 2];
      d[3] = s[3];
    }
  }
  // dst came in by value, so the caller's buffer is still untouched and can go to rgbaBlit next.
  return dst;
}

}  // namespace

TEST(rgbaBlitTest, CopiesOnlyWhatLiesInsideBothBuffers) {
  struct Case {
    char const* what;
    int srcX, srcY, dstX, dstY, w, h;
  };
  Case const cases[] = {
      {"inside", 1, 1, 2, 2, 3, 2},
      {"three rows above the destination", 0, 0, 1, -3, 4, 5},
      {"left of the destination", 0, 0, -2, 1, 4, 3},
      {"past the destination's right and bottom", 0, 0, 5, 4, 6, 6},
      {"source starts before its buffer", -2, -1, 1, 1, 5, 4},
      {"source runs past its buffer", 4, 3, 0, 0, 6, 6},
      {"entirely outside", 0, 0, 9, 9, 3, 3},
      {"larger than both", -3, -3, -3, -3, 20, 20},
  };
  // Width differs from height in both buffers, so a mixed-up row stride changes the result. In the
  // case "source runs past its buffer", starting at column 4, row 3 of a 6 by 5 source leaves 2 by
  // 2 pixels to copy.
  int const srcW = 6, srcH = 5, dstW = 7, dstH = 6;
  Pixels const src = numbered(srcW, srcH);
  for (Case const& c : cases) {
    for (bool swap : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (swap ? ", swapped" : ""));
      Pixels dst(dstW * dstH * 4, 7);
      Pixels expected = referenceBlit(src, c.srcX, c.srcY, srcW, srcH, dst, c.dstX, c.dstY, dstW, dstH, c.w, c.h, swap);
      rgbaBlit(src.data(), c.srcX, c.srcY, srcW, srcH, dst.data(), c.dstX, c.dstY, dstW, dstH, c.w, c.h, swap);
      EXPECT_EQ(dst, expected);
    }
  }
}

TEST(rgbaBlitTest, NegativeDestinationRowSkipsThatManySourceRows) {
  Pixels const src = numbered(2, 5);
  Pixels dst(2 * 4 * 4, 0);
  rgbaBlit(src.data(), 0, 0, 2, 5, dst.data(), 0, -3, 2, 4, 2, 5, false);
  // Byte 0 of a numbered pixel is its index: with rows of two pixels, row 3 starts at pixel 6 and
  // row 4 at pixel 8.
  EXPECT_EQ(dst[0], 6);  // source row 3 lands on row 0
  EXPECT_EQ(dst[2 * 4], 8);
  EXPECT_EQ(dst[2 * 2 * 4], 0);  // only two rows were left to copy
}

TEST(rgbaBlitWithAlphaTest, BlendsBySourceAlphaAndKeepsTheLargerAlpha) {
  struct Case {
    unsigned char src[4];
    unsigned char dst[4];
    bool swap;
    unsigned char expected[4];
  };
  // In the last case the alpha is 51 / 255 = 0.2, so 200, 100, 50 over black give 40, 20, 10, and
  // the destination's 120 stays as the larger alpha.
  Case const cases[] = {
      {{200, 100, 50, 0}, {10, 20, 30, 90}, false, {10, 20, 30, 90}},      // invisible source changes nothing
      {{200, 100, 50, 255}, {10, 20, 30, 90}, false, {200, 100, 50, 255}},  // opaque source replaces
      {{200, 100, 50, 255}, {10, 20, 30, 90}, true, {50, 100, 200, 255}},   // with red and blue exchanged
      {{200, 100, 50, 51}, {0, 0, 0, 120}, false, {40, 20, 10, 120}},       // a fifth of the colour
  };
  for (Case const& c : cases) {
    unsigned char dst[4] = {c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
    rgbaBlitWithAlpha(c.src, 0, 0, 1, 1, dst, 0, 0, 1, 1, 1, 1, c.swap);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i], c.expected[i]) << "byte " << i;
  }
}

TEST(rgbaBlitWithAlphaTest, ClipsLikeTheCopy) {
  Pixels const src = numbered(4, 4);
  Pixels dst(3 * 3 * 4, 0);
  rgbaBlitWithAlpha(src.data(), -1, 0, 4, 4, dst.data(), 1, -2, 3, 3, 9, 9, false);
  // Only destination column 2, rows 0 and 1, has a source pixel: column 0, rows 2 and 3.
  Pixels expected(3 * 3 * 4, 0);
  for (int dy = 0; dy < 3; ++dy) {
    int sx = 0, sy = dy + 2;
    if (sy >= 4) continue;
    unsigned char const* s = &src[(sy * 4 + sx) * 4];
    float a = s[3] / 255.0f;
    unsigned char* e = &expected[(dy * 3 + 2) * 4];
    // Over a zeroed destination the blend is just source times alpha, cut and not rounded: pixel 8
    // has alpha 192, so its byte 9 gives 6.78 and is stored as 6.
    for (int k = 0; k < 3; ++k) e[k] = static_cast<unsigned char>(s[k] * a);
    e[3] = s[3];
  }
  EXPECT_EQ(dst, expected);
}

TEST(convertColorBufferFromARGBtoRGBATest, ExchangesBytesZeroAndTwoInPlaceOrNot) {
  Pixels src = {1, 2, 3, 4, 5, 6, 7, 8};
  Pixels dst(8, 0);
  convertColorBufferFromARGBtoRGBA(src.data(), dst.data(), 8);
  EXPECT_EQ(dst, (Pixels{3, 2, 1, 4, 7, 6, 5, 8}));
  // Source and destination are the same buffer here, so both bytes of a pair must be read before
  // either is written.
  convertColorBufferFromARGBtoRGBA(src.data(), src.data(), 8);
  EXPECT_EQ(src, dst);
}

/*
 * Fills three lookup tables once, in the constructor, and afterwards only reads them. convert
 * walks each row in 4-byte groups, where both pixels of a pair share one Cb and one Cr.
 */
#include "opengl_directx/capture/QVYuvTables.h"

#include <algorithm>

namespace {

// >> on a negative value shifts towards minus infinity on every compiler we build with (C++20).
uint8_t clampShift(int value) { return static_cast<uint8_t>(std::clamp(value >> 8, 0, 255)); }

}  // namespace

QVYuvTables::QVYuvTables()
    : red_(new uint8_t[256 * 256]), green_(new uint8_t[256 * 256 * 256]), blue_(new uint8_t[256 * 256]) {
  for (int y = 0; y < 256; ++y) {
    for (int c = 0; c < 256; ++c) {
      red_[y * 256 + c] = clampShift(256 * y + 359 * c - 46208);
      // With y = 100, c = 128 gives 25600 >> 8 = 100, while c = 255 gives 83258 >> 8 = 325, which
      // the clamp cuts to 255.
      blue_[y * 256 + c] = clampShift(256 * y + 454 * c - 58112);
      for (int cr = 0; cr < 256; ++cr) green_[(y * 256 + c) * 256 + cr] = clampShift(256 * y - 88 * c - 183 * cr + 34688);
    }
  }
}

void QVYuvTables::convert(uint8_t const* source, int width, int height, int rowBytes, uint8_t* destination,
                          bool blueFirst) const {
  // With width 5, four pixels are written and the last 3 bytes of each 15-byte output row keep
  // their old content.
  int const pairs = width / 2;
  for (int row = 0; row < height; ++row) {
    uint8_t const* in = source + static_cast<size_t>(row) * rowBytes;
    uint8_t* out = destination + static_cast<size_t>(row) * width * 3;
    for (int pair = 0; pair < pairs; ++pair, in += 4) {
      int const cb = in[0];
      int const cr = in[2];
      for (int half = 0; half < 2; ++half, out += 3) {
        int const y = in[1 + 2 * half];
        uint8_t const r = red(y, cr);
        uint8_t const g = green(y, cb, cr);
        uint8_t const b = blue(y, cb);
        out[0] = blueFirst ? b : r;
        out[1] = g;
        out[2] = blueFirst ? r : b;
      }
    }
  }
}

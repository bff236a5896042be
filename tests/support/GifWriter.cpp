/*
 * Builds a GIF89a file in memory as a byte string: screen header, global palette, then a control
 * block, descriptor and picture data for each frame, and a trailer. Sizes and palette indexes go
 * out unchecked, so the caller must keep them consistent.
 */
#include "tests/support/GifWriter.h"

namespace {

// Low byte first, as GIF stores numbers: 300 becomes 0x2C 0x01. Bits above the sixteenth are
// dropped.
void put16(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Code size 8 (minimum code size 7): clear 128, end 129; a clear every 100 codes keeps the
// decoder's table far from growing to 9-bit codes.
std::string pictureData(std::vector<uint8_t> const& indexes) {
  std::string codes;
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (i % 100 == 0) codes.push_back(static_cast<char>(128));
    // An index must stay below 128, or a decoder would take it for a clear, end or table code.
    codes.push_back(static_cast<char>(indexes[i]));
  }
  codes.push_back(static_cast<char>(129));
  std::string out(1, static_cast<char>(7));
  // A sub-block's length is one byte, hence 255 at most: 300 indexes make 304 codes, split into
  // 255 and 49.
  for (size_t pos = 0; pos < codes.size(); pos += 255) {
    std::string block = codes.substr(pos, 255);
    out.push_back(static_cast<char>(block.size()));
    out += block;
  }
  out.push_back(0);
  return out;
}

}  // namespace

std::string encodeGif(GifPicture const& picture) {
  std::string out = "GIF89a";
  put16(out, picture.width);
  put16(out, picture.height);
  out.push_back(static_cast<char>(0x80 | 0x10 | 0x01));  // global table of 4 colours
  out.push_back(0);
  out.push_back(0);
  for (auto const& colour : picture.palette) out.append(reinterpret_cast<char const*>(colour.data()), 3);
  if (picture.frames.size() > 1) {
    // The explicit length keeps the zero bytes, where a plain literal would stop.
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
  }
  for (GifFrame const& frame : picture.frames) {
    out += "\x21\xF9\x04";
    int disposalKeep = 1 << 2;
    out.push_back(static_cast<char>(disposalKeep | (frame.transparentIndex >= 0 ? 1 : 0)));
    put16(out, frame.delayCs);
    out.push_back(static_cast<char>(frame.transparentIndex >= 0 ? frame.transparentIndex : 0));
    out.push_back(0);
    out.push_back(0x2C);
    put16(out, frame.left);
    put16(out, frame.top);
    put16(out, frame.width);
    put16(out, frame.height);
    out.push_back(0);
    out += pictureData(frame.indexes);
  }
  out.push_back(0x3B);
  return out;
}

GifFrame solidGifFrame(int left, int top, int width, int height, uint8_t index) {
  GifFrame frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  // Widening before multiplying keeps the product out of int arithmetic.
  frame.indexes.assign(static_cast<size_t>(width) * height, index);
  return frame;
}

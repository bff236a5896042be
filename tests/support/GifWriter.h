// Writes small GIF files for image tests: a palette of up to four colours, frames with their
// own size, offset, delay and optional transparent colour. The picture data uses 8-bit codes
// with a clear code every 100 pixels, so it needs no compressor and stays valid LZW.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indexes;  // width x height palette indexes, rows top to bottom
  int transparentIndex = -1;     // -1: none
  int delayCs = 10;              // hundredths of a second
};

struct GifPicture {
  int width = 0, height = 0;  // the logical screen
  std::array<std::array<uint8_t, 3>, 4> palette{};
  std::vector<GifFrame> frames;
};

std::string encodeGif(GifPicture const& picture);

// A frame of one colour index.
GifFrame solidGifFrame(int left, int top, int width, int height, uint8_t index);

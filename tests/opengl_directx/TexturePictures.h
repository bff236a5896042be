// Small pictures for texture tests, built in memory in the textures' byte order.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/gl/GlReadbackHarness.h"

// width x height pixels of `colour`, B,G,R,A bytes (or B,G,R with bytesPerPixel 3).
inline std::vector<uint8_t> solidPicture(int width, int height, Rgba colour, int bytesPerPixel = 4) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < width * height; ++i) {
    bytes.push_back(static_cast<uint8_t>(colour.b));
    bytes.push_back(static_cast<uint8_t>(colour.g));
    bytes.push_back(static_cast<uint8_t>(colour.r));
    if (bytesPerPixel == 4) bytes.push_back(static_cast<uint8_t>(colour.a));
  }
  return bytes;
}

// Rows top to bottom, each row a list of colours: B,G,R,A bytes.
inline std::vector<uint8_t> picture(std::vector<std::vector<Rgba>> const& rows) {
  std::vector<uint8_t> bytes;
  for (auto const& row : rows) {
    for (Rgba const& c : row) {
      bytes.insert(bytes.end(), {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r),
                                 static_cast<uint8_t>(c.a)});
    }
  }
  return bytes;
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

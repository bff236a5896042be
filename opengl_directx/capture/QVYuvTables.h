// The table converter of the live input: 8-bit Y'CbCr 4:2:2 (bytes Cb, Y0, Cr, Y1) to 8-bit
// B,G,R or R,G,B through three tables of BT.601 values in 8.8 fixed point, so that no pixel
// needs arithmetic. The green table alone is 16 MiB; a converter is made only when a card's
// driver cannot convert.
#pragma once

#include <cstdint>
#include <memory>

class QVYuvTables {
 public:
  QVYuvTables();

  uint8_t red(int y, int cr) const { return red_[y * 256 + cr]; }
  uint8_t green(int y, int cb, int cr) const { return green_[(y * 256 + cb) * 256 + cr]; }
  uint8_t blue(int y, int cb) const { return blue_[y * 256 + cb]; }

  // Converts width x height pixels (rows rowBytes apart; width rounded down to even) into
  // 3-byte pixels, blue first when asked.
  void convert(uint8_t const* source, int width, int height, int rowBytes, uint8_t* destination, bool blueFirst) const;

 private:
  std::unique_ptr<uint8_t[]> red_;
  std::unique_ptr<uint8_t[]> green_;
  std::unique_ptr<uint8_t[]> blue_;
};

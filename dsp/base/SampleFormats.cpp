/*
 * Converts stored samples and AIFF sample rates between byte layouts and native numbers. The
 * byte-order functions swap in place, on one value or on a whole buffer, while the others turn
 * 24-bit samples into floats and 80-bit floats into doubles and back. Nothing here keeps state
 * between calls.
 */
#include "dsp/base/SampleFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void ReverseEndian(myInt24& v) { std::swap(v.bytes[0], v.bytes[2]); }

void ReverseEndian(short& v) {
  auto u = static_cast<uint16_t>(v);
  v = static_cast<short>(static_cast<uint16_t>((u << 8) | (u >> 8)));
}

void ReverseEndian(unsigned int& v) { v = __builtin_bswap32(v); }

void ReverseEndian(int& v) { v = static_cast<int>(__builtin_bswap32(static_cast<uint32_t>(v))); }

void ReverseEndianInplace(char* data, int count, int bits) {
  if (bits != 16 && bits != 24 && bits != 32) return;
  int const width = bits / 8;
  for (int i = 0; i < count; ++i) std::reverse(data + i * width, data + (i + 1) * width);
}

float Int24ToFloat(myInt24 v) {
  // The three bytes give 0 to 0xFFFFFF; subtracting 2^24 when bit 23 is set restores the sign, so
  // FF FF FF becomes 16777215 - 16777216 = -1.
  int32_t value = v.bytes[0] | (v.bytes[1] << 8) | (v.bytes[2] << 16);
  if (value & 0x800000) value -= 0x1000000;
  return static_cast<float>(value) / 8388608.0f;
}

double ieee_80_to_double(const unsigned char* bytes) {
  bool const negative = bytes[0] & 0x80;
  int const exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
  uint32_t hi = 0, lo = 0;
  for (int i = 0; i < 4; ++i) {
    hi = (hi << 8) | bytes[2 + i];
    lo = (lo << 8) | bytes[6 + i];
  }
  if (exponent == 0 && hi == 0 && lo == 0) return 0.0;
  // Each 32-bit half converts to a double exactly before it is scaled. For 44100 the exponent
  // field is 16398 and hi is 0xAC440000, which 2^-16 scales to 0xAC44 = 44100.
  double const magnitude =
      std::ldexp(static_cast<double>(hi), exponent - 16383 - 31) + std::ldexp(static_cast<double>(lo), exponent - 16383 - 63);
  return negative ? -magnitude : magnitude;
}

void double_to_ieee_80(double x, unsigned char* bytes) {
  std::fill(bytes, bytes + 10, 0);
  double const a = std::fabs(x);
  if (a == 0.0) return;
  int exponent;
  uint32_t hi, lo;
  if (!std::isfinite(a)) {
    exponent = 0x7FFF;
    hi = std::isnan(a) ? 0xC0000000u : 0x80000000u;
    lo = 0;
  } else {
    // frexp gives the exact binary exponent; a floating-point log2 can land one off near powers
    // of two.
    int e2;
    std::frexp(a, &e2);
    exponent = e2 - 1 + 16383;
    double const s = std::ldexp(a, 16414 - exponent);  // in [2^31, 2^32)
    hi = static_cast<uint32_t>(s);
    lo = static_cast<uint32_t>(std::ldexp(s - hi, 32));
  }
  bytes[0] = static_cast<unsigned char>((x < 0 ? 0x80 : 0) | ((exponent >> 8) & 0x7F));
  bytes[1] = static_cast<unsigned char>(exponent & 0xFF);
  for (int i = 0; i < 4; ++i) {
    bytes[2 + i] = static_cast<unsigned char>(hi >> (24 - 8 * i));
    bytes[6 + i] = static_cast<unsigned char>(lo >> (24 - 8 * i));
  }
}

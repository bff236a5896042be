// The engine's fast base-2 logarithm and the decibel figure built on it. Meters, channel
// gains, the limiter's level, loop lengths and the waveform levels all read levels through
// this one approximation, so they agree with each other to the last digit; it is not
// log2f, and must not be swapped for it.
#pragma once

#include <cstdint>
#include <cstring>

// log2 of x > 0 from the float's exponent field e and its mantissa f in [1, 2):
// ((-1/3) f + 2) f - 2/3 + (e - 128), summed in that order in single precision. The order
// is part of the result: it makes powers of two come out exact (log2a(4) is 2, not
// 1.9999999), which the loop-in lengths round on.
inline float log2a(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int e = static_cast<int>((bits >> 23) & 0xFF);
  uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float f;
  std::memcpy(&f, &mantissaBits, sizeof f);
  return ((-1.0f / 3.0f) * f + 2.0f) * f - 2.0f / 3.0f + static_cast<float>(e - 128);
}

// dB of a linear factor x > 0 through log2a.
inline float fastLinearToDb(float x) { return log2a(x) / 3.3125f * 20.0f; }

// Free helpers of the reverb engine: level conversions, the prime test used to size delay
// lines, the read-back rule for stored values, and the ring carry-over every delay-like
// component uses when it is resized. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace QV_utils {

double dB2R(double dB);  // 10^(dB/20)
double R2dB(double ratio);  // 20 log10(ratio)

// 2 is prime, other even numbers are not; an odd n is prime when no odd divisor from 3 up to
// trunc(sqrt(n)) divides it, so 1 counts as prime (delay sizes of 1 are therefore kept).
bool isPrime(long n);
long nextPrime(long n);  // n itself when prime

// A stored value that is neither a normal number nor zero (subnormal, infinite, NaN) reads back
// as 0: a feedback network fed such a value would otherwise crawl or carry it forever.
inline float undenormal(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  uint32_t const exponent = bits & 0x7F800000u;
  return (exponent == 0u || exponent == 0x7F800000u) ? 0.0f : v;
}

// Resizes a ring buffer whose next sample to read is at `index`, keeping the held samples in
// order of age from position 0 (the newest ones when it shrinks) and zeros after them; the
// index restarts at 0. Within the vector's capacity nothing is allocated.
void carryOver(std::vector<float>& ring, long& index, long newSize);

}  // namespace QV_utils

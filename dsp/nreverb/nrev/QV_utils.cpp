/*
 * Level conversions by base-10 powers and logarithms, trial-division primes, and in-place ring
 * resizing.
 */
#include "dsp/nreverb/nrev/QV_utils.h"

#include <algorithm>
#include <cmath>

namespace QV_utils {

double dB2R(double dB) { return std::pow(10.0, dB / 20.0); }
double R2dB(double ratio) { return 20.0 * std::log10(ratio); }

bool isPrime(long n) {
  if (n == 2) return true;
  if (n % 2 == 0) return false;
  long const limit = static_cast<long>(std::sqrt(static_cast<double>(n)));
  for (long d = 3; d <= limit; d += 2) {
    if (n % d == 0) return false;
  }
  return true;
}

// Counts up from n: 8 is even, 9 divides by 3, 10 is even, so 8 gives 11.
long nextPrime(long n) {
  while (!isPrime(n)) ++n;
  return n;
}

void carryOver(std::vector<float>& ring, long& index, long newSize) {
  long const oldSize = static_cast<long>(ring.size());
  if (oldSize > 0) {
    long const start = std::clamp(index, 0L, oldSize - 1);
    std::rotate(ring.begin(), ring.begin() + start, ring.end());
  }
  // After the rotation the oldest sample is first, so cutting the front keeps the newest: a, b, c,
  // d, e shrunk to 3 leaves c, d, e.
  if (newSize < oldSize) ring.erase(ring.begin(), ring.begin() + (oldSize - newSize));
  else ring.resize(static_cast<size_t>(newSize), 0.0f);
  index = 0;
}

}  // namespace QV_utils

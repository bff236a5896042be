/*
 * Turns control positions into linear gains through one shape of curve: a constant raised to the
 * distance from the full-level end, minus 1, is the attenuation in dB. The functions keep no
 * state, so callers pass in the constant matching their position count.
 */
#include "dsp/mixer/MixerLaws.h"

#include <algorithm>
#include <cmath>

namespace mixerlaws {

namespace {

float levelFromDb(double db) { return db <= kCutDb ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

// Needs at least two positions, since the exponent divides by positions - 1.
double curveConstant(int positions) { return std::pow(kLawRange, 1.0 / (positions - 1)); }

float faderLevel(int position, int positions, double k) {
  if (position <= 0) return 0.0f;
  if (position == positions - 1) return 1.0f;
  return levelFromDb(-(std::pow(k, positions - 1 - position) - 1.0));
}

float positionAndGainLevel(int position, int positions, double k, float gainDb) {
  double c = position <= 0 ? kSilenceDb : -(std::pow(k, positions - 1 - position) - 1.0);
  double x = c + gainDb;
  return x > kCutDb ? static_cast<float>(std::pow(10.0, x / 20.0)) : 0.0f;
}

float crossfaderLevel(int side, int position, int positions, int start, double kPrime) {
  if (start == -1) {
    bool firstHalf = position < positions / 2;
    return (side == 0) == firstHalf ? 1.0f : 0.0f;
  }
  int a = side == 0 ? std::max(0, position - start) : std::max(0, positions - 1 - position - start);
  if (a == 0) return 1.0f;
  bool farEnd = side == 0 ? position == positions - 1 : position == 0;
  if (farEnd) return 0.0f;
  return levelFromDb(-(std::pow(kPrime, a) - 1.0));
}

float cueCurve(double kPrime, int exponent) {
  double x = std::pow(kPrime, std::max(0, exponent)) - 1.0;
  return x < -kCutDb ? static_cast<float>(std::pow(10.0, -x / 20.0)) : 0.0f;
}

}  // namespace mixerlaws

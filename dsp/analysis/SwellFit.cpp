#include "dsp/analysis/SwellFit.h"

#include "dsp/analysis/AttackEnvelope.h"
#include "dsp/analysis/GridLine.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFramesPerMs = 44.1;
constexpr double kBoxHalf = AttackEnvelope::BOX_HALF_FRAMES;
// The averaged window around the grid positions, and the steps it is read in.
constexpr double kBeforeFrames = 250.0 * kFramesPerMs;
constexpr double kAfterFrames = 200.0 * kFramesPerMs;
constexpr double kEnergyStepFrames = 50.0;
// The stages of the search, and the points a stage tries in onset and in length.
constexpr int kStages = 5;
constexpr int kOnsetPoints = 24;
constexpr int kLengthPoints = 16;

// The antiderivative of clip(u, 0, A)^2 / A^2: the energy of a swell of length A.
double energyIntegral(double u, double length) {
  if (u <= 0.0) return 0.0;
  if (length <= 1e-6) return u;
  if (u <= length) return u * u * u / (3.0 * length * length);
  return length / 3.0 + (u - length);
}

// A unit swell's energy seen through the envelope's box centred on `at`.
double boxedEnergy(double at, double onset, double length) {
  return (energyIntegral(at + kBoxHalf - onset, length) - energyIntegral(at - kBoxHalf - onset, length)) /
         (2.0 * kBoxHalf);
}

// A unit swell's amplitude.
double amplitude(double at, double onset, double length) {
  if (length <= 1e-6) return at >= onset ? 1.0 : 0.0;
  return std::clamp((at - onset) / length, 0.0, 1.0);
}

// The squared error of floor + k x model fitted to curve[from..to]; infinite when the fit would
// have the swell fall. `xs` is scratch for the model's values, which both sums read: the model
// is most of the cost of a fit.
template <typename Model>
double fitError(const std::vector<double>& times, const std::vector<double>& curve, int from, int to, double onset,
                double length, Model model, std::vector<double>& xs) {
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  int n = 0;
  xs.resize(curve.size());
  for (int i = from; i <= to; ++i) {
    double const x = model(times[static_cast<size_t>(i)], onset, length);
    double const y = curve[static_cast<size_t>(i)];
    xs[static_cast<size_t>(i)] = x;
    sx += x, sy += y, sxx += x * x, sxy += x * y, ++n;
  }
  double const den = n * sxx - sx * sx;
  if (n < 3 || den <= 0.0) return std::numeric_limits<double>::infinity();
  double const k = (n * sxy - sx * sy) / den;
  if (k <= 0.0) return std::numeric_limits<double>::infinity();
  double const c = (sy - k * sx) / n;
  double error = 0.0;
  for (int i = from; i <= to; ++i) {
    double const d = c + k * xs[static_cast<size_t>(i)] - curve[static_cast<size_t>(i)];
    error += d * d;
  }
  return error;
}

// The largest swell of `curve` whose top lies in [firstTop, lastTop]: the largest rise to such
// a top from the lowest point since the curve last stood higher, then a coarse search over onset
// and length refined around the best in stages. `margin`: how far before that lowest point the
// model may start (the reading's own smearing). The model is a type, not a pointer, so that it is
// built into the fit's loops.
template <typename Model>
Swell fitSwell(const std::vector<double>& times, const std::vector<double>& curve, double firstTop, double lastTop,
               Model model, double margin) {
  Swell fit;
  int const n = static_cast<int>(curve.size());
  double bestRise = 0.0;
  int peak = -1, floor = -1;
  for (int s = 0; s < n; ++s) {
    double const t = times[static_cast<size_t>(s)];
    if (t < firstTop || t > lastTop) continue;
    int low = s;
    for (int k = s; k >= 0 && curve[static_cast<size_t>(k)] <= curve[static_cast<size_t>(s)]; --k)
      if (curve[static_cast<size_t>(k)] < curve[static_cast<size_t>(low)]) low = k;
    double const rise = curve[static_cast<size_t>(s)] - curve[static_cast<size_t>(low)];
    if (rise > bestRise) bestRise = rise, peak = s, floor = low;
  }
  if (peak < 0 || peak - floor < 2) return fit;
  double const floorTime = times[static_cast<size_t>(floor)];
  double const peakTime = times[static_cast<size_t>(peak)];
  int from = floor;
  while (from > 0 && times[static_cast<size_t>(from)] > floorTime - margin) --from;
  double onsetLo = floorTime - margin, onsetHi = peakTime;
  double lengthLo = 0.0, lengthHi = peakTime - floorTime + 2.0 * margin;
  std::vector<double> xs;
  for (int stage = 0; stage < kStages; ++stage) {
    double const onsetStep = (onsetHi - onsetLo) / kOnsetPoints, lengthStep = (lengthHi - lengthLo) / kLengthPoints;
    Swell best = fit;
    for (int i = 0; i <= kOnsetPoints; ++i) {
      for (int j = 0; j <= kLengthPoints; ++j) {
        double const onset = onsetLo + i * onsetStep, length = lengthLo + j * lengthStep;
        double const error = fitError(times, curve, from, peak, onset, length, model, xs);
        if (error < best.error) best = {onset, length, error};
      }
    }
    fit = best;
    onsetLo = fit.onset - 2.0 * onsetStep, onsetHi = fit.onset + 2.0 * onsetStep;
    lengthLo = std::max(0.0, fit.length - 2.0 * lengthStep), lengthHi = fit.length + 2.0 * lengthStep;
  }
  return fit;
}

}  // namespace

Swell averagedSwell(const AttackEnvelope& envelope, const GridLine& grid, const double* first, const double* last,
                    SwellReading reading) {
  if (last <= first) return {};
  bool const energy = reading == SwellReading::Energy;
  double const step = energy ? kEnergyStepFrames : AttackEnvelope::FRAMES_PER_PEAK;
  auto const count = static_cast<double>(last - first);
  std::vector<double> times, curve;
  for (double t = -kBeforeFrames; t <= kAfterFrames; t += step) {
    double sum = 0.0;
    for (const double* beat = first; beat != last; ++beat) {
      double const at = grid(*beat) + t;
      sum += energy ? envelope.boxedEnergyAt(at) : envelope.peakAt(at);
    }
    times.push_back(t), curve.push_back(sum / count);
  }
  // A tracker's soft beats may trail their swells by a good part of the swell.
  return energy ? fitSwell(times, curve, -kBeforeFrames / 2, kAfterFrames / 2,
                           [](double at, double onset, double length) { return boxedEnergy(at, onset, length); },
                           kBoxHalf)
                : fitSwell(times, curve, -kBeforeFrames / 2, kAfterFrames / 2,
                           [](double at, double onset, double length) { return amplitude(at, onset, length); },
                           2.0 * AttackEnvelope::FRAMES_PER_PEAK);
}

double swellRise(const AttackEnvelope& envelope, double onset, double length) {
  return envelope.boxedEnergyAt(onset + length + kBoxHalf) - envelope.boxedEnergyAt(onset - kBoxHalf);
}

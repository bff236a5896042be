#include "dsp/analysis/SwellFit.h"

#include "dsp/analysis/AttackEnvelope.h"
#include "dsp/analysis/GridLine.h"
#include "dsp/analysis/LargestRise.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kFramesPerMs = 44.1;
constexpr double kBoxHalf = AttackEnvelope::BOX_HALF_FRAMES;
// The averaged window around the grid positions, and the steps it is read in.
constexpr double kBeforeFrames = 250.0 * kFramesPerMs;
constexpr double kAfterFrames = 200.0 * kFramesPerMs;
constexpr double kEnergyStepFrames = 50.0;
// The stages of the search, and the points a stage tries in onset and in length.
// The first stage spans the whole rise finely enough to land in the right basin; each later one
// searches two of the previous steps either side at half the step, down to about a frame.
constexpr int kStages = 8;
constexpr int kOnsetPoints = 24;
constexpr int kLengthPoints = 16;
constexpr int kRefinePoints = 8;

// The models fill `count` values at the times firstTime + i x step, without a branch, so that
// the loop runs in vector lanes: the fit evaluates them millions of times a track.

// A unit swell's energy seen through the envelope's box: 0 up to `halfWidth` before the onset,
// 1 from `halfWidth` after the swell's top on. The box's two edges read the antiderivative of
// clip(u, 0, A)^2 / A^2, the energy of a swell of length A: clip(u, 0, A)^3 / (3 A^2) plus what
// u passes A by.
// Out of line, built for vector units of both widths.
VM_VECTOR_CLONES void fillBoxedEnergy(double firstTime, double step, int count, double onset, double length,
                                      double* __restrict out) {
  double const l = length <= 1e-6 ? 0.0 : length;
  double const cubeScale = l > 0.0 ? 1.0 / (3.0 * l * l) : 0.0;
  for (int i = 0; i < count; ++i) {
    double const at = firstTime + i * step;
    double const u1 = at + kBoxHalf - onset, u2 = at - kBoxHalf - onset;
    double const c1 = std::min(std::max(u1, 0.0), l), c2 = std::min(std::max(u2, 0.0), l);
    double const e1 = c1 * c1 * c1 * cubeScale + std::max(u1 - l, 0.0);
    double const e2 = c2 * c2 * c2 * cubeScale + std::max(u2 - l, 0.0);
    out[i] = (e1 - e2) * (1.0 / (2.0 * kBoxHalf));
  }
}

struct BoxedEnergy {
  static constexpr double halfWidth = kBoxHalf;
  static void fill(double firstTime, double step, int count, double onset, double length, double* out) {
    fillBoxedEnergy(firstTime, step, count, onset, length, out);
  }
};

// A unit swell's amplitude: 0 up to the onset, 1 from the top on. Out of line and built for
// vector units of both widths, as the boxed energy is.
VM_VECTOR_CLONES void fillAmplitude(double firstTime, double step, int count, double onset, double length,
                                    double* __restrict out) {
  if (length <= 1e-6) {
    for (int i = 0; i < count; ++i) out[i] = firstTime + i * step >= onset ? 1.0 : 0.0;
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = std::min(std::max((firstTime + i * step - onset) / length, 0.0), 1.0);
}

struct Amplitude {
  static constexpr double halfWidth = 0.0;
  static void fill(double firstTime, double step, int count, double onset, double length, double* out) {
    fillAmplitude(firstTime, step, count, onset, length, out);
  }
};

// The sums of x, x^2 and x y over `count` points, in four lanes.
struct RampSums {
  double sx = 0.0, sxx = 0.0, sxy = 0.0;
};
VM_VECTOR_CLONES RampSums rampSums(const double* __restrict x, const double* __restrict y, int count) {
  constexpr int kLanes = 4;
  double lx[kLanes] = {}, lxx[kLanes] = {}, lxy[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (int l = 0; l < kLanes; ++l) lx[l] += x[i + l], lxx[l] += x[i + l] * x[i + l], lxy[l] += x[i + l] * y[i + l];
  RampSums s;
  for (int l = 0; l < kLanes; ++l) s.sx += lx[l], s.sxx += lxx[l], s.sxy += lxy[l];
  for (; i < count; ++i) s.sx += x[i], s.sxx += x[i] * x[i], s.sxy += x[i] * y[i];
  return s;
}

// A curve read at evenly spaced times (frames from the grid positions).
struct Curve {
  double firstTime = 0.0;
  double step = 1.0;
  std::vector<double> values;
  double time(int i) const { return firstTime + i * step; }
};

// The squared error of floor + k x model fitted to a stretch of a curve, for many models. A swell
// model is flat outside its ramp (0 before, 1 after), so only the points on the ramp are
// computed; the flat parts come from running sums of the curve. The curve is taken less its mean
// over the stretch, which changes no error and keeps the sums free of cancellation.
class StretchFit {
 public:
  StretchFit(const Curve& curve, int from, int to) : curve_(curve), from_(from), to_(to) {
    int const n = to - from + 1;
    double mean = 0.0;
    for (int i = from; i <= to; ++i) mean += curve.values[static_cast<size_t>(i)] / n;
    centred_.resize(static_cast<size_t>(n));
    ramp_.resize(static_cast<size_t>(n));
    tailSums_.assign(static_cast<size_t>(n) + 1, 0.0);
    for (int i = n - 1; i >= 0; --i) {
      double const y = curve.values[static_cast<size_t>(from + i)] - mean;
      centred_[static_cast<size_t>(i)] = y;
      tailSums_[static_cast<size_t>(i)] = tailSums_[static_cast<size_t>(i) + 1] + y;
      syy_ += y * y;
    }
  }

  // Infinite when the fit would have the swell fall.
  template <typename Model>
  double error(double onset, double length, Model) const {
    int const n = to_ - from_ + 1;
    if (n < 3) return std::numeric_limits<double>::infinity();
    // The ramp, widened by a point either side so that every point outside it is surely flat.
    double const rampStart = (onset - Model::halfWidth - curve_.firstTime) / curve_.step;
    double const rampEnd = (onset + length + Model::halfWidth - curve_.firstTime) / curve_.step;
    int const first = std::max(from_, static_cast<int>(std::ceil(std::max(rampStart, -1e9))) - 1);
    int const last = std::min(to_, static_cast<int>(std::floor(std::min(rampEnd, 1e9))) + 1);
    double sx = 0.0, sxx = 0.0, sxy = 0.0;
    if (first <= last) {
      int const count = last - first + 1;
      Model::fill(curve_.time(first), curve_.step, count, onset, length, ramp_.data());
      RampSums const r = rampSums(ramp_.data(), centred_.data() + (first - from_), count);
      sx = r.sx, sxx = r.sxx, sxy = r.sxy;
    }
    // Every point after the ramp stands at 1.
    int const top = std::max(last + 1, from_);
    if (top <= to_) {
      auto const ones = static_cast<double>(to_ - top + 1);
      sx += ones, sxx += ones, sxy += tailSums_[static_cast<size_t>(top - from_)];
    }
    // Least squares of the centred curve on the model: slope k = sxy' / sxx', error = syy - k sxy'.
    double const sxxCentred = sxx - sx * sx / n;
    double const sxyCentred = sxy - sx * tailSums_[0] / n;
    if (sxxCentred <= 0.0) return std::numeric_limits<double>::infinity();
    double const k = sxyCentred / sxxCentred;
    if (k <= 0.0) return std::numeric_limits<double>::infinity();
    return std::max(0.0, syy_ - k * sxyCentred);
  }

 private:
  const Curve& curve_;
  int from_, to_;
  std::vector<double> centred_;
  mutable std::vector<double> ramp_;  // the model on the ramp, for one candidate at a time
  std::vector<double> tailSums_;  // entry i: the centred values from from_ + i to to_
  double syy_ = 0.0;
};

// The largest swell of `curve` whose top lies in [firstTop, lastTop]: the largest rise to such
// a top from the lowest point since the curve last stood higher, then a coarse search over onset
// and length refined around the best in stages. `margin`: how far before that lowest point the
// model may start (the reading's own smearing). The model is a type, not a pointer, so that it is
// built into the fit's loops.
template <typename Model>
Swell fitSwell(const Curve& curve, double firstTop, double lastTop, Model model, double margin) {
  Swell fit;
  // The tops within [firstTop, lastTop].
  int firstIndex = 0, lastIndex = static_cast<int>(curve.values.size()) - 1;
  while (firstIndex <= lastIndex && curve.time(firstIndex) < firstTop) ++firstIndex;
  while (lastIndex >= firstIndex && curve.time(lastIndex) > lastTop) --lastIndex;
  if (firstIndex > lastIndex) return fit;
  Rise const rise = largestRise(curve.values.data(), firstIndex, lastIndex);
  int const peak = rise.top, floor = rise.floor;
  if (peak < 0 || peak - floor < 2) return fit;
  double const floorTime = curve.time(floor);
  double const peakTime = curve.time(peak);
  int from = floor;
  while (from > 0 && curve.time(from) > floorTime - margin) --from;
  StretchFit const stretch(curve, from, peak);
  double onsetLo = floorTime - margin, onsetHi = peakTime;
  double lengthLo = 0.0, lengthHi = peakTime - floorTime + 2.0 * margin;
  for (int stage = 0; stage < kStages; ++stage) {
    int const onsetPoints = stage == 0 ? kOnsetPoints : kRefinePoints;
    int const lengthPoints = stage == 0 ? kLengthPoints : kRefinePoints;
    double const onsetStep = (onsetHi - onsetLo) / onsetPoints, lengthStep = (lengthHi - lengthLo) / lengthPoints;
    Swell best = fit;
    for (int i = 0; i <= onsetPoints; ++i) {
      for (int j = 0; j <= lengthPoints; ++j) {
        double const onset = onsetLo + i * onsetStep, length = lengthLo + j * lengthStep;
        double const error = stretch.error(onset, length, model);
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
  auto const count = static_cast<double>(last - first);
  Curve curve;
  curve.firstTime = -kBeforeFrames;
  curve.step = energy ? kEnergyStepFrames : AttackEnvelope::FRAMES_PER_PEAK;
  int points = 0;
  while (curve.time(points) <= kAfterFrames) ++points;
  // Beat by beat, each point's sum taking the beats in order.
  curve.values.assign(static_cast<size_t>(points), 0.0);
  for (const double* beat = first; beat != last; ++beat) {
    if (energy) envelope.addBoxedEnergies(grid(*beat), curve.firstTime, curve.step, points, curve.values.data());
    else envelope.addPeaks(grid(*beat), curve.firstTime, curve.step, points, curve.values.data());
  }
  for (double& v : curve.values) v /= count;
  // A tracker's soft beats may trail their swells by a good part of the swell.
  return energy ? fitSwell(curve, -kBeforeFrames / 2, kAfterFrames / 2, BoxedEnergy{}, kBoxHalf)
                : fitSwell(curve, -kBeforeFrames / 2, kAfterFrames / 2, Amplitude{},
                           2.0 * AttackEnvelope::FRAMES_PER_PEAK);
}

double swellRise(const AttackEnvelope& envelope, double onset, double length) {
  return envelope.boxedEnergyAt(onset + length + kBoxHalf) - envelope.boxedEnergyAt(onset - kBoxHalf);
}

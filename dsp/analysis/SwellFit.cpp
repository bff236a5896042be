#include "dsp/analysis/SwellFit.h"

#include "dsp/analysis/AttackEnvelope.h"
#include "dsp/analysis/GridLine.h"
#include "dsp/analysis/LargestRise.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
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

// ---- swells of other shapes ----

constexpr double kHopFrames = AttackEnvelope::FRAMES_PER_HOP;
// The shapes a swell's level may take from nothing (0) to full (1) over its length.
enum RampShape { kStraight, kSCurve, kGentleCharge, kSteepCharge, kSquareLaw, kRampShapes };
// The squared level gathered from the start of a swell, tabled over its length.
constexpr int kShapeSteps = 512;
// The averaged curve, from well before the straight swell's start to well after its top, in
// bins of a quarter hop or more.
constexpr double kShapeStepFrames = 25.0;
constexpr double kShapeBinsPerSpan = 32.0;
constexpr double kShapeLeadFrames = 600.0;
constexpr double kShapeShortestFrames = 100.0;
// The fit reads the curve from a little before its floor up to this share of its rise: the top
// of a chord's swell wavers with the beating of its notes, its start does not.
constexpr double kShapeFitRiseShare = 0.7;
constexpr double kShapeFloorLeadFrames = 400.0;
// A bent shape is taken when its error is below this share of a straight ramp's.
constexpr double kClearlyBetterFit = 0.8;

double rampLevel(int shape, double x) {
  switch (shape) {
    case kSCurve: return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    case kGentleCharge: return (1.0 - std::exp(-3.0 * x)) / (1.0 - std::exp(-3.0));
    case kSteepCharge: return (1.0 - std::exp(-6.0 * x)) / (1.0 - std::exp(-6.0));
    case kSquareLaw: return x * x;
    default: return x;
  }
}

using ShapeTable = std::array<float, kShapeSteps + 1>;

const std::array<ShapeTable, kRampShapes>& shapeIntegrals() {
  static const std::array<ShapeTable, kRampShapes> tables = [] {
    std::array<ShapeTable, kRampShapes> t{};
    constexpr int kSub = 8;  // Simpson's rule over each step
    for (int shape = 0; shape < kRampShapes; ++shape) {
      double sum = 0.0;
      t[shape][0] = 0.0f;
      for (int i = 0; i < kShapeSteps; ++i) {
        double const a = static_cast<double>(i) / kShapeSteps, h = 1.0 / (kShapeSteps * kSub);
        for (int k = 0; k < kSub; ++k) {
          double const x0 = a + k * h, x1 = x0 + h / 2, x2 = x0 + h;
          double const y0 = rampLevel(shape, x0), y1 = rampLevel(shape, x1), y2 = rampLevel(shape, x2);
          sum += h / 6.0 * (y0 * y0 + 4.0 * y1 * y1 + y2 * y2);
        }
        t[shape][static_cast<size_t>(i) + 1] = static_cast<float>(sum);
      }
    }
    return t;
  }();
  return tables;
}

// The squared level a swell has gathered x of its lengths after its start.
inline double gathered(const ShapeTable& table, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return static_cast<double>(table[kShapeSteps]) + (x - 1.0);
  double const at = x * kShapeSteps;
  auto const i = static_cast<size_t>(at);
  double const f = at - static_cast<double>(i);
  return static_cast<double>(table[i]) + f * static_cast<double>(table[i + 1] - table[i]);
}

// The squared error of floor + k x model over the points of an averaged curve, each the mean
// energy of the hops whose centres fell at about the same time after their beats' grid
// positions: a hop's energy is the swell's squared level averaged over its 100 frames.
class ShapedFit {
 public:
  ShapedFit(std::vector<double> times, std::vector<double> values, std::vector<double> weights)
      : times_(std::move(times)), values_(std::move(values)), weights_(std::move(weights)) {
    for (size_t j = 0; j < times_.size(); ++j) syy_ += weights_[j] * values_[j] * values_[j];
  }

  // The weighted squared error; infinite when the swell would fall.
  double error(int shape, double onset, double length) const {
    const ShapeTable& table = shapeIntegrals()[static_cast<size_t>(shape)];
    double const scale = length / kHopFrames, perLength = 1.0 / length, half = kHopFrames / 2.0;
    double sw = 0.0, sm = 0.0, smm = 0.0, sy = 0.0, smy = 0.0;
    for (size_t j = 0; j < times_.size(); ++j) {
      double const d = times_[j] - onset;
      double const m = scale * (gathered(table, (d + half) * perLength) - gathered(table, (d - half) * perLength));
      double const w = weights_[j], y = values_[j];
      sw += w, sm += w * m, smm += w * m * m, sy += w * y, smy += w * m * y;
    }
    double const det = sw * smm - sm * sm;
    if (det <= 0.0) return std::numeric_limits<double>::infinity();
    double const k = (sw * smy - sm * sy) / det;
    if (k <= 0.0) return std::numeric_limits<double>::infinity();
    double const floor = (sy - k * sm) / sw;
    // The weighted sum of squares of the residuals, from the sums (the normal equations hold).
    return std::max(0.0, syy_ - floor * sy - k * smy);
  }

 private:
  std::vector<double> times_, values_, weights_;
  double syy_ = 0.0;
};

struct ShapedBest {
  double onset = 0.0, length = 0.0, error = std::numeric_limits<double>::infinity();
};

ShapedBest searchShape(const ShapedFit& fit, int shape, double onsetLo, double onsetHi, double lengthLo, double lengthHi) {
  ShapedBest best;
  // Coarse over the whole span, lengths spaced by ratio; then around the best at half the step.
  constexpr int kOnsets = 16, kLengths = 12, kRefines = 6, kRefinePoints = 3;
  double const ratio = std::pow(lengthHi / lengthLo, 1.0 / (kLengths - 1));
  double const onsetStep = (onsetHi - onsetLo) / (kOnsets - 1);
  for (int i = 0; i < kOnsets; ++i)
    for (int j = 0; j < kLengths; ++j) {
      double const onset = onsetLo + i * onsetStep, length = lengthLo * std::pow(ratio, j);
      double const e = fit.error(shape, onset, length);
      if (e < best.error) best = {onset, length, e};
    }
  double stepOnset = onsetStep, stepRatio = ratio;
  for (int stage = 0; stage < kRefines; ++stage) {
    stepOnset /= 2.0, stepRatio = std::sqrt(stepRatio);
    ShapedBest const around = best;
    for (int i = -kRefinePoints; i <= kRefinePoints; ++i)
      for (int j = -kRefinePoints; j <= kRefinePoints; ++j) {
        if (i == 0 && j == 0) continue;
        double const onset = around.onset + i * stepOnset / kRefinePoints * 2.0;
        double const length = around.length * std::pow(stepRatio, 2.0 * j / kRefinePoints);
        double const e = fit.error(shape, onset, length);
        if (e < best.error) best = {onset, length, e};
      }
  }
  return best;
}

}  // namespace

double shapedSwellCorrection(const AttackEnvelope& envelope, const std::vector<double>& straightOnsets, double length) {
  double const none = std::numeric_limits<double>::quiet_NaN();
  if (straightOnsets.empty() || !(length >= 0.0)) return none;
  double const span = std::max(length, kShapeShortestFrames);
  double const lo = -2.0 * span - kShapeLeadFrames, hi = 3.0 * span + kShapeLeadFrames;
  // Bins of a quarter hop, or wider for a long swell: about kShapeBinsPerSpan over its length.
  double const step = std::clamp(span / kShapeBinsPerSpan, kShapeStepFrames, kHopFrames);
  auto const bins = static_cast<size_t>((hi - lo) / step) + 1;
  // Every beat's hops by where their centres fall after its straight swell's start: their
  // energies and times summed by bin.
  std::vector<double> energy(bins, 0.0), time(bins, 0.0), hops(bins, 0.0);
  const std::vector<float>& energies = envelope.energies();
  auto const hopCount = static_cast<long>(energies.size());
  for (double origin : straightOnsets) {
    long const firstHop = std::max(0L, static_cast<long>(std::ceil((origin + lo) / kHopFrames - 0.5)));
    long const lastHop = std::min(hopCount - 1, static_cast<long>(std::floor((origin + hi) / kHopFrames - 0.5)));
    for (long h = firstHop; h <= lastHop; ++h) {
      double const t = static_cast<double>(h) * kHopFrames + kHopFrames / 2.0 - origin;
      auto const bin = std::min(bins - 1, static_cast<size_t>(std::max(0.0, (t - lo) / step)));
      energy[bin] += energies[static_cast<size_t>(h)], time[bin] += t, hops[bin] += 1.0;
    }
  }
  std::vector<double> times, values, counts;
  for (size_t b = 0; b < bins; ++b)
    if (hops[b] > 0.0) times.push_back(time[b] / hops[b]), values.push_back(energy[b] / hops[b]), counts.push_back(hops[b]);
  auto const points = static_cast<int>(times.size());
  auto indexOf = [&](double t) {
    return static_cast<int>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
  };
  int const lastTop = std::min(points - 1, indexOf(length + kShapeLeadFrames));
  Rise const rise = largestRise(values.data(), std::min(indexOf(0.0), lastTop), lastTop);
  if (rise.top < 0) return none;
  double const floorLevel = values[static_cast<size_t>(rise.floor)], topLevel = values[static_cast<size_t>(rise.top)];
  int const from = indexOf(times[static_cast<size_t>(rise.floor)] - kShapeFloorLeadFrames);
  int end = rise.floor;
  while (end < rise.top && values[static_cast<size_t>(end)] < floorLevel + kShapeFitRiseShare * (topLevel - floorLevel))
    ++end;
  if (end - from < 4 || !(topLevel > floorLevel)) return none;
  std::vector<double> weights;
  for (int j = from; j <= end; ++j) {
    double const y = values[static_cast<size_t>(j)];
    // Relative errors: the start of the swell, low on the curve, counts as much as its top.
    weights.push_back(counts[static_cast<size_t>(j)] / ((y + floorLevel) * (y + floorLevel)));
  }
  ShapedFit const fit(std::vector<double>(times.begin() + from, times.begin() + end + 1),
                      std::vector<double>(values.begin() + from, values.begin() + end + 1), std::move(weights));
  double const onsetLo = -0.7 * span - 200.0, onsetHi = 0.3 * span + 200.0;
  double const lengthLo = 0.4 * span, lengthHi = 3.0 * span + 200.0;
  ShapedBest const straight = searchShape(fit, kStraight, onsetLo, onsetHi, lengthLo, lengthHi);
  if (!(straight.error < std::numeric_limits<double>::infinity())) return none;
  ShapedBest best = straight;
  for (int shape = kStraight + 1; shape < kRampShapes; ++shape) {
    ShapedBest const b = searchShape(fit, shape, onsetLo, onsetHi, lengthLo, lengthHi);
    if (b.error < best.error) best = b;
  }
  // A bent shape is taken only when it fits clearly better than a straight ramp: a few dozen
  // beats' curve is rough enough for one to fit it about as well, somewhere else. Read from the
  // start of the rise, even a straight ramp finds a bent swell's start better than the straight
  // readings fitted to the whole rise do.
  return best.error < kClearlyBetterFit * straight.error ? best.onset : straight.onset;
}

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

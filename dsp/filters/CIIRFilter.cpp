#include "dsp/filters/CIIRFilter.h"

#include <cmath>
#include <cstring>

namespace {

// The second section of each channel: maximally flat, no peak of its own.
constexpr float kPlainQ = static_cast<float>(M_SQRT1_2);

// One sample through one section. The term of the previous output comes last, so that the
// recursion waits on one product and one sum only; the other terms are ready ahead of it.
inline float step(CIIRFilter::Section const& c, CIIRFilter::SectionState& s, float x) {
  float const y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a2 * s.y2 - c.a1 * s.y1;
  s.x2 = s.x1;
  s.x1 = x;
  s.y2 = s.y1;
  s.y1 = y;
  return y;
}

}  // namespace

CIIRFilter::CIIRFilter() {
  resonant_.design(22000.0f, 0.7f, Biquad::kLowPass);
  plain_.design(22000.0f, 0.7f, Biquad::kLowPass);
}

void CIIRFilter::Section::design(float freq, float Q, int type) {
  Biquad::Design d{};
  if (!Biquad::design(freq, 0.0, Q, type, d)) return;
  b0 = static_cast<float>(d.b0 / d.a0);
  b1 = static_cast<float>(d.b1 / d.a0);
  b2 = static_cast<float>(d.b2 / d.a0);
  a1 = static_cast<float>(d.a1 / d.a0);
  a2 = static_cast<float>(d.a2 / d.a0);
}

void CIIRFilter::resetCutOffState() {
  for (SectionState& s : state_) s = SectionState{};
}

void CIIRFilter::change_frequency(float freq, int lowpass, float Q) {
  frequency_.store(freq, std::memory_order_relaxed);
  lowpass_.store(lowpass, std::memory_order_relaxed);
  Q_.store(Q, std::memory_order_relaxed);
  changed_.store(1, std::memory_order_release);
}

void CIIRFilter::clear() {
  resetCutOffState();
  std::memset(savedInputs_, 0, sizeof savedInputs_);
}

void CIIRFilter::clearBpmState() {
  std::memset(savedInputs_, 0, sizeof savedInputs_);
  std::memset(output_, 0, sizeof output_);
}

void CIIRFilter::process_CutOff_Filter(float (*samples)[2205][2], int count) {
  bool const changed = changed_.load(std::memory_order_relaxed) && changed_.exchange(0, std::memory_order_acquire);
  float const freq = frequency_.load(std::memory_order_relaxed);
  if (freq == -1.0f) {
    if (changed) resetCutOffState();
    return;
  }
  if (changed) {
    int const type = lowpass_.load(std::memory_order_relaxed) ? Biquad::kLowPass : Biquad::kHighPass;
    resonant_.design(freq, Q_.load(std::memory_order_relaxed), type);
    plain_.design(freq, kPlainQ, type);
  }
  int const frames = count / 4;
  if (frames <= 0) return;
  float* data = &(*samples)[0][0];
  // All four sections in one pass over the frames: the two channels' recursions and the two
  // sections of each overlap in the processor instead of running one after the other.
  Section const r = resonant_, p = plain_;
  SectionState l0 = state_[0], l1 = state_[1], r0 = state_[2], r1 = state_[3];
  for (int n = 0; n < frames; ++n) {
    float* frame = data + 2 * n;
    frame[0] = step(p, l1, step(r, l0, frame[0]));
    frame[1] = step(p, r1, step(r, r0, frame[1]));
  }
  state_[0] = l0, state_[1] = l1, state_[2] = r0, state_[3] = r1;
  // A NaN or infinity that got into the recursion would come out of every later block: a
  // block that ends on one lets the filter start again from silence.
  if (!std::isfinite(data[2 * frames - 2]) || !std::isfinite(data[2 * frames - 1])) resetCutOffState();
}

void CIIRFilter::process_BPM_Filter(float (*samples)[8824], int count) {
  if (changed_.load(std::memory_order_relaxed) && changed_.exchange(0, std::memory_order_acquire)) {
    calculate_CHEBYSHEV_COEFFICIENTS(frequency_.load(std::memory_order_relaxed) / 44100.0f,
                                     lowpass_.load(std::memory_order_relaxed), Q_.load(std::memory_order_relaxed));
  }
  // The work arrays hold kMaxBpmSamples + 1 values; nothing larger is filtered.
  if (count < 2 || count > kMaxBpmSamples) return;
  float* data = *samples;
  bool allSame = true;
  for (int n = 1; n < count && allSame; ++n) allSame = data[n] == data[0];
  if (allSame) return;

  std::memcpy(input_, data, sizeof(float) * static_cast<size_t>(count));
  // The three sections in one pass over the samples: each computes the same products and sums
  // as when it ran over the whole block alone, so the outputs are the same, while the
  // processor overlaps the three recursions instead of waiting on one at a time.
  ChebyshevSection const c0 = chebyshev_[0], c1 = chebyshev_[1], c2 = chebyshev_[2];
  float* out0 = output_[0];
  float* out1 = output_[1];
  float* out2 = output_[2];
  // The outputs before this block are the last two each section left in its array.
  float a1 = savedInputs_[0][0], a2 = savedInputs_[0][1], p1 = out0[count - 1], p2 = out0[count - 2];
  float b1 = savedInputs_[1][0], b2 = savedInputs_[1][1], q1 = out1[count - 1], q2 = out1[count - 2];
  float d1 = savedInputs_[2][0], d2 = savedInputs_[2][1], r1 = out2[count - 1], r2 = out2[count - 2];
  for (int n = 0; n < count; ++n) {
    float const x = input_[n];
    float const y = c0.a0 * x + c0.a1 * a1 + c0.a2 * a2 + c0.b1 * p1 + c0.b2 * p2;
    float const z = c1.a0 * y + c1.a1 * b1 + c1.a2 * b2 + c1.b1 * q1 + c1.b2 * q2;
    float const w = c2.a0 * z + c2.a1 * d1 + c2.a2 * d2 + c2.b1 * r1 + c2.b2 * r2;
    out0[n] = y;
    out1[n] = z;
    out2[n] = w;
    a2 = a1, a1 = x, p2 = p1, p1 = y;
    b2 = b1, b1 = y, q2 = q1, q1 = z;
    d2 = d1, d1 = z, r2 = r1, r1 = w;
  }
  savedInputs_[0][0] = a1, savedInputs_[0][1] = a2;
  savedInputs_[1][0] = b1, savedInputs_[1][1] = b2;
  savedInputs_[2][0] = d1, savedInputs_[2][1] = d2;
  for (int n = 0; n < count; ++n) data[n] = out2[n] * 0.1666667f;
}

void CIIRFilter::calculate_CHEBYSHEV_COEFFICIENTS(float fc, int lowpass, float ripple) {
  double const pr = ripple;
  for (int p = 1; p <= 3; ++p) {
    double const angle = M_PI / 12.0 + (p - 1) * M_PI / 6.0;
    double rp = -std::cos(angle);
    double ip = std::sin(angle);
    if (pr != 0.0) {
      double const es = std::sqrt(std::pow(100.0 / (100.0 - pr), 2.0) - 1.0);
      double const vx = std::log(1.0 / es + std::sqrt(1.0 / (es * es) + 1.0)) / 6.0;
      double kx = std::log(1.0 / es + std::sqrt(1.0 / (es * es) - 1.0)) / 6.0;
      kx = (std::exp(kx) + std::exp(-kx)) / 2.0;
      rp = rp * ((std::exp(vx) - std::exp(-vx)) / 2.0) / kx;
      ip = ip * ((std::exp(vx) + std::exp(-vx)) / 2.0) / kx;
    }
    double const t = 2.0 * std::tan(0.5);
    double const w = 2.0 * M_PI * fc;
    double const m = rp * rp + ip * ip;
    double d = 4.0 - 4.0 * rp * t + m * t * t;
    double const x0 = t * t / d;
    double const x1 = 2.0 * t * t / d;
    double const x2 = t * t / d;
    double const y1 = (8.0 - 2.0 * m * t * t) / d;
    double const y2 = (-4.0 - 4.0 * rp * t - m * t * t) / d;
    double const k = lowpass ? std::sin(0.5 - w / 2.0) / std::sin(0.5 + w / 2.0)
                             : -std::cos(w / 2.0 + 0.5) / std::cos(w / 2.0 - 0.5);
    d = 1.0 + y1 * k - y2 * k * k;
    double const a0 = (x0 - x1 * k + x2 * k * k) / d;
    double a1 = (-2.0 * x0 * k + x1 + x1 * k * k - 2.0 * x2 * k) / d;
    double const a2 = (x0 * k * k - x1 * k + x2) / d;
    double b1 = (2.0 * k + y1 + y1 * k * k - 2.0 * y2 * k) / d;
    double const b2 = (-k * k - y1 * k + y2) / d;
    if (!lowpass) {
      a1 = -a1;
      b1 = -b1;
    }
    chebyshev_[p - 1] = {static_cast<float>(a0), static_cast<float>(a1), static_cast<float>(a2),
                         static_cast<float>(b1), static_cast<float>(b2)};
  }
}

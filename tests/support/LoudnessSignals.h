// Generated test signals for loudness measurement, shared by the loudness tests and by the
// benchmark that writes them out for reference tools. Everything is deterministic (own noise
// generator, fixed seeds) and quantised to 16-bit values, so the same samples reach our
// analysis and the reference tools' 16-bit files.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace loudness_signals {

constexpr int RATE = 44100;

// Uniform noise in [-1, 1) from a 64-bit mixer: reproducible on every platform.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  double next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0;  // 2^52
  }

 private:
  uint64_t state_;
};

inline double dbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// Samples in the 16-bit range, already rounded to whole values.
inline std::vector<float> quantised(const std::vector<double>& x) {
  std::vector<float> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    double v = std::round(x[i] * 32767.0);
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    out[i] = static_cast<float>(v);
  }
  return out;
}

inline std::vector<double> sine(double hz, double db, double seconds) {
  std::vector<double> x(static_cast<size_t>(seconds * RATE));
  double a = dbToAmplitude(db);
  for (size_t i = 0; i < x.size(); ++i) x[i] = a * std::sin(2.0 * std::numbers::pi * hz * i / RATE);
  return x;
}

inline std::vector<double> noise(double db, double seconds, uint64_t seed) {
  std::vector<double> x(static_cast<size_t>(seconds * RATE));
  Noise n(seed);
  double a = dbToAmplitude(db);
  for (double& v : x) v = a * n.next();
  return x;
}

// Noise switched on and off every half second.
inline std::vector<double> noiseBursts(double db, double seconds, uint64_t seed) {
  std::vector<double> x = noise(db, seconds, seed);
  for (size_t i = 0; i < x.size(); ++i)
    if ((i / (RATE / 2)) % 2 == 1) x[i] = 0.0;
  return x;
}

// A music-like mix: a bass line, a minor triad with harmonics, and a noisy hi-hat on the
// beat, each note with a decaying envelope.
inline std::vector<double> musicMix(double db, double seconds, uint64_t seed) {
  std::vector<double> x(static_cast<size_t>(seconds * RATE));
  Noise n(seed);
  const double beat = RATE * 0.5;
  const double bass[4] = {55.0, 43.65, 65.41, 49.0};
  const double chord[3] = {220.0, 261.63, 329.63};
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / RATE;
    int b = static_cast<int>(i / beat);
    double inBeat = (i - b * beat) / RATE;
    double env = std::exp(-inBeat * 4.0);
    double v = 0.5 * env * std::sin(2.0 * std::numbers::pi * bass[(b / 2) % 4] * t);
    for (double f : chord)
      for (int h = 1; h <= 3; ++h) v += 0.12 / h * std::sin(2.0 * std::numbers::pi * f * h * t);
    v += 0.2 * std::exp(-inBeat * 40.0) * n.next();
    x[i] = v;
  }
  double a = dbToAmplitude(db);
  for (double& v : x) v *= a;
  return x;
}

// A logarithmic sweep from 40 Hz to 12 kHz.
inline std::vector<double> sweep(double db, double seconds) {
  std::vector<double> x(static_cast<size_t>(seconds * RATE));
  double a = dbToAmplitude(db);
  double k = std::log(12000.0 / 40.0);
  double phase = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    double f = 40.0 * std::exp(k * i / x.size());
    phase += 2.0 * std::numbers::pi * f / RATE;
    x[i] = a * std::sin(phase);
  }
  return x;
}

struct Signal {
  std::string name;
  std::vector<float> samples;  // mono, 16-bit range
};

inline std::vector<Signal> referenceSignals() {
  return {
      {"noise_m20", quantised(noise(-20.0, 6.0, 1))},
      {"noise_m6", quantised(noise(-6.0, 6.0, 2))},
      {"noise_bursts_m12", quantised(noiseBursts(-12.0, 6.0, 3))},
      {"sine1k_m3", quantised(sine(1000.0, -3.0, 6.0))},
      {"sine100_m12", quantised(sine(100.0, -12.0, 6.0))},
      {"sine5k_m24", quantised(sine(5000.0, -24.0, 6.0))},
      {"mix_m6", quantised(musicMix(-6.0, 8.0, 4))},
      {"mix_m14", quantised(musicMix(-14.0, 8.0, 5))},
      {"mix_m30", quantised(musicMix(-30.0, 8.0, 6))},
      {"sweep_m10", quantised(sweep(-10.0, 8.0))},
  };
}

}  // namespace loudness_signals

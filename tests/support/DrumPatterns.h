// Generated rhythmic audio at known tempos for the tempo and beat analysis: click tracks and
// drum-like patterns (kick on the beat, off-beat hats with optional swing, a bass tone), with
// optional noise and silence at both ends. Deterministic (fixed-seed noise), mono, 44.1 kHz,
// full scale 1.0. The true beat positions come with the audio.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace drum_patterns {

constexpr int RATE = 44100;

struct Pattern {
  double bpm = 120.0;
  double seconds = 30.0;
  bool clicksOnly = false;    // short clicks on the beats and nothing else
  double swing = 0.0;         // off-beat hats delayed by this fraction of a beat
  double noise = 0.0;         // white noise amplitude
  double leadSilence = 0.0;   // seconds before the first beat
  double tailSilence = 0.0;   // seconds of silence at the end
  uint32_t seed = 1;
};

struct Track {
  std::vector<float> samples;
  std::vector<double> beatFrames;  // frame of every beat's attack
};

class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  float next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(static_cast<double>(z >> 40) / 8388608.0 - 1.0);  // 2^23
  }

 private:
  uint64_t state_;
};

inline void addKick(std::vector<float>& out, size_t at, float gain) {
  // A pitch-swept sine with a fast decay: 150 Hz falling towards 50 Hz over 120 ms.
  double phase = 0.0;
  size_t const length = RATE * 3 / 10;
  for (size_t i = 0; i < length && at + i < out.size(); ++i) {
    double const t = static_cast<double>(i) / RATE;
    double const freq = 50.0 + 100.0 * std::exp(-t / 0.04);
    phase += 2.0 * std::numbers::pi * freq / RATE;
    out[at + i] += gain * static_cast<float>(std::sin(phase) * std::exp(-t / 0.09));
  }
}

inline void addHat(std::vector<float>& out, size_t at, float gain, Noise& noise) {
  // Differentiated noise (a high-passed burst) with a 15 ms decay.
  float previous = 0.0f;
  size_t const length = RATE / 15;
  for (size_t i = 0; i < length && at + i < out.size(); ++i) {
    float const n = noise.next();
    out[at + i] += gain * (n - previous) * 0.5f * static_cast<float>(std::exp(-static_cast<double>(i) / (RATE * 0.015)));
    previous = n;
  }
}

inline void addClick(std::vector<float>& out, size_t at) {
  size_t const length = RATE / 200;  // 5 ms of 1 kHz
  for (size_t i = 0; i < length && at + i < out.size(); ++i)
    out[at + i] += 0.8f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / RATE));
}

inline Track generate(Pattern const& p) {
  Track track;
  auto const total = static_cast<size_t>(std::lround(p.seconds * RATE));
  track.samples.assign(total, 0.0f);
  Noise noise(p.seed);
  double const beatFrames = 60.0 * RATE / p.bpm;
  double const musicEnd = (p.seconds - p.tailSilence) * RATE;
  double const bassFreqs[4] = {55.0, 55.0, 65.41, 49.0};
  for (int beat = 0;; ++beat) {
    double const at = p.leadSilence * RATE + beat * beatFrames;
    if (at + beatFrames > musicEnd) break;
    track.beatFrames.push_back(at);
    auto const start = static_cast<size_t>(std::lround(at));
    if (p.clicksOnly) {
      addClick(track.samples, start);
      continue;
    }
    addKick(track.samples, start, beat % 4 == 0 ? 0.8f : 0.7f);
    auto const offbeat = static_cast<size_t>(std::lround(at + beatFrames * (0.5 + p.swing)));
    addHat(track.samples, offbeat, 0.3f, noise);
    // A bass note under each beat's second half, changing every bar.
    double const freq = bassFreqs[(beat / 4) % 4];
    size_t const from = static_cast<size_t>(std::lround(at + beatFrames * 0.5));
    size_t const to = std::min(total, static_cast<size_t>(std::lround(at + beatFrames * 0.95)));
    for (size_t i = from; i < to; ++i) {
      double const env = std::sin(std::numbers::pi * static_cast<double>(i - from) / static_cast<double>(to - from));
      track.samples[i] += 0.2f * static_cast<float>(env * std::sin(2.0 * std::numbers::pi * freq * i / RATE));
    }
  }
  if (p.noise > 0.0) {
    for (auto& s : track.samples) s += static_cast<float>(p.noise) * noise.next();
  }
  return track;
}

}  // namespace drum_patterns

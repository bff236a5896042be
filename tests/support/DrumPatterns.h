// Generated rhythmic audio at known tempos for the tempo and beat analysis: click tracks and
// drum-like grooves (four on the floor with off-beat hats and a bass tone; a backbeat with the
// snare on 2 and 4, with or without kick; half time), with optional swing, noise, silence at
// both ends, and a tempo that jumps or drifts. Deterministic (fixed-seed noise), mono,
// 44.1 kHz, full scale 1.0. The true beat positions come with the audio.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace drum_patterns {

constexpr int RATE = 44100;

enum class Groove {
  FourOnTheFloor,  // kick on every beat, hats on the off-beats, a bass note under each beat
  KicklessFourOnTheFloor,  // the same without the kick: a breakdown's off-beat hats and bass
  Backbeat,        // kick on 1 and 3, snare on 2 and 4, hats on every eighth
  KicklessBackbeat,  // hats on every eighth and the snare on 2 and 4, nothing else
  HalfTime,        // kick on 1, snare on 3, hats on every eighth: the bar feels twice as long
  SnareOnly,       // a snare on every beat and nothing else
};

struct Pattern {
  double bpm = 120.0;
  double seconds = 30.0;
  Groove groove = Groove::FourOnTheFloor;
  // A second tempo: reached at once at `changeAt` (a fraction of the music), or, with `drift`,
  // approached steadily from the first beat to the last. 0 keeps `bpm` throughout.
  double bpmAfter = 0.0;
  double changeAt = 0.5;
  bool drift = false;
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

inline void addSnare(std::vector<float>& out, size_t at, float gain, Noise& noise) {
  // A 190 Hz body under a noise burst, 120 ms.
  size_t const length = RATE * 12 / 100;
  for (size_t i = 0; i < length && at + i < out.size(); ++i) {
    double const t = static_cast<double>(i) / RATE;
    double const body = 0.5 * std::sin(2.0 * std::numbers::pi * 190.0 * t) * std::exp(-t / 0.04);
    double const rattle = 0.6 * noise.next() * std::exp(-t / 0.05);
    out[at + i] += gain * static_cast<float>(body + rattle);
  }
}

inline void addClick(std::vector<float>& out, size_t at) {
  size_t const length = RATE / 200;  // 5 ms of 1 kHz
  for (size_t i = 0; i < length && at + i < out.size(); ++i)
    out[at + i] += 0.8f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / RATE));
}

// The tempo at `at` seconds into the music of `length` seconds.
inline double tempoAt(Pattern const& p, double at, double length) {
  if (p.bpmAfter <= 0.0) return p.bpm;
  if (p.drift) return p.bpm + (p.bpmAfter - p.bpm) * std::clamp(at / length, 0.0, 1.0);
  return at < p.changeAt * length ? p.bpm : p.bpmAfter;
}

inline void addBass(std::vector<float>& out, double at, double beatFrames, double freq) {
  // A bass note under the beat's second half.
  auto const from = static_cast<size_t>(std::lround(at + beatFrames * 0.5));
  size_t const to = std::min(out.size(), static_cast<size_t>(std::lround(at + beatFrames * 0.95)));
  for (size_t i = from; i < to; ++i) {
    double const env = std::sin(std::numbers::pi * static_cast<double>(i - from) / static_cast<double>(to - from));
    out[i] += 0.2f * static_cast<float>(env * std::sin(2.0 * std::numbers::pi * freq * i / RATE));
  }
}

// One beat of the groove, its attack at frame `at`; `beat` counts from 0 at the first one.
inline void addBeat(Pattern const& p, std::vector<float>& out, int beat, double at, double beatFrames, Noise& noise) {
  auto const frame = [](double f) { return static_cast<size_t>(std::lround(f)); };
  auto const offbeat = frame(at + beatFrames * (0.5 + p.swing));
  bool const twoAndFour = beat % 2 == 1;
  switch (p.groove) {
    case Groove::FourOnTheFloor:
    case Groove::KicklessFourOnTheFloor: {
      double const bassFreqs[4] = {55.0, 55.0, 65.41, 49.0};
      if (p.groove == Groove::FourOnTheFloor) addKick(out, frame(at), beat % 4 == 0 ? 0.8f : 0.7f);
      addHat(out, offbeat, 0.3f, noise);
      addBass(out, at, beatFrames, bassFreqs[(beat / 4) % 4]);
      break;
    }
    case Groove::Backbeat:
    case Groove::KicklessBackbeat:
      if (p.groove == Groove::Backbeat && !twoAndFour) addKick(out, frame(at), 0.8f);
      if (twoAndFour) addSnare(out, frame(at), 0.6f, noise);
      addHat(out, frame(at), 0.25f, noise);
      addHat(out, offbeat, 0.2f, noise);
      break;
    case Groove::HalfTime:
      if (beat % 4 == 0) addKick(out, frame(at), 0.8f);
      if (beat % 4 == 2) addSnare(out, frame(at), 0.6f, noise);
      addHat(out, frame(at), 0.25f, noise);
      addHat(out, offbeat, 0.2f, noise);
      break;
    case Groove::SnareOnly:
      addSnare(out, frame(at), beat % 2 == 0 ? 0.6f : 0.5f, noise);
      break;
  }
}

inline Track generate(Pattern const& p) {
  Track track;
  auto const total = static_cast<size_t>(std::lround(p.seconds * RATE));
  track.samples.assign(total, 0.0f);
  Noise noise(p.seed);
  double const musicStart = p.leadSilence * RATE;
  double const musicEnd = (p.seconds - p.tailSilence) * RATE;
  double at = musicStart;
  for (int beat = 0;; ++beat) {
    double const beatFrames = 60.0 * RATE / tempoAt(p, (at - musicStart) / RATE, (musicEnd - musicStart) / RATE);
    // A steady tempo puts every beat on its exact frame rather than on a running sum.
    if (p.bpmAfter <= 0.0) at = musicStart + beat * beatFrames;
    if (at + beatFrames > musicEnd) break;
    track.beatFrames.push_back(at);
    if (p.clicksOnly) addClick(track.samples, static_cast<size_t>(std::lround(at)));
    else addBeat(p, track.samples, beat, at, beatFrames, noise);
    at += beatFrames;
  }
  if (p.noise > 0.0) {
    for (auto& s : track.samples) s += static_cast<float>(p.noise) * noise.next();
  }
  return track;
}

}  // namespace drum_patterns

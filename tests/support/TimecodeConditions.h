// Playing conditions for the timecode decoder, shared by its tests and its benchmark: each
// renders the generated generation-4 timecode at a speed (constant or with wow), in either
// direction, with optional noise, level steps or silence; `measure` runs a decoder handle over
// it the way a live input does (blocks of 512 frames, n / 32 hops each) and sums up what a
// listener of the decoder would see. Header only, so the benchmark can use it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dsp/timecode/CTimecodeGenerator.h"
#include "dsp/timecode/MPVT2State.h"

namespace timecodeconditions {

constexpr double kRate = 44100.0;
constexpr double kFramesPerSecond = kRate / CTimecodeGenerator::kFrameSamples;
constexpr long kBlockFrames = 512;

struct Condition {
  std::string name;
  double speed = 1.0;           // negative: backwards
  double noiseDbDown = 0.0;     // 0: none
  bool wow = false;             // +-1 % at 0.5 Hz
  bool levelSteps = false;      // gain 1, 0.3, 0.1, 1, ... each half second
  bool silence = false;
  bool clean() const { return noiseDbDown == 0.0 && !wow && !levelSteps && !silence; }
};

inline std::vector<Condition> allConditions() {
  std::vector<Condition> list;
  for (double speed : {0.5, 0.92, 1.0, 1.08, 1.5})
    for (double direction : {1.0, -1.0}) {
      char name[32];
      std::snprintf(name, sizeof name, "speed %+.2f", speed * direction);
      list.push_back({name, speed * direction});
    }
  list.push_back({"noise -40 dB", 1.0, 40.0});
  list.push_back({"noise -20 dB", 1.0, 20.0});
  list.push_back({"wow 1% 0.5 Hz", 1.0, 0.0, true});
  list.push_back({"level steps", 1.0, 0.0, false, true});
  list.push_back({"silence", 1.0, 0.0, false, false, true});
  return list;
}

struct Signal {
  std::vector<float> left, right;
  std::vector<double> speedAt;     // per sample
  std::vector<double> positionAt;  // record position (frames) per sample
};

inline Signal render(const Condition& c, double seconds) {
  long n = long(seconds * kRate);
  Signal s;
  s.left.resize(size_t(n));
  s.right.resize(size_t(n));
  s.speedAt.resize(size_t(n));
  s.positionAt.resize(size_t(n));
  CTimecodeGenerator generator(20000.0);
  std::mt19937 random(11);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  // The generated signal's RMS is about 0.4 (the carrier) on each channel.
  float noise = c.noiseDbDown > 0.0 ? float(0.4 * std::pow(10.0, -c.noiseDbDown / 20.0)) : 0.0f;
  for (long i = 0; i < n; ++i) {
    double t = i / kRate;
    double speed = c.speed * (c.wow ? 1.0 + 0.01 * std::sin(2.0 * 3.14159265358979 * 0.5 * t) : 1.0);
    static constexpr double kSteps[4] = {1.0, 0.3, 0.1, 1.0};
    double gain = c.silence ? 0.0 : (c.levelSteps ? kSteps[long(t * 2.0) % 4] : 1.0);
    s.positionAt[size_t(i)] = generator.position();
    s.speedAt[size_t(i)] = c.silence ? 0.0 : speed;
    generator.render(&s.left[size_t(i)], &s.right[size_t(i)], 1, speed, gain);
    if (noise > 0.0f) {
      s.left[size_t(i)] += noise * gauss(random);
      s.right[size_t(i)] += noise * gauss(random);
    }
  }
  return s;
}

struct Result {
  double meanSpeedError = 0.0;  // mean of (measured - expected) / |expected|, settled hops
  double speedJitter = 0.0;     // RMS of the same
  double meanSpeed = 0.0;
  double correctDirection = 0.0;  // share of settled hops whose sign agrees
  double positionsPerSecond = 0.0;
  long positionsWrong = 0;  // off by more than 1 from the record, after the decoder's latency
  double positionRate = 0.0;  // decoded positions' slope, frames per second
  double meanLevel = 0.0;
};

// Runs a generation-4 handle over the signal.
inline Result measure(MPVT2State* handle, const Signal& s) {
  long n = long(s.left.size());
  std::vector<double> speeds(kBlockFrames / 32), levels(kBlockFrames / 32), positions(kBlockFrames / 32);
  std::vector<double> decoded, truth, times;
  double errorSum = 0.0, errorSquares = 0.0, speedSum = 0.0, levelSum = 0.0;
  long settled = 0, agree = 0, hops = 0;
  for (long at = 0; at + kBlockFrames <= n; at += kBlockFrames) {
    long count = kBlockFrames / 32;
    mpvt2::processBuffer(handle, &s.left[size_t(at)], &s.right[size_t(at)], kBlockFrames, speeds.data(),
                         levels.data(), positions.data(), &count);
    for (long h = 0; h < count; ++h, ++hops) {
      long sample = at + h * 32;
      double expected = s.speedAt[size_t(sample)];
      levelSum += levels[size_t(h)];
      if (sample > long(0.25 * kRate) && expected != 0.0) {
        double e = (speeds[size_t(h)] - expected) / std::fabs(expected);
        errorSum += e;
        errorSquares += e * e;
        speedSum += speeds[size_t(h)];
        agree += (speeds[size_t(h)] > 0.0) == (expected > 0.0);
        ++settled;
      }
      if (positions[size_t(h)] >= 0.0) {
        decoded.push_back(positions[size_t(h)]);
        truth.push_back(s.positionAt[size_t(sample)]);
        times.push_back(sample / kRate);
      }
    }
  }
  Result r;
  if (settled > 0) {
    r.meanSpeedError = errorSum / settled;
    r.speedJitter = std::sqrt(errorSquares / settled);
    r.meanSpeed = speedSum / settled;
    r.correctDirection = double(agree) / settled;
  }
  r.meanLevel = hops > 0 ? levelSum / hops : 0.0;
  r.positionsPerSecond = decoded.size() / (n / kRate);
  if (decoded.size() >= 2) {
    std::vector<double> offsets(decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i) offsets[i] = decoded[i] - truth[i];
    std::vector<double> sorted = offsets;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    double latency = sorted[sorted.size() / 2];
    double st = 0, sp = 0, stt = 0, stp = 0;
    long used = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
      if (std::fabs(offsets[i] - latency) > 1.0) {
        ++r.positionsWrong;
        continue;
      }
      st += times[i];
      sp += decoded[i];
      stt += times[i] * times[i];
      stp += times[i] * decoded[i];
      ++used;
    }
    double denominator = used * stt - st * st;
    if (used >= 2 && denominator > 0.0) r.positionRate = (used * stp - st * sp) / denominator;
  }
  return r;
}

inline MPVT2State* generationFourHandle() {
  MPVT2State* handle = mpvt2::createNew(8 * int(kBlockFrames), kRate);
  mpvt2::setVinylGeneration(handle, 4);
  mpvt2::setCutoffSharpness(handle, 1.0);
  mpvt2::setAbsoluteMode(handle, true);
  return handle;
}

// `extra` names a last column (the benchmark's multiple of real time), printed by the caller.
inline void printHeader(const char* extra = "") {
  std::printf("%-16s %12s %10s %9s %10s %8s %11s %7s %s\n", "condition", "speed err %", "jitter %", "direction",
              "pos/s", "wrong", "pos rate", "level", extra);
}

// Leaves the line open when `more` is set, for the caller's last column.
inline void printRow(const Condition& c, const Result& r, bool more = false) {
  std::printf("%-16s %12.3f %10.3f %9s %10.1f %8ld %11.2f %7.3f%s", c.name.c_str(), 100.0 * r.meanSpeedError,
              100.0 * r.speedJitter, c.silence ? "-" : (r.correctDirection > 0.99 ? (c.speed > 0 ? "fwd" : "rev") : "mixed"),
              r.positionsPerSecond, r.positionsWrong, r.positionRate, r.meanLevel, more ? " " : "\n");
}

}  // namespace timecodeconditions

// The generated tempo corpus shared by the accuracy tests and the tempo benchmark: drum-like
// patterns at whole and fractional tempos, short tracks of 9 to 35 s, swing, noise and silence
// at both ends. Each entry names the tempo a detector should report in mode -1 (76..150 BPM),
// which for 174 BPM is the half tempo.
#pragma once

#include "tests/support/DrumPatterns.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tempo_corpus {

struct Entry {
  std::string name;
  drum_patterns::Pattern pattern;
  double expectedBpm;  // in mode -1
};

inline Entry entry(double bpm, double seconds, double swing, double noise, double silence, double expected) {
  Entry e;
  e.pattern.bpm = bpm;
  e.pattern.seconds = seconds;
  e.pattern.swing = swing;
  e.pattern.noise = noise;
  e.pattern.leadSilence = silence;
  e.pattern.tailSilence = silence;
  e.pattern.seed = static_cast<uint32_t>(bpm * 10 + seconds);
  e.expectedBpm = expected;
  char name[96];
  std::snprintf(name, sizeof name, "%.1fbpm_%gs%s%s", bpm, seconds, swing > 0 ? "_swing" : "", noise > 0 ? "_noise" : "");
  e.name = name;
  return e;
}

// The quick corpus of the tests (about two minutes of audio).
inline std::vector<Entry> quick() {
  return {entry(90, 35, 0, 0.05, 1, 90),       entry(120, 15, 0, 0.05, 1, 120),
          entry(127.5, 35, 0, 0.05, 1, 127.5), entry(128, 10, 0.08, 0.05, 0.5, 128),
          entry(140, 35, 0.1, 0.1, 1, 140),    entry(174, 15, 0, 0.05, 1, 87),
          entry(100.3, 35, 0, 0.05, 2, 100.3)};
}

// The benchmark corpus: the same kinds of material as 5-minute tracks.
inline std::vector<Entry> full(double seconds) {
  std::vector<Entry> v;
  for (double bpm : {90.0, 120.0, 127.5, 128.0, 140.0, 174.0})
    v.push_back(entry(bpm, seconds, bpm == 140.0 ? 0.1 : 0.0, 0.05, 2, bpm > 150 ? bpm / 2 : bpm));
  return v;
}

}  // namespace tempo_corpus

// The generated tempo corpus shared by the accuracy tests and the tempo benchmark: drum-like
// grooves at whole and fractional tempos, short tracks of 10 to 40 s, swing, noise and silence
// at both ends, tempos just outside the range, jumps and a drift. Each entry names the tempo a
// detector should report in mode -1 (76..150 BPM): a tempo outside the range counts in the
// range's octave (174 as 87, 74 as 148, 155 as 77.5). A track that jumps between two tempos an
// octave apart has one answer, the octave both halves share in the range (70 -> 140 is 140
// throughout; 160 -> 80 is 80); the jump breaks the beats' phase, so an answer within 1 BPM of
// it is right. A drifting tempo has no single right value: any tempo the track passes through
// is right, and an octave of it is wrong.
#pragma once

#include "tests/support/DrumPatterns.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tempo_corpus {

struct Entry {
  std::string name;
  drum_patterns::Pattern pattern;
  double expectedBpm;   // in mode -1
  double spread = 0.0;  // how far a right answer may lie from expectedBpm by the material itself
  // Whether the beats are a steady grid at the played tempo, so the marks can be scored.
  bool steadyAtPlayedTempo() const { return pattern.bpmAfter <= 0.0 && expectedBpm == pattern.bpm; }
};

inline const char* grooveName(drum_patterns::Groove g) {
  switch (g) {
    case drum_patterns::Groove::Backbeat: return "_backbeat";
    case drum_patterns::Groove::KicklessBackbeat: return "_kickless";
    case drum_patterns::Groove::HalfTime: return "_halftime";
    default: return "";
  }
}

inline Entry entry(double bpm, double seconds, double swing, double noise, double silence, double expected,
                   drum_patterns::Groove groove = drum_patterns::Groove::FourOnTheFloor) {
  Entry e;
  e.pattern.bpm = bpm;
  e.pattern.seconds = seconds;
  e.pattern.swing = swing;
  e.pattern.noise = noise;
  e.pattern.leadSilence = silence;
  e.pattern.tailSilence = silence;
  e.pattern.groove = groove;
  e.pattern.seed = static_cast<uint32_t>(bpm * 10 + seconds);
  e.expectedBpm = expected;
  char name[96];
  std::snprintf(name, sizeof name, "%.1fbpm_%gs%s%s%s", bpm, seconds, grooveName(groove), swing > 0 ? "_swing" : "",
                noise > 0 ? "_noise" : "");
  e.name = name;
  return e;
}

// A track whose tempo goes from `bpm` to `after`: at once at `changeAt`, or drifting.
inline Entry change(double bpm, double after, double seconds, double changeAt, bool drift, double expected,
                    double spread) {
  Entry e = entry(bpm, seconds, 0, 0.05, 1, expected);
  e.pattern.bpmAfter = after;
  e.pattern.changeAt = changeAt;
  e.pattern.drift = drift;
  e.spread = spread;
  char name[96];
  std::snprintf(name, sizeof name, "%.0fto%.0fbpm_%gs%s_noise", bpm, after, seconds, drift ? "_drift" : "");
  e.name = name;
  return e;
}

// The quick corpus of the tests (about seven minutes of audio).
inline std::vector<Entry> quick() {
  using drum_patterns::Groove;
  return {entry(90, 35, 0, 0.05, 1, 90),
          entry(120, 15, 0, 0.05, 1, 120),
          entry(127.5, 35, 0, 0.05, 1, 127.5),
          entry(128, 10, 0.08, 0.05, 0.5, 128),
          entry(140, 35, 0.1, 0.1, 1, 140),
          entry(174, 15, 0, 0.05, 1, 87),
          entry(100.3, 35, 0, 0.05, 2, 100.3),
          entry(120, 35, 0, 0.05, 1, 120, Groove::Backbeat),
          entry(120, 35, 0, 0.05, 1, 120, Groove::KicklessBackbeat),
          entry(140, 35, 0, 0.05, 1, 140, Groove::HalfTime),
          entry(74, 35, 0, 0.05, 1, 148),
          entry(155, 35, 0, 0.05, 1, 77.5),
          change(70, 140, 40, 0.4, false, 140, 1.0),
          change(160, 80, 40, 0.6, false, 80, 1.0),
          change(120, 124, 40, 0.0, true, 122, 2.0)};
}

// The benchmark corpus: the same kinds of material as 5-minute tracks.
inline std::vector<Entry> full(double seconds) {
  using drum_patterns::Groove;
  std::vector<Entry> v;
  for (double bpm : {90.0, 120.0, 127.5, 128.0, 140.0, 174.0})
    v.push_back(entry(bpm, seconds, bpm == 140.0 ? 0.1 : 0.0, 0.05, 2, bpm > 150 ? bpm / 2 : bpm));
  v.push_back(entry(120, seconds, 0, 0.05, 2, 120, Groove::Backbeat));
  v.push_back(entry(120, seconds, 0, 0.05, 2, 120, Groove::KicklessBackbeat));
  v.push_back(entry(140, seconds, 0, 0.05, 2, 140, Groove::HalfTime));
  v.push_back(change(70, 140, seconds, 0.4, false, 140, 1.0));
  v.push_back(change(120, 124, seconds, 0.0, true, 122, 2.0));
  return v;
}

}  // namespace tempo_corpus

// Generated music with known truth for the beat-placement accuracy of the tempo detectors: one
// or more tracks per class of material (clicks, four on the floor, snare only, a syncopated
// groove, soft-attack chords, pads, long tracks with breakdowns, tempo steps), each with the
// frame of every beat's attack. Chords and pads have no drums at all: their beats are the
// starts of notes whose amplitude ramps up over tens of milliseconds. Deterministic, mono,
// 44.1 kHz, full scale 1.0.
//
// The truth of a beat is the first frame of its attack: where a click, a drum or a note starts
// (for a note, where its amplitude ramp starts from zero). Beats in a breakdown without any
// attack are still beats: the grid runs on through it.
#pragma once

#include "tests/support/DrumPatterns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace beat_corpus {

using drum_patterns::RATE;

struct Track {
  std::string name;
  std::string kind;             // the class of material, a row of the accuracy table
  std::vector<float> samples;      // interleaved
  std::vector<double> beatFrames;  // every beat, attack or not
  double bpm = 0.0;             // the one tempo of a steady track; 0 when it changes
  std::vector<double> tempos;   // every tempo the track plays at
  int channels = 1;
};

// How a note's amplitude climbs from 0 to full over its attack: a straight ramp, an S-curve (a
// raised cosine: slow out of silence, slow into the top), a synthesizer's exponential charge
// (fast at first, then levelling off) and a square-law curve (slow at first).
enum class AttackShape { Linear, SCurve, Exponential, Quadratic };

inline double attackLevel(AttackShape shape, double x) {
  switch (shape) {
    case AttackShape::Linear: return x;
    case AttackShape::SCurve: return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    case AttackShape::Exponential: return (1.0 - std::exp(-4.0 * x)) / (1.0 - std::exp(-4.0));
    case AttackShape::Quadratic: return x * x;
  }
  return x;
}

inline const char* attackShapeName(AttackShape shape) {
  switch (shape) {
    case AttackShape::Linear: return "linear";
    case AttackShape::SCurve: return "s-curve";
    case AttackShape::Exponential: return "exponential";
    case AttackShape::Quadratic: return "quadratic";
  }
  return "";
}

// A note of `partials` harmonics of `hz` (amplitudes 1/k) whose amplitude climbs from 0 over
// attackMs (in the given shape), holds for holdFrames, and then decays exponentially (decayMs)
// for as long as `lengthFrames` allows. Its oscillator runs free: the note starts at `phase`
// (radians) of its fundamental, as a synthesizer's free-running oscillators do.
struct Note {
  double phase = 0.0;
  double hz = 220.0;
  double gain = 0.2;
  double attackMs = 20.0;
  double holdFrames = 0.0;
  double decayMs = 120.0;
  int partials = 4;
  AttackShape shape = AttackShape::Linear;
};

inline void addNote(std::vector<float>& out, double start, double lengthFrames, Note const& n) {
  auto const from = static_cast<size_t>(std::lround(start));
  double const attack = n.attackMs * RATE / 1000.0;
  double const decay = n.decayMs * RATE / 1000.0;
  auto const length = static_cast<size_t>(lengthFrames);
  for (size_t i = 0; i < length && from + i < out.size(); ++i) {
    double const t = static_cast<double>(i);
    double env = t < attack ? attackLevel(n.shape, t / attack) : 1.0;
    if (t > attack + n.holdFrames) {
      env = std::exp(-(t - attack - n.holdFrames) / decay);
      if (env < 1e-4) break;
    }
    double v = 0.0;
    for (int k = 1; k <= n.partials; ++k) v += std::sin(2.0 * std::numbers::pi * n.hz * k * t / RATE + k * n.phase) / k;
    out[from + i] += static_cast<float>(n.gain * env * v);
  }
}

// A minor-key progression (Am F C G), three notes a chord, in Hz.
inline const double* chordOf(int index) {
  static const double chords[4][3] = {
      {220.00, 261.63, 329.63}, {174.61, 220.00, 261.63}, {261.63, 329.63, 392.00}, {196.00, 246.94, 293.66}};
  return chords[index % 4];
}

inline void addChord(std::vector<float>& out, double start, double lengthFrames, int chord, Note note,
                     drum_patterns::Noise& phases) {
  for (int k = 0; k < 3; ++k) {
    note.hz = chordOf(chord)[k];
    note.phase = std::numbers::pi * phases.next();
    addNote(out, start, lengthFrames, note);
  }
}

inline void addNoise(std::vector<float>& out, double amplitude, uint32_t seed) {
  drum_patterns::Noise noise(seed);
  for (auto& s : out) s += static_cast<float>(amplitude) * noise.next();
}

// The beats of a steady tempo from `firstFrame` for `count` beats.
inline std::vector<double> grid(double firstFrame, double bpm, int count) {
  std::vector<double> beats;
  for (int k = 0; k < count; ++k) beats.push_back(firstFrame + k * 60.0 * RATE / bpm);
  return beats;
}

inline Track drums(std::string name, std::string kind, drum_patterns::Pattern const& p) {
  drum_patterns::Track t = drum_patterns::generate(p);
  return {std::move(name), std::move(kind), std::move(t.samples), std::move(t.beatFrames), p.bpm, {p.bpm}, 1};
}

// Chords of `note` on every beat from half a second on, the chord moving on every `beatsPerChord`
// beats, each lasting `lengthBeats` beats at the most, over a little noise.
inline Track chordTrack(std::string kind, std::string name, double bpm, double seconds, Note note, int beatsPerChord,
                        double lengthBeats, double noise, uint32_t seed) {
  Track t{std::move(name), std::move(kind), std::vector<float>(static_cast<size_t>(seconds * RATE), 0.0f), {}, bpm, {bpm}};
  double const beat = 60.0 * RATE / bpm;
  int const count = static_cast<int>((seconds - 1.5) * RATE / beat);
  t.beatFrames = grid(0.5 * RATE + 37, bpm, count);
  drum_patterns::Noise phases(seed);
  for (int k = 0; k < count; ++k)
    addChord(t.samples, t.beatFrames[static_cast<size_t>(k)], lengthBeats * beat, k / beatsPerChord, note, phases);
  addNoise(t.samples, noise, seed);
  return t;
}

inline std::string chordName(const char* what, double bpm, double attackMs, AttackShape shape) {
  std::string name = std::string(what) + "_" + std::to_string(static_cast<int>(bpm)) + "bpm_" +
                     std::to_string(static_cast<int>(attackMs)) + "ms";
  return shape == AttackShape::Linear ? name : name + "_" + attackShapeName(shape);
}

// Chord stabs on every beat (a new chord every bar) with a soft attack and a short decay.
inline Track softChords(double bpm, double seconds, double attackMs, uint32_t seed,
                        AttackShape shape = AttackShape::Linear) {
  Note note;
  note.attackMs = attackMs;
  note.shape = shape;
  note.gain = 0.15;
  note.decayMs = 90.0;
  note.holdFrames = 0.1 * 60.0 * RATE / bpm;
  return chordTrack("soft-attack chords", chordName("chords", bpm, attackMs, shape), bpm, seconds, note, 4, 1.0, 0.01,
                    seed);
}

// Pads: a new chord on every beat that swells up slowly and fades out quickly just before the
// next one comes in.
inline Track pads(double bpm, double seconds, double attackMs, uint32_t seed, AttackShape shape = AttackShape::Linear) {
  Note note;
  note.attackMs = attackMs;
  note.shape = shape;
  note.gain = 0.12;
  note.partials = 3;
  note.decayMs = 12.0;
  note.holdFrames = 0.85 * 60.0 * RATE / bpm - attackMs * RATE / 1000.0;
  return chordTrack("pads", chordName("pads", bpm, attackMs, shape), bpm, seconds, note, 1, 1.0, 0.005, seed);
}

// A syncopated groove: kick on 1, the "and" of 2 and on 3, snare on 2 and 4, sixteenth hats
// with accents off the beat, a bass on the off-beats. The beats stay on the quarter notes.
inline Track syncopated(double bpm, double seconds, uint32_t seed) {
  Track t{"syncopated_" + std::to_string(static_cast<int>(bpm)) + "bpm", "syncopated",
          std::vector<float>(static_cast<size_t>(seconds * RATE), 0.0f), {}, bpm, {bpm}};
  double const beat = 60.0 * RATE / bpm;
  int const count = static_cast<int>((seconds - 1.5) * RATE / beat);
  t.beatFrames = grid(0.75 * RATE + 61, bpm, count);
  drum_patterns::Noise noise(seed);
  auto const at = [](double f) { return static_cast<size_t>(std::lround(f)); };
  for (int k = 0; k < count; ++k) {
    double const b = t.beatFrames[static_cast<size_t>(k)];
    int const inBar = k % 4;
    if (inBar == 0 || inBar == 2) drum_patterns::addKick(t.samples, at(b), 0.8f);
    if (inBar == 1) drum_patterns::addKick(t.samples, at(b + 0.5 * beat), 0.7f);
    if (inBar == 1 || inBar == 3) drum_patterns::addSnare(t.samples, at(b), 0.6f, noise);
    for (int s = 0; s < 4; ++s) drum_patterns::addHat(t.samples, at(b + s * beat / 4), s == 2 ? 0.3f : 0.15f, noise);
    Note bass;
    bass.hz = 55.0;
    bass.attackMs = 3.0;
    bass.gain = 0.25;
    bass.partials = 2;
    bass.decayMs = 80.0;
    addNote(t.samples, b + 0.5 * beat, 0.45 * beat, bass);
  }
  addNoise(t.samples, 0.01, seed + 1);
  return t;
}

// A long track in sections: drums, a breakdown of pads alone (a chord every bar, nothing on
// the other beats), drums again, a breakdown of near silence, drums to the end. The grid runs
// through both breakdowns.
inline Track breakdowns(double bpm, uint32_t seed) {
  double const beat = 60.0 * RATE / bpm;
  // Bars of each section: drums, pads, drums, silence, drums.
  int const bars[] = {32, 16, 32, 4, 24};
  int total = 0;
  for (int b : bars) total += 4 * b;
  double const first = 1.0 * RATE + 19;
  Track t{"breakdowns_" + std::to_string(static_cast<int>(bpm)) + "bpm", "breakdowns",
          std::vector<float>(static_cast<size_t>(first + (total + 2) * beat), 0.0f), {}, bpm, {bpm}};
  t.beatFrames = grid(first, bpm, total);
  drum_patterns::Noise noise(seed);
  drum_patterns::Pattern groove;
  groove.bpm = bpm;
  int k = 0;
  for (size_t section = 0; section < std::size(bars); ++section) {
    for (int i = 0; i < 4 * bars[section]; ++i, ++k) {
      double const at = t.beatFrames[static_cast<size_t>(k)];
      if (section % 2 == 0) {
        drum_patterns::addBeat(groove, t.samples, k, at, beat, noise);
      } else if (section == 1 && k % 4 == 0) {
        Note pad;
        pad.attackMs = 60.0;
        pad.gain = 0.1;
        pad.partials = 3;
        pad.holdFrames = 3.5 * beat;
        pad.decayMs = 150.0;
        addChord(t.samples, at, 4.5 * beat, k / 4, pad, noise);
      }
    }
  }
  addNoise(t.samples, 0.01, seed + 1);
  return t;
}

// A four-on-the-floor track of `seconds` whose hats come a sixteenth before each beat, with three
// 8-bar breakdowns in which the kick drops out (the hats and the bass play on), at a quarter,
// half and three quarters of it. The grid runs through the breakdowns, whose only sharp attacks
// are the hats a quarter beat early.
inline Track kicklessBreakdowns(double bpm, double seconds, uint32_t seed) {
  double const beat = 60.0 * RATE / bpm;
  double const first = 0.5 * RATE + 29;
  int const total = static_cast<int>((seconds * RATE - first) / beat) - 1;
  Track t{"kickless_breakdowns_" + std::to_string(static_cast<int>(bpm)) + "bpm", "kickless breakdowns",
          std::vector<float>(static_cast<size_t>(seconds * RATE), 0.0f), {}, bpm, {bpm}};
  t.beatFrames = grid(first, bpm, total);
  drum_patterns::Noise noise(seed);
  drum_patterns::Pattern drums, breakdown;
  drums.bpm = breakdown.bpm = bpm;
  drums.swing = breakdown.swing = 0.25;
  breakdown.groove = drum_patterns::Groove::KicklessFourOnTheFloor;
  int const bars = total / 4;
  for (int k = 0; k < total; ++k) {
    int const bar = k / 4;
    bool broken = false;
    for (int quarter = 1; quarter <= 3; ++quarter) broken = broken || (bar >= quarter * bars / 4 && bar < quarter * bars / 4 + 8);
    drum_patterns::addBeat(broken ? breakdown : drums, t.samples, k, t.beatFrames[static_cast<size_t>(k)], beat, noise);
  }
  addNoise(t.samples, 0.01, seed + 1);
  return t;
}

// Tempo steps: steady sections at different tempos, each section's first beat one beat of the
// section before after that one's last beat.
inline Track tempoSteps(std::vector<double> const& tempos, double sectionSeconds, uint32_t seed) {
  Track t{"steps", "tempo steps", {}, {}, 0.0, tempos};
  for (double bpm : tempos) t.name += "_" + std::to_string(static_cast<int>(bpm));
  t.samples.assign(static_cast<size_t>((sectionSeconds * tempos.size() + 2.0) * RATE), 0.0f);
  drum_patterns::Noise noise(seed);
  double at = 0.5 * RATE + 83;
  int k = 0;
  for (double bpm : tempos) {
    drum_patterns::Pattern groove;
    groove.bpm = bpm;
    double const beat = 60.0 * RATE / bpm;
    int const count = static_cast<int>(sectionSeconds * RATE / beat);
    for (int i = 0; i < count; ++i, ++k) {
      t.beatFrames.push_back(at);
      drum_patterns::addBeat(groove, t.samples, k, at, beat, noise);
      if (i + 1 < count) at += beat;
    }
    at += beat;
  }
  addNoise(t.samples, 0.01, seed + 1);
  return t;
}

// A drum pattern of the generator with its noise, its silence before the first beat and its seed.
inline drum_patterns::Pattern pattern(double bpm, double seconds, double noise, double leadSilence, uint32_t seed,
                                      drum_patterns::Groove groove = drum_patterns::Groove::FourOnTheFloor) {
  drum_patterns::Pattern p;
  p.bpm = bpm;
  p.seconds = seconds;
  p.noise = noise;
  p.leadSilence = leadSilence;
  p.seed = seed;
  p.groove = groove;
  return p;
}

inline std::string drumName(const char* what, double bpm) {
  char name[48];
  std::snprintf(name, sizeof name, "%s_%gbpm", what, bpm);
  return name;
}

inline Track clicks(double bpm, double seconds) {
  drum_patterns::Pattern p = pattern(bpm, seconds, 0.002, 0.3, 1);
  p.clicksOnly = true;
  return drums(drumName("clicks", bpm), "clicks", p);
}

inline Track fourOnTheFloor(double bpm, double seconds, uint32_t seed) {
  return drums(drumName("four_on_the_floor", bpm), "four on the floor", pattern(bpm, seconds, 0.03, 0.6, seed));
}

inline Track snareOnly(double bpm, double seconds, uint32_t seed) {
  return drums(drumName("snare_only", bpm), "snare only",
               pattern(bpm, seconds, 0.02, 0.4, seed, drum_patterns::Groove::SnareOnly));
}

// A loud steady tone with a short click on every beat (a buzz at the highest frequency,
// decaying within a millisecond), as the end-to-end test's tracks are made: the attacks barely
// lift the level, they only change its colour.
inline Track clicksOnTone(double hz, double bpm, double seconds) {
  Track t;
  t.name = "clicks_on_tone_" + std::to_string(static_cast<int>(hz)) + "hz";
  t.kind = "clicks on a tone";
  t.bpm = bpm;
  t.tempos = {bpm};
  auto const frames = static_cast<size_t>(seconds * RATE);
  double const beat = 60.0 / bpm * RATE;
  t.samples.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    double v = 0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / RATE);
    double const sinceBeat = std::fmod(static_cast<double>(f), beat);
    if (sinceBeat < 0.004 * RATE) v += 0.4 * std::exp(-sinceBeat / (0.001 * RATE)) * ((f & 1) ? 1 : -1);
    t.samples[f] = static_cast<float>(v);
  }
  for (double at = 0.0; at < static_cast<double>(frames); at += beat) t.beatFrames.push_back(std::ceil(at));
  return t;
}

// Every class of material, the long breakdown tracks included (about fourteen minutes in all).
inline std::vector<Track> all() {
  return {clicks(120, 30),
          clicks(128, 30),
          fourOnTheFloor(124, 40, 3),
          fourOnTheFloor(127.5, 40, 4),
          snareOnly(96, 40, 5),
          snareOnly(132, 40, 6),
          syncopated(110, 40, 7),
          softChords(100, 40, 15, 8),
          softChords(122, 40, 40, 9),
          softChords(128, 60, 3, 16, AttackShape::Exponential),
          softChords(128, 60, 8, 17, AttackShape::SCurve),
          softChords(100, 60, 15, 18, AttackShape::Exponential),
          softChords(100, 60, 40, 19, AttackShape::SCurve),
          softChords(128, 60, 40, 20, AttackShape::Exponential),
          pads(90, 40, 80, 10),
          pads(116, 40, 120, 11),
          breakdowns(125, 12),
          kicklessBreakdowns(125, 180, 14),
          tempoSteps({120, 126, 118}, 30, 13),
          clicksOnTone(440, 120, 20),
          clicksOnTone(1000, 128, 20)};
}

}  // namespace beat_corpus

// The placement of a tracker's beats on their attacks, and the pieces it stands on: the grid
// line through beats and the swell fitted to an averaged envelope.
#include "dsp/analysis/BeatPlacement.h"

#include "dsp/analysis/AttackEnvelope.h"
#include "dsp/analysis/GridLine.h"
#include "dsp/analysis/SwellFit.h"
#include "tests/support/BeatCorpus.h"
#include "tests/support/DrumPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kPlacementRate = 44100;

struct Envelope {
  std::vector<float> onset;
  AttackEnvelope attacks;
};

void fill(Envelope& e, const std::vector<float>& mono) {
  e.attacks.reset(static_cast<int>(mono.size()));
  e.onset.assign((mono.size() / kPlacementRate + 1) * 441, 0.0f);
  for (size_t b = 0; b * kPlacementRate < mono.size(); ++b)
    e.attacks.addBlock(mono.data() + b * kPlacementRate, static_cast<int>(std::min<size_t>(kPlacementRate, mono.size() - b * kPlacementRate)),
                       e.onset.data() + b * 441);
  e.attacks.gather(e.onset.data(), static_cast<int>(e.onset.size()));
}

// Clicks on a grid of `bpm` from `first`; beats [gapFrom, gapTo) have none, or with `gapShift`
// (a share of a beat) a click that much off the beat, or with `hatsInGap` a hat over a bass
// tone (which the whole sound's envelope does not show as an attack, only its highs).
beat_corpus::Track clickGrid(double bpm, double first, int count, int gapFrom = -1, int gapTo = -1,
                             double gapShift = 0.0, bool hatsInGap = false) {
  beat_corpus::Track t;
  double const beat = 60.0 * kPlacementRate / bpm;
  t.samples.assign(static_cast<size_t>(first + (count + 2) * beat), 0.0f);
  t.beatFrames = beat_corpus::grid(first, bpm, count);
  drum_patterns::Noise noise(3);
  for (int k = 0; k < count; ++k) {
    auto const at = [&](double shift) { return static_cast<size_t>(std::lround(t.beatFrames[k] + shift * beat)); };
    if (k < gapFrom || k >= gapTo) {
      drum_patterns::addClick(t.samples, at(0.0));
    } else if (gapShift != 0.0 && hatsInGap) {
      drum_patterns::addHat(t.samples, at(gapShift), 0.3f, noise);
      for (size_t i = at(0.0); i < at(1.0); ++i)
        t.samples[i] += 0.4f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 55.0 * i / kPlacementRate));
    } else if (gapShift != 0.0) {
      drum_patterns::addClick(t.samples, at(gapShift));
    }
  }
  beat_corpus::addNoise(t.samples, 0.002, 5);
  return t;
}

// A tracker's beats: the true ones from `from` to `to`, off by up to `jitter` frames.
std::vector<double> tracked(const std::vector<double>& truth, size_t from, size_t to, double jitter) {
  std::vector<double> out;
  for (size_t k = from; k < to; ++k) out.push_back(truth[k] + jitter * std::sin(1.7 * static_cast<double>(k)));
  return out;
}

void expectOnTruth(const std::vector<double>& placed, const std::vector<double>& truth, double tolerance) {
  ASSERT_EQ(placed.size(), truth.size());
  for (size_t k = 0; k < truth.size(); ++k) EXPECT_NEAR(placed[k], truth[k], tolerance) << k;
}

}  // namespace

TEST(GridLineTest, RobustFitLeavesOutTheBeatThatSlipped) {
  std::vector<double> x, y;
  for (int k = 0; k < 16; ++k) x.push_back(k), y.push_back(1000.0 + 22050.0 * k);
  y[9] += 5000.0;
  GridLine const plain = GridLine::fit(x, y, 0.0);
  GridLine const robust = GridLine::fitRobust(x, y, 0.0, 441.0);
  EXPECT_GT(std::fabs(plain.slope - 22050.0), 10.0);
  EXPECT_NEAR(robust.slope, 22050.0, 1e-6);
  EXPECT_NEAR(robust(20.0), 1000.0 + 22050.0 * 20, 1e-4);
  EXPECT_EQ(GridLine::fit({3.0}, {500.0}, 100.0)(5.0), 700.0);
}

TEST(AveragedSwellTest, FindsWhereTheSwellsOfAStretchStart) {
  // Chords of free-running notes swelling linearly over 15 ms to 120 ms, 600 frames after the
  // grid's positions: each reading finds the start of the swells on its own ground, the peak
  // envelope for the short swells and the energy for the long ones (whose length it reads too).
  struct Row {
    double attackMs;
    SwellReading reading;
  };
  for (Row row : {Row{15, SwellReading::Peak}, Row{40, SwellReading::Energy}, Row{120, SwellReading::Energy}}) {
    SCOPED_TRACE(row.attackMs);
    beat_corpus::Track const t = row.attackMs > 60 ? beat_corpus::pads(105, 30, row.attackMs, 3)
                                                   : beat_corpus::softChords(105, 30, row.attackMs, 3);
    Envelope e;
    fill(e, t.samples);
    // The grid the beats form, 600 frames early.
    GridLine const grid{t.beatFrames[0] - 600.0, 60.0 * kPlacementRate / 105};
    std::vector<double> beats;
    for (size_t k = 2; k + 2 < t.beatFrames.size(); ++k) beats.push_back(static_cast<double>(k));
    Swell const s = averagedSwell(e.attacks, grid, beats.data(), beats.data() + beats.size(), row.reading);
    ASSERT_TRUE(s.found());
    EXPECT_NEAR(s.onset, 600.0, 30.0);
    if (row.reading == SwellReading::Energy) {
      EXPECT_NEAR(s.length, row.attackMs * 44.1, 0.25 * row.attackMs * 44.1);
    }
  }
}

TEST(ShapedSwellTest, FindsWhereSwellsOfEveryShapeStart) {
  // Chords whose notes swell straight, in an S-curve or as an exponential charge: the straight
  // swell fitted to them starts up to a fifth of the swell late or early; moved by the shaped
  // reading, it starts where the notes do (within 1.4 ms for a swell shorter than four hops of
  // the energy it is read from).
  struct Row {
    beat_corpus::AttackShape shape;
    double attackMs;
    double toleranceFrames;
  };
  using beat_corpus::AttackShape;
  for (Row row : {Row{AttackShape::Linear, 15, 30}, Row{AttackShape::SCurve, 40, 30},
                  Row{AttackShape::Exponential, 40, 30}, Row{AttackShape::SCurve, 8, 60}}) {
    SCOPED_TRACE(beat_corpus::attackShapeName(row.shape) + std::string(" ") + std::to_string(row.attackMs));
    beat_corpus::Track const t = beat_corpus::softChords(105, 90, row.attackMs, 3, row.shape);
    Envelope e;
    fill(e, t.samples);
    GridLine const grid{t.beatFrames[0], 60.0 * kPlacementRate / 105};
    std::vector<double> beats;
    for (size_t k = 2; k + 2 < t.beatFrames.size(); ++k) beats.push_back(static_cast<double>(k));
    SwellReading const reading = row.attackMs < 25 ? SwellReading::Peak : SwellReading::Energy;
    Swell const straight = averagedSwell(e.attacks, grid, beats.data(), beats.data() + beats.size(), reading);
    ASSERT_TRUE(straight.found());
    std::vector<double> onsets;
    for (double k : beats) onsets.push_back(grid(k) + straight.onset);
    double const correction = shapedSwellCorrection(e.attacks, onsets, straight.length);
    ASSERT_FALSE(std::isnan(correction));
    EXPECT_NEAR(straight.onset + correction, 0.0, row.toleranceFrames);
  }
  // No swell at all: nothing to read.
  Envelope silent;
  fill(silent, std::vector<float>(20 * kPlacementRate, 0.0f));
  EXPECT_TRUE(std::isnan(shapedSwellCorrection(silent.attacks, {44100.0, 66150.0, 88200.0}, 500.0)));
}

TEST(PlaceBeatsTest, TheGridRunsThroughABreakdownAndOutToTheEdgeAttacks) {
  // 80 clicks at 123 BPM with 20 silent beats in the middle. The tracker found the beats a few
  // milliseconds off, missed the first three and the last two, and none in the silence.
  beat_corpus::Track const t = clickGrid(123, 30013.0, 80, 30, 50);
  Envelope e;
  fill(e, t.samples);
  std::vector<double> tracker = tracked(t.beatFrames, 3, 30, 200.0);
  for (double f : tracked(t.beatFrames, 50, 78, 200.0)) tracker.push_back(f);
  PlacedBeats const placed = placeBeats(tracker, e.attacks, 123.3);
  expectOnTruth(placed.frames, t.beatFrames, 30.0);
  EXPECT_NEAR(placed.bpm, 123.0, 0.002);
}

TEST(PlaceBeatsTest, AStretchOfWeakerOffBeatAttacksKeepsTheGridAroundIt) {
  // 100 clicks at 125 BPM whose beats 35 to 55 have a hat a quarter beat early instead (a
  // breakdown whose kick stopped), which the tracker followed: those beats go on the grid of
  // the clicks around them. Clicks as strong as the others a quarter beat early are a grid of
  // their own.
  struct Row {
    bool hats;
  };
  double const quarter = 0.25 * 60.0 * kPlacementRate / 125;
  for (Row row : {Row{true}, Row{false}}) {
    SCOPED_TRACE(row.hats);
    beat_corpus::Track const t = clickGrid(125, 30013.0, 100, 35, 55, -0.25, row.hats);
    Envelope e;
    fill(e, t.samples);
    std::vector<double> tracker = tracked(t.beatFrames, 0, 100, 100.0);
    for (int k = 35; k < 55; ++k) tracker[static_cast<size_t>(k)] -= quarter;
    PlacedBeats const placed = placeBeats(tracker, e.attacks, 125.0);
    std::vector<double> expected = t.beatFrames;
    if (!row.hats)
      for (int k = 35; k < 55; ++k) expected[static_cast<size_t>(k)] -= quarter;
    std::vector<double> middle(placed.frames.begin() + 25, placed.frames.begin() + 65);
    expectOnTruth(middle, std::vector<double>(expected.begin() + 25, expected.begin() + 65), 30.0);
  }
}

TEST(PlaceBeatsTest, WithoutAttacksTheTrackersBeatsStand) {
  beat_corpus::Track const t = clickGrid(120, 20000.0, 40);
  std::vector<double> const tracker = tracked(t.beatFrames, 0, 40, 300.0);
  Envelope silent;
  fill(silent, std::vector<float>(t.samples.size(), 0.0f));
  PlacedBeats const placed = placeBeats(tracker, silent.attacks, 120.0);
  EXPECT_EQ(placed.frames, tracker);
  EXPECT_EQ(placed.bpm, 0.0);
  Envelope e;
  fill(e, t.samples);
  EXPECT_EQ(placeBeats(tracker, e.attacks, 0.0).frames, tracker);
  EXPECT_TRUE(placeBeats({}, e.attacks, 120.0).frames.empty());
}

TEST(PlaceBeatsTest, ATempoChangeIsFollowedAndReadsAsNoSteadyTempo) {
  // 30 s at 120 BPM, then 30 s at 126: the tracker kept 120 throughout and drifted off the
  // beats after the change; the placed beats follow the drums, and no single tempo holds.
  beat_corpus::Track const t = beat_corpus::tempoSteps({120, 126}, 30, 9);
  Envelope e;
  fill(e, t.samples);
  std::vector<double> tracker;
  for (double f = t.beatFrames[0] + 150.0; f < t.beatFrames.back(); f += 22050.0) tracker.push_back(f);
  PlacedBeats const placed = placeBeats(tracker, e.attacks, 120.0);
  expectOnTruth(placed.frames, t.beatFrames, 60.0);
  EXPECT_EQ(placed.bpm, 0.0);
}

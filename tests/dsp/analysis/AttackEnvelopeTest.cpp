#include "dsp/analysis/AttackEnvelope.h"

#include "tests/support/BeatCorpus.h"
#include "tests/support/DrumPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 44100;

// `seconds` of quiet noise with a sound added at `at`.
std::vector<float> withSound(double seconds, size_t at, void (*add)(std::vector<float>&, size_t)) {
  std::vector<float> out(static_cast<size_t>(seconds * kRate), 0.0f);
  beat_corpus::addNoise(out, 0.003, 7);
  add(out, at);
  return out;
}

// Feeds a track in one-second blocks and lays it out over `hops` hops of `onset`.
void feed(AttackEnvelope& e, const std::vector<float>& mono, std::vector<float>& onset, size_t hops) {
  e.reset(static_cast<int>(mono.size()));
  onset.assign((mono.size() / kRate + 1) * 441, 0.0f);
  for (size_t b = 0; b * kRate < mono.size(); ++b)
    e.addBlock(mono.data() + b * kRate, static_cast<int>(std::min<size_t>(kRate, mono.size() - b * kRate)),
               onset.data() + b * 441);
  e.gather(onset.data(), static_cast<int>(hops));
}

AttackEnvelope envelopeOf(const std::vector<float>& mono, std::vector<float>& onset) {
  AttackEnvelope e;
  feed(e, mono, onset, (mono.size() / kRate + 1) * 441);
  return e;
}

}  // namespace

TEST(AttackEnvelopeTest, BlocksInAnyOrderLandAtTheirHops) {
  auto const mono = drum_patterns::generate({}).samples;  // 30 s of drums
  std::vector<float> onset;
  AttackEnvelope const inOrder = envelopeOf(mono, onset);

  // The same blocks nearest-first from the middle, as a deck decodes them; one more block whose
  // key lies before the caller's array, which belongs to no hop.
  AttackEnvelope e;
  e.reset(static_cast<int>(mono.size()));
  std::vector<float> onset2(onset.size(), 0.0f), elsewhere(441, 0.0f);
  for (int b : {15, 16, 14, 17, 13, 18, 12, 19, 11, 20, 10, 21, 9, 22, 8, 23, 7, 24, 6, 25, 5, 26, 4, 27, 3, 28, 2, 29, 1, 0})
    e.addBlock(mono.data() + static_cast<size_t>(b) * kRate, kRate, onset2.data() + b * 441);
  e.addBlock(mono.data(), kRate, elsewhere.data());
  e.gather(onset2.data(), static_cast<int>(onset2.size()));
  ASSERT_EQ(e.peaks().size(), inOrder.peaks().size());
  EXPECT_EQ(e.peaks(), inOrder.peaks());
  for (double frame : {0.0, 1000.0, 441000.5, 1300000.0}) EXPECT_EQ(e.boxedEnergyAt(frame), inOrder.boxedEnergyAt(frame));

  // The values themselves: the largest magnitude of 25 frames, the mean square of 1100.
  size_t const p = 52000;
  float largest = 0.0f;
  for (size_t i = 25 * p; i < 25 * p + 25; ++i) largest = std::max(largest, std::fabs(mono[i]));
  EXPECT_EQ(inOrder.peaks()[p], largest);
  double square = 0.0;
  for (size_t i = 99500; i < 100600; ++i) square += double(mono[i]) * mono[i];
  EXPECT_NEAR(inOrder.boxedEnergyAt(100050.0), square / 1100.0, 1e-6 * square);

  // A track longer than announced keeps what was reserved and no more.
  AttackEnvelope shortened;
  shortened.reset(kRate);
  std::vector<float> hops(30 * 441, 0.0f);
  for (int b = 0; b < 30; ++b) shortened.addBlock(mono.data() + static_cast<size_t>(b) * kRate, kRate, hops.data() + b * 441);
  shortened.gather(hops.data(), static_cast<int>(hops.size()));
  EXPECT_GT(shortened.peaks()[4 * 441 * 2 + 100], 0.0f);
  EXPECT_EQ(shortened.peaks()[4 * 441 * 5 + 100], 0.0f);
}

// A track whose last hop is partial leaves its last peaks silent, whatever an earlier, longer
// track through the same envelope left in its storage.
TEST(AttackEnvelopeTest, APartialLastHopReadsNothingOfTheTrackBefore) {
  std::vector<float> first(3 * kRate, 0.0f), second(2 * kRate + 1030, 0.0f);
  beat_corpus::addNoise(first, 0.5, 11);
  beat_corpus::addNoise(second, 0.5, 12);
  size_t const hops = 2 * 441 + 11;  // the last of them holds frames 1000 .. 1029 of its block
  std::vector<float> onset;
  AttackEnvelope reused;
  feed(reused, first, onset, 3 * 441);
  feed(reused, second, onset, hops);
  ASSERT_EQ(reused.peaks().size(), hops * AttackEnvelope::PEAKS_PER_HOP);
  for (const std::vector<float>* v : {&reused.peaks(), &reused.highPeaks()}) {
    SCOPED_TRACE(v == &reused.peaks() ? "peaks" : "high peaks");
    EXPECT_GT(v->end()[-3], 0.0f);  // frames 1025 .. 1029
    EXPECT_EQ(v->end()[-2], 0.0f);
    EXPECT_EQ(v->end()[-1], 0.0f);
  }
  AttackEnvelope fresh;
  feed(fresh, second, onset, hops);
  EXPECT_EQ(reused.peaks(), fresh.peaks());
  EXPECT_EQ(reused.highPeaks(), fresh.highPeaks());
}

TEST(AttackEnvelopeTest, SharpAttacksAreFoundWhereTheyStart) {
  std::vector<float> onset;
  struct Row {
    const char* name;
    void (*add)(std::vector<float>&, size_t);
    double riseMsAtMost;
  };
  const Row rows[] = {
      {"click", [](std::vector<float>& v, size_t at) { drum_patterns::addClick(v, at); }, 0.6},
      {"kick", [](std::vector<float>& v, size_t at) { drum_patterns::addKick(v, at, 0.8f); }, 1.5},
      {"snare",
       [](std::vector<float>& v, size_t at) {
         drum_patterns::Noise n(3);
         drum_patterns::addSnare(v, at, 0.6f, n);
       },
       1.5},
      // A low tone starting at a zero crossing climbs for a quarter period.
      {"tone",
       [](std::vector<float>& v, size_t at) {
         for (size_t i = 0; i < 20000; ++i) v[at + i] += 0.5f * float(std::sin(2 * std::numbers::pi * 80.0 * i / kRate));
       },
       2.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (size_t at : {30000u, 30013u, 30087u}) {
      AttackEnvelope const e = envelopeOf(withSound(2.0, at, row.add), onset);
      // Looked for from a tracker's beat up to 20 ms off either way.
      for (double off : {-880.0, 0.0, 880.0}) {
        Attack const a = e.sharpAttackNear(static_cast<double>(at) + off, 25 * 44.1, 2.5, 2.0);
        ASSERT_TRUE(a.found);
        EXPECT_NEAR(a.frame, static_cast<double>(at), 25.0) << off;
        EXPECT_LE(a.riseMs, row.riseMsAtMost);
        EXPECT_GT(a.ratio, 10.0);
      }
    }
  }
  // A click on a loud held tone hardly lifts the whole sound's peaks: it is found in the highs.
  {
    auto const t = beat_corpus::clicksOnTone(440, 120, 2.0);
    AttackEnvelope const e = envelopeOf(t.samples, onset);
    Attack const whole = e.sharpAttackNear(22050.0, 25 * 44.1, 2.5, 1e9);
    Attack const a = e.sharpAttackNear(22050.0, 25 * 44.1, 2.5, 2.0);
    EXPECT_LT(whole.ratio, 2.0);
    EXPECT_TRUE(a.inHighs);
    EXPECT_NEAR(a.frame, 22050.0, 25.0);
  }
  // A chord swelling over 40 ms is no sharp attack; silence has none at all.
  AttackEnvelope const swell = envelopeOf(withSound(2.0, 30000, [](std::vector<float>& v, size_t at) {
                                            beat_corpus::Note n;
                                            n.attackMs = 40.0;
                                            beat_corpus::addNote(v, static_cast<double>(at), 20000, n);
                                          }),
                                          onset);
  EXPECT_GT(swell.sharpAttackNear(30000.0, 25 * 44.1, 2.5, 2.0).riseMs, 2.5);
  AttackEnvelope const silent = envelopeOf(std::vector<float>(2 * kRate, 0.0f), onset);
  EXPECT_FALSE(silent.sharpAttackNear(30000.0, 25 * 44.1, 2.5, 2.0).found);
}

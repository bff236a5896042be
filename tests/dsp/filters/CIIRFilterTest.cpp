#include "dsp/filters/CIIRFilter.h"

#include "dsp/filters/Biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/filters/FrequencyResponse.h"

namespace {

constexpr int kFrames = 2205;
using Stereo = std::vector<float>;

float (*asCutOff(Stereo& s))[2205][2] { return reinterpret_cast<float(*)[2205][2]>(s.data()); }
float (*asMono(std::vector<float>& s))[8824] { return reinterpret_cast<float(*)[8824]>(s.data()); }

Stereo filterNoise(int frames, unsigned seed) {
  Stereo s(2 * static_cast<size_t>(frames));
  for (float& v : s) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return s;
}

// The left channel's impulse response of the cut-off filter over `frames` frames.
std::vector<float> cutOffImpulse(CIIRFilter& f, int frames) {
  Stereo s(2 * static_cast<size_t>(frames), 0.0f);
  s[0] = 1.0f;
  f.process_CutOff_Filter(asCutOff(s), 4 * frames);
  std::vector<float> left(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) left[i] = s[2 * i];
  return left;
}

TEST(CIIRFilterTest, CutOffIsFourthOrderWithTheResonanceOnce) {
  struct Case {
    int lowpass;
    double passHz, stopHz;
  };
  for (Case c : {Case{1, 100.0, 4000.0}, Case{0, 10000.0, 250.0}}) {
    SCOPED_TRACE(c.lowpass);
    CIIRFilter f;
    f.change_frequency(1000.0f, c.lowpass, 0.707f);
    std::vector<float> h = cutOffImpulse(f, kFrames);
    EXPECT_NEAR(magnitudeDb(h, 1000.0), -6.02, 0.05);  // -3 dB per section
    EXPECT_NEAR(magnitudeDb(h, c.passHz), 0.0, 0.05);
    EXPECT_LT(magnitudeDb(h, c.stopHz), -46.0);  // two octaves at 24 dB per octave
  }
  // The resonant section's gain Q at the corner, times the plain section's -3 dB; the peak
  // just below the corner stays near Q itself, never Q squared (+28.7 dB at the top Q).
  for (float q : {4.0f, 5.207f}) {
    SCOPED_TRACE(q);
    CIIRFilter resonant;
    resonant.change_frequency(1000.0f, 1, q);
    std::vector<float> const h = cutOffImpulse(resonant, 4 * kFrames);
    EXPECT_NEAR(magnitudeDb(h, 1000.0), 20 * std::log10(q * M_SQRT1_2), 0.1);
    double peak = -100.0;
    for (double hz = 500.0; hz < 2000.0; hz += 5.0) peak = std::max(peak, magnitudeDb(h, hz));
    EXPECT_LT(peak, 20 * std::log10(q) + 0.5);
  }
}

TEST(CIIRFilterTest, CutOffIsStereoAndCarriesStateAcrossBlocks) {
  CIIRFilter whole, split;
  whole.change_frequency(800.0f, 1, 1.0f);
  split.change_frequency(800.0f, 1, 1.0f);
  Stereo a = filterNoise(kFrames, 1), b = a;
  whole.process_CutOff_Filter(asCutOff(a), 4 * kFrames);
  split.process_CutOff_Filter(asCutOff(b), 4 * 1000);
  split.process_CutOff_Filter(reinterpret_cast<float(*)[2205][2]>(b.data() + 2000), 4 * (kFrames - 1000));
  EXPECT_EQ(a, b);
  // Left and right have their own sections: swapping the channels swaps the outputs.
  CIIRFilter swapped;
  swapped.change_frequency(800.0f, 1, 1.0f);
  Stereo c = filterNoise(kFrames, 1);
  for (int i = 0; i < kFrames; ++i) std::swap(c[2 * i], c[2 * i + 1]);
  swapped.process_CutOff_Filter(asCutOff(c), 4 * kFrames);
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(c[2 * i], a[2 * i + 1]) << i;
}

TEST(CIIRFilterTest, CutOffForgetsANonFiniteBurst) {
  CIIRFilter f;
  f.change_frequency(1000.0f, 1, 5.207f);
  Stereo burst(2 * 64, std::numeric_limits<float>::quiet_NaN());
  burst[7] = std::numeric_limits<float>::infinity();
  f.process_CutOff_Filter(asCutOff(burst), 4 * 64);
  Stereo clean = filterNoise(512, 3);
  f.process_CutOff_Filter(asCutOff(clean), 4 * 512);
  for (float v : clean) ASSERT_TRUE(std::isfinite(v));
}

TEST(CIIRFilterTest, OffPassesBitForBitAndRestartsFromSilence) {
  CIIRFilter f;
  f.change_frequency(500.0f, 1, 0.707f);
  Stereo warm = filterNoise(kFrames, 2);
  f.process_CutOff_Filter(asCutOff(warm), 4 * kFrames);  // leaves state behind

  f.change_frequency(-1.0f, 1, 0.707f);
  for (int round = 0; round < 2; ++round) {
    Stereo block = filterNoise(kFrames, 3), original = block;
    f.process_CutOff_Filter(asCutOff(block), 4 * kFrames);
    EXPECT_EQ(block, original);
  }
  // Switched on again, it behaves like a new filter: the off block forgot the old state.
  f.change_frequency(500.0f, 1, 0.707f);
  CIIRFilter fresh;
  fresh.change_frequency(500.0f, 1, 0.707f);
  EXPECT_EQ(cutOffImpulse(f, 512), cutOffImpulse(fresh, 512));

  // Without the off block in between the old state would still ring.
  CIIRFilter kept;
  kept.change_frequency(500.0f, 1, 0.707f);
  Stereo warm2 = filterNoise(kFrames, 2);
  kept.process_CutOff_Filter(asCutOff(warm2), 4 * kFrames);
  EXPECT_NE(cutOffImpulse(kept, 512), cutOffImpulse(fresh, 512));
}

// The cut-off filter written the plain way, four cookbook sections one after the other over
// the block, each dividing by its a0 (in float, or in double as the exact sound). The filter
// must give the same sound within float rounding: off the exact one by the same order as the
// plain float sections (which of the two roundings lands closer differs from setting to
// setting, by up to twice), also where rounding is amplified most (the deepest low-pass, the top
// resonance) and across a redesign that keeps the state.
template <typename Real>
class PlainCutOff {
 public:
  void design(float freq, int lowpass, float q) {
    int const type = lowpass ? Biquad::kLowPass : Biquad::kHighPass;
    for (int s = 0; s < 4; ++s) {
      Biquad::Design d{};
      Biquad::design(freq, 0.0, s % 2 == 0 ? q : static_cast<float>(M_SQRT1_2), type, d);
      Section& c = sections_[s];
      c.b0 = Real(d.b0), c.b1 = Real(d.b1), c.b2 = Real(d.b2), c.a0 = Real(d.a0), c.a1 = Real(d.a1), c.a2 = Real(d.a2);
    }
  }
  std::vector<Real> process(Stereo const& block) {
    std::vector<Real> out(block.begin(), block.end());
    for (int s = 0; s < 4; ++s) {
      Section& c = sections_[s];
      for (size_t i = s / 2; i < out.size(); i += 2) {
        Real const y = (c.b0 * out[i] + c.b1 * c.x1 + c.b2 * c.x2 - c.a1 * c.y1 - c.a2 * c.y2) / c.a0;
        c.x2 = c.x1, c.x1 = out[i], c.y2 = c.y1, c.y1 = y;
        out[i] = y;
      }
    }
    return out;
  }

 private:
  struct Section {
    Real b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  Section sections_[4];
};

TEST(CIIRFilterTest, CutOffMatchesFourPlainSectionsWithinRounding) {
  struct Setting {
    float freq;
    int lowpass;
    float q;
  };
  std::vector<std::vector<Setting>> const runs = {
      {{37.6f, 1, 5.207f}},                        // the bipolar knob fully left, top resonance
      {{17549.0f, 0, 0.207f}},                     // fully right, no resonance
      {{2870.0f, 1, 0.707f}, {440.0f, 0, 3.0f}},   // a redesign keeps the state
      {{19409.0f, 1, 0.307f}, {34.0f, 0, 5.207f}},  // ... and rings loudly here
  };
  for (auto const& settings : runs) {
    SCOPED_TRACE(settings.back().freq);
    CIIRFilter filter;
    PlainCutOff<float> plain;
    PlainCutOff<double> exact;
    unsigned seed = 7;
    double filterError = 0.0, plainError = 0.0, peak = 0.0;
    for (Setting const& s : settings) {
      filter.change_frequency(s.freq, s.lowpass, s.q);
      plain.design(s.freq, s.lowpass, s.q);
      exact.design(s.freq, s.lowpass, s.q);
      // Blocks of odd sizes, loud noise: several seconds, so that drift would build up.
      for (int block = 0; block < 60; ++block) {
        int const frames = 129 + (block * 37) % 400;
        Stereo a = filterNoise(frames, ++seed);
        std::vector<float> const b = plain.process(a);
        std::vector<double> const e = exact.process(a);
        filter.process_CutOff_Filter(asCutOff(a), 4 * frames);
        for (size_t i = 0; i < a.size(); ++i) {
          filterError = std::max(filterError, std::fabs(a[i] - e[i]));
          plainError = std::max(plainError, std::fabs(b[i] - e[i]));
          peak = std::max(peak, std::fabs(e[i]));
        }
      }
    }
    EXPECT_LE(filterError, 4.0 * plainError + 1e-6 * peak) << "peak " << peak << ", plain sections off by " << plainError;
  }
}

// The older tempo detector's band filters: a 6-pole Chebyshev design whose fixed output
// factor leaves the pass band about 0.75 dB high.
std::vector<float> chebyshevImpulse(CIIRFilter& f) {
  std::vector<float> block(8824, 0.0f);
  block[0] = 1.0f;
  f.process_BPM_Filter(asMono(block), CIIRFilter::kMaxBpmSamples);
  block.resize(CIIRFilter::kMaxBpmSamples);
  return block;
}

TEST(CIIRFilterTest, ChebyshevResponseOfTheDetectorBands) {
  CIIRFilter low, high;
  low.change_frequency(215.0f, 1, 0.5f);
  high.change_frequency(132.0f, 0, 0.5f);
  std::vector<float> const hl = chebyshevImpulse(low), hh = chebyshevImpulse(high);
  struct Case {
    std::vector<float> const* h;
    double hz, dB;
  };
  for (Case c : {Case{&hl, 100.0, 0.75}, Case{&hl, 215.0, -2.2}, Case{&hl, 300.0, -26.6}, Case{&hh, 100.0, -22.8},
                 Case{&hh, 215.0, 0.79}}) {
    EXPECT_NEAR(magnitudeDb(*c.h, c.hz), c.dB, 0.1) << (c.h == &hl ? "low " : "high ") << c.hz;
  }
}

TEST(CIIRFilterTest, ChebyshevCarriesStateAcrossCallsOfOneSize) {
  CIIRFilter f;
  f.change_frequency(215.0f, 1, 0.5f);
  int const n = 1000;
  std::vector<float> signal(3 * n);
  for (int i = 0; i < 3 * n; ++i) signal[i] = static_cast<float>(std::sin(0.01 * i) + 0.3 * std::sin(0.3 * i));
  std::vector<float> out(3 * n);
  for (int b = 0; b < 3; ++b) {
    std::vector<float> block(8824, 0.0f);
    std::copy(signal.begin() + b * n, signal.begin() + (b + 1) * n, block.begin());
    f.process_BPM_Filter(asMono(block), n);
    std::copy(block.begin(), block.begin() + n, out.begin() + b * n);
  }
  // The same three sections run without a break.
  std::vector<double> x(signal.begin(), signal.end());
  for (int s = 0; s < 3; ++s) {
    CIIRFilter::ChebyshevSection const& c = f.chebyshevSection(s);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      double const y = c.a0 * v + c.a1 * x1 + c.a2 * x2 + c.b1 * y1 + c.b2 * y2;
      x2 = x1, x1 = v, y2 = y1, y1 = y;
      v = y;
    }
  }
  for (int i = 0; i < 3 * n; ++i) ASSERT_NEAR(out[i], x[i] * 0.1666667, 1e-4) << i;  // float against double
}

TEST(CIIRFilterTest, ChebyshevLeavesBlocksItCannotOrNeedNotFilter) {
  struct Case {
    char const* what;
    int count;
    float value, last;  // every sample but the last, and the last
  };
  for (Case c : {Case{"constant", 8820, 0.25f, 0.25f}, Case{"silence", 100, 0.0f, 0.0f},
                 Case{"one sample", 1, 0.7f, 0.7f}, Case{"too long", 8821, -1.0f, 0.5f}}) {
    SCOPED_TRACE(c.what);
    CIIRFilter f;
    f.change_frequency(215.0f, 1, 0.5f);
    std::vector<float> block(8824, c.value);
    block[c.count - 1] = c.last;
    std::vector<float> const original = block;
    f.process_BPM_Filter(asMono(block), c.count);
    EXPECT_EQ(block, original);
    // The state is untouched too: the impulse response afterwards is a fresh filter's.
    CIIRFilter fresh;
    fresh.change_frequency(215.0f, 1, 0.5f);
    EXPECT_EQ(chebyshevImpulse(f), chebyshevImpulse(fresh));
  }
}

TEST(CIIRFilterTest, FrequencyChangesFromAnotherThread) {
  CIIRFilter f;
  Stereo const input = filterNoise(512, 9);
  Stereo s;
  runWithControlThread(
      2000,
      [&](int) {
        s = input;
        f.process_CutOff_Filter(asCutOff(s), 4 * 512);
      },
      [&](int step) { f.change_frequency(step % 9 == 0 ? -1.0f : 200.0f + 50.0f * (step % 100), step % 2, 0.8f); });
  for (float v : s) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace

/*
 * Checks the window functions, the destination frame count and two resamplers against results
 * computed independently. Windows are compared with closed forms, and the resamplers run mostly on
 * ramps, where the value of an output frame tells the position it was read from. NaN placed around
 * the source or in the output exposes a stray read or an unwritten frame.
 */
#include "dsp/base/WindowsAndResampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Arithmetic on NaN gives NaN, even when weighted by zero, and NaN fails the comparisons used
// here, so a single stray read is enough to fail a test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

double closedFormWindow(TWindowFunctions type, int i, int n) {
  double const pi = std::acos(-1.0);
  switch (type) {
    case kWindowTriangular: {
      // For n = 5, h is 2 and the window is 0, 0.5, 1, 0.5, 1. For n = 1, h is 0, both ramps are
      // skipped and nothing is divided by zero.
      int const h = n / 2;
      if (i < h) return double(i) / h;
      if (i < 2 * h) return 1.0 - double(i - h) / h;
      return 1.0;  // the odd sample past both ramps
    }
    case kWindowHamming:
      // Hamming and Hann divide by n - 1, so first and last samples match, and a single sample
      // needs its own case.
      return n == 1 ? 1.0 : 0.54 - 0.46 * std::cos(2 * pi * i / (n - 1));
    case kWindowHann:
      return n == 1 ? 1.0 : 0.5 - 0.5 * std::cos(2 * pi * i / (n - 1));
    case kWindowBlackman:
      // Blackman divides by n, not n - 1, so the window does not return to its starting value at
      // the last sample.
      return 0.42 - 0.5 * std::cos(2 * pi * i / n) + 0.08 * std::cos(4 * pi * i / n);
  }
  return 1.0;
}

TEST(DoWindowFuncTest, WindowsMatchTheirClosedForms) {
  for (auto type : {kWindowTriangular, kWindowHamming, kWindowHann, kWindowBlackman}) {
    for (int n : {1, 2, 5, 8, 33, 2048}) {
      // Starting from 2 rather than 1 proves that the window scales the samples instead of
      // replacing them.
      std::vector<float> v(n, 2.0f);
      DoWindowFunc(type, n, v.data());
      for (int i = 0; i < n; ++i)
        ASSERT_NEAR(v[i], 2.0 * closedFormWindow(type, i, n), 1e-6) << "type " << type << " n " << n << " i " << i;
    }
  }
}

TEST(DoWindowFuncTest, KnownShortWindows) {
  std::vector<float> hann(5, 1.0f);
  DoWindowFunc(kWindowHann, 5, hann.data());
  std::vector<float> const expectedHann = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(hann[i], expectedHann[i], 1e-7) << i;

  std::vector<float> blackman(4, 1.0f);
  DoWindowFunc(kWindowBlackman, 4, blackman.data());
  EXPECT_NEAR(blackman[0], 0.0f, 1e-7);

  std::vector<float> triangle(5, 1.0f);
  DoWindowFunc(kWindowTriangular, 5, triangle.data());
  EXPECT_EQ(triangle, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f, 1.0f}));

  // A single sample is left as it is, never multiplied by 0/0.
  for (auto type : {kWindowHamming, kWindowHann}) {
    float one = 0.7f;
    DoWindowFunc(type, 1, &one);
    EXPECT_EQ(one, 0.7f) << type;
  }

  std::vector<float> untouched = {0.3f, 0.4f};
  // An unknown window type and a count of zero must both leave the buffer alone.
  DoWindowFunc(static_cast<TWindowFunctions>(9), 2, untouched.data());
  DoWindowFunc(kWindowHann, 0, untouched.data());
  EXPECT_EQ(untouched, (std::vector<float>{0.3f, 0.4f}));
}

TEST(CalculateDestinationSamplesTest, RoundsAndRefusesNonPositiveArguments) {
  struct Case {
    double from, frames, to;
    int expected;
  };
  // The result is frames * to / from, rounded to nearest: 1000 * 44100 / 48000 = 918.75 gives 919,
  // and 1000 * 48000 / 44100 = 1088.4 gives 1088.
  for (Case c : {Case{44100, 1000, 48000, 1088}, Case{48000, 1, 44100, 1}, Case{44100, 44100, 22050, 22050},
                 Case{48000, 1000, 44100, 919}, Case{0, 1000, 48000, 0}, Case{44100, 0, 48000, 0},
                 Case{44100, 1000, 0, 0}, Case{-44100, 1000, 48000, 0}, Case{44100, 1000, -1, 0}}) {
    EXPECT_EQ(CalculateDestinationSamples(c.from, c.frames, c.to), c.expected)
        << c.from << " " << c.frames << " " << c.to;
  }
}

TEST(ResampleFloatSamplesTest, TwoFramesToThree) {
  float src[2] = {1.0f, 4.0f};
  float dst[3] = {};
  ResampleFloatSamples(src, 2, dst, 3, 1);
  EXPECT_EQ(dst[0], 1.0f);
  // The read position is 1 * 2/3, two thirds of the way from 1 to 4, which gives 3.
  EXPECT_NEAR(dst[1], 1.0f + 2.0f / 3.0f * 3.0f, 1e-6);
  EXPECT_EQ(dst[2], 4.0f);
}

// A ramp per channel resamples to the ramp at the read positions, so every output frame is
// known; the frame after the source is NaN and would show wherever it was read.
TEST(ResampleFloatSamplesTest, FollowsARampAndNeverReadsPastTheSource) {
  struct Case {
    int srcFrames, dstFrames;
  };
  for (Case c : {Case{2, 11}, Case{4, 22}, Case{10, 21}, Case{10, 20}, Case{441, 480}, Case{480, 441},
                 Case{9, 3}, Case{5, 1}}) {
    int const channels = 2;
    std::vector<float> src((c.srcFrames + 1) * channels, kNaN);
    for (int f = 0; f < c.srcFrames; ++f) {
      src[f * channels] = float(f);
      // A different slope and sign on the second channel make swapped or mixed channels visible.
      src[f * channels + 1] = -10.0f * f;
    }
    std::vector<float> dst(c.dstFrames * channels, kNaN);
    ResampleFloatSamples(src.data(), c.srcFrames, dst.data(), c.dstFrames, channels);
    double const ratio = double(c.srcFrames) / c.dstFrames;
    for (int j = 0; j < c.dstFrames; ++j) {
      // The last output frame takes the last source frame whatever the ratio: 5 frames to 1 yields
      // frame 4, not 0. Earlier positions are clamped: in 2 to 11, frame 6 would read at 1.09 and
      // stays at 1.
      double const p = j + 1 < c.dstFrames ? std::min(ratio * j, c.srcFrames - 1.0) : c.srcFrames - 1.0;
      ASSERT_NEAR(dst[j * channels], p, 1e-4) << c.srcFrames << "->" << c.dstFrames << " frame " << j;
      ASSERT_NEAR(dst[j * channels + 1], -10.0 * p, 1e-3) << c.srcFrames << "->" << c.dstFrames << " frame " << j;
    }
  }
}

TEST(ResampleFloatSamplesTest, CountsBelowOneDoNothing) {
  float src[4] = {1, 2, 3, 4};
  float dst[4] = {9, 9, 9, 9};
  ResampleFloatSamples(src, 0, dst, 4, 1);
  ResampleFloatSamples(src, 4, dst, 0, 1);
  ResampleFloatSamples(src, 4, dst, 4, 0);
  for (float x : dst) EXPECT_EQ(x, 9.0f);
}

TEST(ResampleMonoFloatsTest, DecimationSamplesTheSignal) {
  int const count = 5;
  std::vector<float> work(100 * count + 1);
  for (size_t i = 0; i < work.size(); ++i) work[i] = float(i);
  std::vector<float> out(count);
  resample_mono_floats(44100, 441, count, work.data(), out.data());
  for (int i = 0; i + 1 < count; ++i) EXPECT_EQ(out[i], 100.0f * i);
  // The last output is the source at floor(count * ratio) - 1, here 499, instead of the 400 that
  // plain stepping would give.
  EXPECT_EQ(out[count - 1], 100.0f * count - 1);
}

TEST(ResampleMonoFloatsTest, InterpolatesAndGuardsAShortUpsampledRun) {
  // The ratio of 0.5 reads at 0 and 0.5, giving 2 and the midpoint 4. The last output follows its
  // own rule and gives src[0] = 2, where stepping to position 1 would give 6.
  float buffer[4] = {kNaN, 2.0f, 6.0f, kNaN};  // src starts at buffer[1]
  float* src = buffer + 1;
  float dst[3] = {};
  resample_mono_floats(1, 2, 3, src, dst);  // ratio 0.5
  EXPECT_EQ(dst[0], 2.0f);
  EXPECT_EQ(dst[1], 4.0f);
  EXPECT_EQ(dst[2], 2.0f);  // src[floor(1.5) - 1]

  float pair[2] = {kNaN, kNaN};
  // Here floor(0.5) - 1 is -1, which would land on the NaN in buffer[0]; the expected value is
  // src[0].
  resample_mono_floats(1, 4, 2, src, pair);  // count * ratio = 0.5
  EXPECT_EQ(pair[0], 2.0f);
  EXPECT_EQ(pair[1], 2.0f) << "must not read before the source";
}

}  // namespace

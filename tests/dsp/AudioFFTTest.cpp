/*
 * Checks a real-input FFT against a plain DFT summed in double, which fixes bin layout, sign and
 * scale without relying on the library. Most tests go through worstBinError() and tolerance(); the
 * others use spectra known by hand, a round trip, or buffers prefilled with a marker. An object
 * has to be given a size with init() before it transforms, and may be given another one later.
 */
#include "dsp/AudioFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "tests/support/RandomSignal.h"

namespace {

// Returns bins 0 to n/2 only, since for real input the remaining ones are complex conjugates of
// these. The cost grows with n squared, which limits how large the tested sizes can sensibly be.
std::vector<std::complex<double>> naiveDft(std::vector<float> const& x) {
  size_t const n = x.size();
  double const pi = std::acos(-1.0);
  std::vector<std::complex<double>> out(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    std::complex<double> sum = 0;
    // Reducing k * i modulo n keeps the angle within one turn, so large products lose no
    // precision: for n = 8, k = 3, i = 5 the product 15 becomes 7.
    for (size_t i = 0; i < n; ++i) sum += double(x[i]) * std::polar(1.0, -2.0 * pi * double((k * i) % n) / double(n));
    out[k] = sum;
  }
  return out;
}

// Largest deviation of the transform from a naive DFT in double, over every bin.
double worstBinError(QVAudioFFTBase& fft, std::vector<float> const& x, bool* edgesReal = nullptr) {
  size_t const n = x.size();
  // Prefilled with 99 so that a bin the transform never writes counts as a large error.
  std::vector<float> re(n / 2 + 1, 99.0f), im(n / 2 + 1, 99.0f);
  fft.fft(x.data(), re.data(), im.data());
  auto const expected = naiveDft(x);
  double worst = 0;
  for (size_t k = 0; k <= n / 2; ++k) worst = std::max(worst, std::abs(std::complex<double>(re[k], im[k]) - expected[k]));
  // Bin 0 and bin n/2 of a real signal have no imaginary part; this asks for exact zeros, not just
  // small values.
  if (edgesReal) *edgesReal = im[0] == 0.0f && im[n / 2] == 0.0f;
  return worst;
}

// Float rounding grows with the size of the transform; layout or scaling faults are off by
// whole bin magnitudes (about sqrt(n) here), far above this.
double tolerance(size_t n) { return 2e-6 * double(n) + 1e-6; }

TEST(QVFFTWAudioFFTTest, ForwardMatchesANaiveDftForEveryPowerOfTwo) {
  // One object goes through all the sizes, so each init also has to replace the previous setup.
  QVFFTWAudioFFT fft;
  for (size_t n = 2; n <= 4096; n *= 2) {
    ASSERT_TRUE(fft.init(n)) << n;
    bool edgesReal = false;
    EXPECT_LT(worstBinError(fft, randomSignal(n, unsigned(n)), &edgesReal), tolerance(n)) << n;
    EXPECT_TRUE(edgesReal) << n;
  }
}

TEST(QVFFTWAudioFFTTest, TransformOfTheInputBufferMatchesANaiveDft) {
  // Frame after frame through the transform's own input: bins interleaved, the buffer refilled
  // between frames, and sizes without a library transform get no buffer.
  for (size_t n : {2u, 8u, 64u, 2048u}) {
    SCOPED_TRACE(n);
    QVFFTWAudioFFT fft;
    ASSERT_TRUE(fft.init(n));
    for (uint32_t seed : {3u, 4u}) {
      auto const x = randomSignal(n, seed);
      std::copy(x.begin(), x.end(), fft.inputBuffer());
      const float* bins = fft.fftOfInput();
      ASSERT_NE(bins, nullptr);
      auto const expected = naiveDft(x);
      double worst = 0;
      for (size_t k = 0; k <= n / 2; ++k)
        worst = std::max(worst, std::abs(std::complex<double>(bins[2 * k], bins[2 * k + 1]) - expected[k]));
      EXPECT_LT(worst, tolerance(n));
      // The magnitudes of part of the spectrum through the half-size transform, edges included
      // (sizes of 16 and more go eight bins at a time).
      for (auto [first, end] : {std::pair<size_t, size_t>{0, n / 2 + 1}, {n / 4, n / 2 - 1}, {n / 2, n / 2 + 1}}) {
        // Filled again so that the check does not depend on what the previous transform left in
        // the buffer.
        std::copy(x.begin(), x.end(), fft.inputBuffer());
        const float* magnitudes = fft.magnitudesOfInputBins(first, end);
        // For n = 2 the middle range is 0 to 0; even this empty request has to return a pointer.
        ASSERT_NE(magnitudes, nullptr);
        // The result is indexed by the bin's own number, not by its distance from first.
        for (size_t k = first; k < end; ++k) EXPECT_NEAR(magnitudes[k], std::abs(expected[k]), tolerance(n)) << k;
      }
    }
  }
  QVFFTWAudioFFT single, empty;
  // Size 1 is accepted but has no input buffer, so the calls that work on it return null, as
  // fftOfInput() does on an object that was never set up.
  ASSERT_TRUE(single.init(1));
  EXPECT_EQ(single.inputBuffer(), nullptr);
  EXPECT_EQ(single.fftOfInput(), nullptr);
  EXPECT_EQ(single.magnitudesOfInputBins(0, 1), nullptr);
  EXPECT_EQ(empty.fftOfInput(), nullptr);
}

TEST(QVFFTWAudioFFTTest, InverseOfForwardGivesTheSignalBack) {
  QVFFTWAudioFFT fft;
  for (size_t n = 1; n <= 4096; n *= 2) {
    ASSERT_TRUE(fft.init(n)) << n;
    auto const x = randomSignal(n, unsigned(n) + 1);
    std::vector<float> re(n / 2 + 1), im(n / 2 + 1), back(n, 99.0f);
    fft.fft(x.data(), re.data(), im.data());
    // The inverse carries the 1/n scale: eight ones give 8 in bin 0 and must come back as ones.
    fft.ifft(back.data(), re.data(), im.data());
    for (size_t i = 0; i < n; ++i) ASSERT_NEAR(back[i], x[i], 1e-5) << "n " << n << " i " << i;
  }
}

TEST(QVFFTWAudioFFTTest, KnownSpectraOfEightSamples) {
  struct Case {
    const char* name;
    float (*signal)(int);
    int bin;
    float re, im;
  };
  // The forward transform is unscaled, so the constant sums to 8. A quarter turn per sample makes
  // two cycles in eight samples, hence bin 2 with half the sum, 4; the sine lands on -4 because
  // the exponent is negative. The alternating signal fills the last bin, 4, with the full 8.
  std::vector<Case> const cases = {
      {"constant", [](int) { return 1.0f; }, 0, 8.0f, 0.0f},
      {"cosine", [](int i) { return float(std::cos(std::acos(-1.0) * i / 2)); }, 2, 4.0f, 0.0f},
      {"sine", [](int i) { return float(std::sin(std::acos(-1.0) * i / 2)); }, 2, 0.0f, -4.0f},
      {"nyquist", [](int i) { return i % 2 ? -1.0f : 1.0f; }, 4, 8.0f, 0.0f},
  };
  QVFFTWAudioFFT fft;
  ASSERT_TRUE(fft.init(8));
  for (auto const& c : cases) {
    std::vector<float> x(8), re(5), im(5);
    for (int i = 0; i < 8; ++i) x[i] = c.signal(i);
    fft.fft(x.data(), re.data(), im.data());
    for (int k = 0; k <= 4; ++k) {
      EXPECT_NEAR(re[k], k == c.bin ? c.re : 0.0f, 1e-5) << c.name << " bin " << k;
      EXPECT_NEAR(im[k], k == c.bin ? c.im : 0.0f, 1e-5) << c.name << " bin " << k;
    }
  }
}

TEST(QVFFTWAudioFFTTest, SingleSampleIsItsOwnTransform) {
  QVFFTWAudioFFT fft;
  ASSERT_TRUE(fft.init(1));
  float x = 0.625f, re = 9, im = 9, back = 9;
  fft.fft(&x, &re, &im);
  // Exact comparison works because 0.625 has an exact float value and a single sample needs no
  // arithmetic.
  EXPECT_EQ(re, 0.625f);
  EXPECT_EQ(im, 0.0f);
  fft.ifft(&back, &re, &im);
  EXPECT_EQ(back, 0.625f);
}

TEST(QVFFTWAudioFFTTest, ReleasedOrRefusedObjectsTransformNothing) {
  QVFFTWAudioFFT fft;
  ASSERT_TRUE(fft.init(16));
  // Size 0 is a release and counts as success, unlike a refused size.
  EXPECT_TRUE(fft.init(0));
  EXPECT_EQ(fft.getSize(), 0u);
  // The 7s are markers: a transform without a size must leave its outputs alone. Nine bins are 16
  // / 2 + 1.
  std::vector<float> x(16, 1.0f), re(9, 7.0f), im(9, 7.0f), out(16, 7.0f);
  fft.fft(x.data(), re.data(), im.data());
  fft.ifft(out.data(), re.data(), im.data());
  EXPECT_EQ(re, std::vector<float>(9, 7.0f));
  EXPECT_EQ(out, std::vector<float>(16, 7.0f));

  // Set up again at another size after a release.
  ASSERT_TRUE(fft.init(32));
  EXPECT_LT(worstBinError(fft, randomSignal(32, 3)), tolerance(32));
}

TEST(QVFFTWAudioFFTTest, SizeThatIsNotAPowerOfTwoIsRefused) {
#ifndef NDEBUG
  // This style runs the binary afresh for the child process instead of only forking, which matters
  // once other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(QVFFTWAudioFFT().init(6), "internal::IsPowerOf2\\(size\\)");
#else
  // With asserts compiled out, a bad size makes init() return false and also drops the working
  // size 8 set up before.
  QVFFTWAudioFFT fft;
  ASSERT_TRUE(fft.init(8));
  for (size_t size : {size_t{3}, size_t{6}, size_t{1000}, size_t{4097}}) {
    EXPECT_FALSE(fft.init(size)) << size;
    EXPECT_EQ(fft.getSize(), 0u) << size;
  }
  std::vector<float> x(8, 1.0f), re(5, 7.0f), im(5, 7.0f);
  fft.fft(x.data(), re.data(), im.data());
  EXPECT_EQ(re, std::vector<float>(5, 7.0f));
#endif
}

// Objects on several threads plan their sizes at the same moment and share plans of one size.
TEST(QVFFTWAudioFFTTest, ObjectsOnSeveralThreadsSetUpAndTransformIndependently) {
  std::vector<std::thread> threads;
  // Starts far above the limit, so a thread that leaves early because init() failed still fails
  // the test. Each thread writes only its own element and the results are read after the joins, so
  // no lock is needed.
  std::vector<double> worst(8, 1e9);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &worst] {
      // Sizes 64, 128, 256 and 512, each taken by two threads (t and t + 4), so that equal and
      // different sizes meet.
      size_t const n = size_t{64} << (t % 4);
      QVFFTWAudioFFT fft;
      if (!fft.init(n)) return;
      double w = 0;
      // Dividing by the tolerance lets one limit, 1.0, serve all four sizes.
      for (unsigned round = 0; round < 5; ++round) w = std::max(w, worstBinError(fft, randomSignal(n, 100 * t + round)) / tolerance(n));
      worst[t] = w;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_LT(worst[t], 1.0) << "thread " << t;
}

}  // namespace

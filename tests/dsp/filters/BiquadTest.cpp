/*
 * Checks the biquad design and its processing against each other. The coefficients are turned into
 * a theoretical response, which is compared first with known magnitudes for each filter type and
 * then with the response measured from a processed impulse. The last test covers what survives a
 * redesign: the coefficients when the type is unknown, and the running state when it is valid.
 */
#include "dsp/filters/Biquad.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "tests/dsp/filters/FrequencyResponse.h"

namespace {

// Evaluates the transfer function on the unit circle, with z1 as a one-sample delay at hz.
// Dividing by the full a0 polynomial makes it work whether or not the coefficients are normalised.
std::complex<double> response(Biquad const& q, double hz) {
  std::complex<double> const z1 = std::polar(1.0, -2.0 * M_PI * hz / kTestRate);
  return (double(q.b0) + double(q.b1) * z1 + double(q.b2) * z1 * z1) /
         (double(q.a0) + double(q.a1) * z1 + double(q.a2) * z1 * z1);
}

TEST(BiquadTest, EveryTypeHasTheCookbookResponse) {
  float const f0 = 1000.0f, Q = 2.0f, dB = 6.0f;
  // Square root of the linear gain: 6 dB gives about 1.413, and A * A about 1.995. A shelf
  // therefore passes through A, half its gain in dB, at f0.
  double const A = std::pow(10.0, dB / 40.0);
  struct Case {
    int type;
    double dc, atF0, nyquist;  // linear magnitudes
  };
  Case const cases[] = {
      {Biquad::kLowPass, 1, Q, 0},        {Biquad::kHighPass, 0, Q, 1},  {Biquad::kBandPassSkirt, 0, Q, 0},
      {Biquad::kBandPassPeak, 0, 1, 0},   {Biquad::kNotch, 1, 0, 1},     {Biquad::kAllPass, 1, 1, 1},
      {Biquad::kPeaking, 1, A * A, 1},    {Biquad::kLowShelf, A * A, A, 1}, {Biquad::kHighShelf, 1, A, A * A},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type);
    Biquad q;
    q.calcCoeffs(f0, dB, Q, c.type);
    // The added 1 leaves a usable tolerance where the expected magnitude is 0.
    EXPECT_NEAR(std::abs(response(q, 0.0)), c.dc, 1e-4 * (1 + c.dc));
    EXPECT_NEAR(std::abs(response(q, f0)), c.atF0, 1e-4 * (1 + c.atF0));
    EXPECT_NEAR(std::abs(response(q, kTestRate / 2)), c.nyquist, 1e-4 * (1 + c.nyquist));
  }
  // An all-pass has magnitude 1 everywhere, so only its phase shows that f0 is in the right place.
  Biquad allPass;
  allPass.calcCoeffs(f0, 0.0f, Q, Biquad::kAllPass);
  EXPECT_NEAR(response(allPass, f0).real(), -1.0, 1e-4);  // half a turn at f0
}

TEST(BiquadTest, ProcessingRunsTheDesignedFilter) {
  Biquad q;
  q.calcCoeffs(3000.0f, 0.0f, 0.7f, Biquad::kLowPass);
  std::vector<float> impulse(4096, 0.0f);
  // The spectrum of the impulse response is the filter's frequency response, so it can be compared
  // with the design directly.
  impulse[0] = 1.0f;
  q.process(impulse.data(), 4096, 0, 1);
  for (double hz : {100.0, 3000.0, 9000.0})
    EXPECT_NEAR(magnitudeDb(impulse, hz), 20.0 * std::log10(std::abs(response(q, hz))), 1e-3) << hz;
}

TEST(BiquadTest, UnknownTypesKeepTheDesignAndRedesignsKeepTheState) {
  Biquad q;
  q.calcCoeffs(500.0f, 0.0f, 1.0f, Biquad::kHighPass);
  float const before[] = {q.a0, q.a1, q.a2, q.b0, q.b1, q.b2};
  for (int type : {0, 10, -1}) {
    // The other arguments differ from the first design, so an accepted type would show up as
    // changed coefficients.
    q.calcCoeffs(9000.0f, 12.0f, 3.0f, type);
    float const after[] = {q.a0, q.a1, q.a2, q.b0, q.b1, q.b2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], before[i]) << type;
  }

  // Redesigning mid-stream (even to the same filter) must not restart it.
  Biquad steady, redesigned;
  steady.calcCoeffs(500.0f, 0.0f, 1.0f, Biquad::kLowPass);
  redesigned.calcCoeffs(500.0f, 0.0f, 1.0f, Biquad::kLowPass);
  std::vector<float> a(64, 0.0f), b(64, 0.0f);
  a[0] = b[0] = 1.0f;
  steady.process(a.data(), 64, 0, 1);
  redesigned.process(b.data(), 32, 0, 1);
  redesigned.calcCoeffs(500.0f, 0.0f, 1.0f, Biquad::kLowPass);
  // Continues at sample 32. Had the redesign cleared the state, the ringing would stop here and b
  // would differ from a.
  redesigned.process(b.data(), 32, 32, 1);
  EXPECT_EQ(a, b);
  redesigned.resetState();
  std::vector<float> silence(8, 0.0f);
  // After the reset, silence must give exact zeros; leftover state would still ring.
  redesigned.process(silence.data(), 8, 0, 1);
  EXPECT_EQ(silence, std::vector<float>(8, 0.0f));
}

}  // namespace

#include "dsp/deck/SpliceSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The correlation at one lag as the key lock always took it: frame by frame, each frame's two
// products summed in float, the running sum in double.
double oneLag(SpliceSearch& s, int lag) {
  int const offset = lag - s.lowestLag();
  double sum = 0.0;
  for (int n = 0; n < SpliceSearch::kFrames; ++n) {
    float const pair = s.x(0)[n] * s.y(0)[offset + n] + s.x(1)[n] * s.y(1)[offset + n];
    sum += pair;
  }
  return sum;
}

// Four lags side by side must give each lag's own sum to the last bit, for any count of lags
// (the last group part-filled) and any lags within the stretch, in the order asked.
TEST(SpliceSearchTest, SideBySideSumsEqualEachLagAlone) {
  auto search = std::make_unique<SpliceSearch>();
  search->setLowestLag(-433);
  for (int n = 0; n < SpliceSearch::kFrames; ++n) {
    search->x(0)[n] = 0.3f * std::sin(0.037f * float(n)) + 1e-3f * float(n % 7);
    search->x(1)[n] = 0.2f * std::cos(0.051f * float(n));
  }
  for (int n = 0; n < SpliceSearch::kYFrames; ++n) {
    search->y(0)[n] = 0.3f * std::sin(0.037f * float(n) + 0.4f) + 1e-3f * float(n % 5);
    search->y(1)[n] = 0.2f * std::cos(0.049f * float(n));
  }
  int const low = search->lowestLag(), high = low + SpliceSearch::kMaxLags - 1;
  std::vector<std::vector<int>> const cases = {
      {low}, {high, low, low + 7}, {low + 1, low + 5, low + 9, low + 13, low + 17, low + 21, low + 25}};
  std::vector<int> everyFourth;
  for (int lag = low + 3; lag <= high; lag += 4) everyFourth.push_back(lag);
  for (std::vector<int> lags : {cases[0], cases[1], cases[2], everyFourth}) {
    std::vector<double> got(lags.size());
    search->correlate(lags.data(), int(lags.size()), got.data());
    for (size_t i = 0; i < lags.size(); ++i) EXPECT_EQ(got[i], oneLag(*search, lags[i])) << "lag " << lags[i];
  }
}

}  // namespace

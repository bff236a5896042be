/*
 * Fits lines to points by least squares about their means. The robust form fits all points, drops
 * those far from that line and fits again, at most twice.
 */
#include "dsp/analysis/GridLine.h"

#include <algorithm>
#include <cmath>

GridLine GridLine::fit(const std::vector<double>& x, const std::vector<double>& y, double fallbackSlope) {
  size_t const n = std::min(x.size(), y.size());
  if (n == 0) return {};
  if (n == 1) return {y[0] - fallbackSlope * x[0], fallbackSlope};
  double mx = 0.0, my = 0.0;
  for (size_t i = 0; i < n; ++i) {
    mx += x[i] / static_cast<double>(n);
    my += y[i] / static_cast<double>(n);
  }
  double sxx = 0.0, sxy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  double const slope = sxx > 0.0 ? sxy / sxx : fallbackSlope;
  return {my - slope * mx, slope};
}

GridLine GridLine::fitRobust(std::vector<double> x, std::vector<double> y, double fallbackSlope, double floorFrames) {
  GridLine line = fit(x, y, fallbackSlope);
  for (int pass = 0; pass < 2 && x.size() > 3; ++pass) {
    std::vector<double> off;
    for (size_t i = 0; i < x.size(); ++i) off.push_back(std::fabs(y[i] - line(x[i])));
    std::vector<double> sorted = off;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    // With distances 1, 2, 3 and 40 and a floor of 5, the middle value taken is 3, so the limit is
    // 13.5 and the 40 goes. The floor keeps a near-perfect fit from shedding points over tiny
    // differences.
    double const limit = std::max(floorFrames, 4.5 * sorted[sorted.size() / 2]);
    std::vector<double> keptX, keptY;
    for (size_t i = 0; i < x.size(); ++i)
      if (off[i] <= limit) keptX.push_back(x[i]), keptY.push_back(y[i]);
    // Fewer than two survivors could not set a slope, so the earlier line stands.
    if (keptX.size() == x.size() || keptX.size() < 2) break;
    x.swap(keptX), y.swap(keptY);
    line = fit(x, y, fallbackSlope);
  }
  return line;
}

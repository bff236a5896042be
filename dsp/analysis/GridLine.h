// A straight beat grid: the frame of beat x is at0 + slope x, fitted to beats by least squares.
// Reentrant.
#pragma once

#include <vector>

struct GridLine {
  double at0 = 0.0;
  double slope = 0.0;  // frames per beat
  double operator()(double x) const { return at0 + slope * x; }

  // Least squares through (x, y); with a single point the slope is `fallbackSlope`, with none
  // the line is 0.
  static GridLine fit(const std::vector<double>& x, const std::vector<double>& y, double fallbackSlope);
  // The same, leaving out the points far off the line (more than 4.5 times their median
  // distance and more than `floorFrames`): one beat that slipped would bend the grid of all.
  static GridLine fitRobust(std::vector<double> x, std::vector<double> y, double fallbackSlope, double floorFrames);
};

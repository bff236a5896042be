// Where the soft attacks of a stretch of beats start: a swell (an amplitude growing linearly
// from nothing over a while, then holding) fitted to the attack envelope averaged over the
// stretch's beats in step with their grid. One chord's swell is too rough to place alone (the
// beating of its notes moves its level by half); averaged over many beats the roughness goes
// and the swell's shape stays.
//
// Two readings of the same swell: its energy through the envelope's 25 ms box follows a long
// swell (pads) closely; a swell shorter than the box is better seen in the peak envelope, which
// has no box.
//
// Reentrant; allocates (end of track).
#pragma once

#include <limits>
#include <vector>

class AttackEnvelope;
struct GridLine;

struct Swell {
  double onset = 0.0;   // frames after the grid position
  double length = 0.0;  // frames from nothing to full level
  double error = std::numeric_limits<double>::infinity();  // infinite when no swell was found
  bool found() const { return error < std::numeric_limits<double>::infinity(); }
};

enum class SwellReading { Energy, Peak };

// The largest swell of the envelope averaged over the beats [first, last) (beat numbers of
// `grid`) whose top lies within 125 ms either side of the grid positions.
Swell averagedSwell(const AttackEnvelope& envelope, const GridLine& grid, const double* first, const double* last,
                    SwellReading reading);

// How far from where straight swells fitted to a stretch of beats start their swells really
// start, in frames: every beat's hops are read by their time after its straight swell's start
// (`straightOnsets`, frames), their energies (no box) averaged so, and swells of several shapes
// fitted to them: a straight ramp, an S-curve, a synthesizer's exponential charge (gently and
// steeply bent) and a square law. A swell that is not straight starts where its curve leaves the
// floor, which a straight ramp misplaces by up to a fifth of its length, early or late. `length`:
// the straight swells' length. NaN when no swell rises there.
double shapedSwellCorrection(const AttackEnvelope& envelope, const std::vector<double>& straightOnsets, double length);

// How far the boxed energy climbs over a swell starting at `onset` (frames) of `length`.
double swellRise(const AttackEnvelope& envelope, double onset, double length);

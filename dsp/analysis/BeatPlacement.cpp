#include "dsp/analysis/BeatPlacement.h"

#include "dsp/analysis/AttackEnvelope.h"
#include "dsp/analysis/GridLine.h"
#include "dsp/analysis/SwellFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kRate = 44100.0;
constexpr double kFramesPerMs = kRate / 1000.0;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// How far from its tracker beat a sharp attack is looked for: the trackers place drums within a
// few milliseconds.
constexpr double kSharpReachMs = 25.0;
// A sharp attack rises from 20 % to 80 % within this, to at least twice what came before...
constexpr double kSharpRiseMs = 2.5;
constexpr double kSharpRatio = 2.0;
// ...and by at least this share of what the strong attacks around it rise (a hat between kicks,
// a bump of the noise in a breakdown is no beat's attack).
constexpr double kFaintShare = 0.5;
// Fewer of the tracker's beats than this share finding a sharp attack near them sends the
// tracker's beats looking for one within half a beat.
constexpr double kFewSharpShare = 0.25;
// Beats each side that a local grid of sharp attacks is drawn through, and how far off it an
// anchor may lie.
constexpr int kNeighbours = 8;
constexpr double kAnchorToleranceMs = 4.0;
// A beat is soft where fewer than this many of its neighbours are sharp anchors.
constexpr int kSharpNeighboursForSharp = 3;
// Sharp anchors are trusted where at least this share of the beats around them are anchors.
constexpr double kDenseAnchorShare = 0.5;
// Beats each side that the strength of the attacks around a beat and the grid of a soft run are
// taken from (soft beats are tracked more roughly than sharp ones).
constexpr int kWideReach = 32;
// A tracker beat further off the line through its neighbours than this does not bend it.
constexpr double kOutlierFloorMs = 10.0;
// A tracker keeps one tempo through a stretch when its beats, averaged over kNeighbours, stay
// this close to one line.
constexpr double kSteadyTrackerMs = 6.0;
// Beats in each half of a soft window before the window's slope is corrected from them.
constexpr size_t kLeastBeatsForSlope = 8;
// A swell shorter than the energy's box is placed from the peak envelope.
constexpr double kShortSwellFrames = 2.0 * AttackEnvelope::BOX_HALF_FRAMES;
// A beat whose energy swells by less than this share of what a strong beat's does is no beat's
// attack.
constexpr double kFaintSwellShare = 0.25;
// A gap between anchors holds a whole number of beats when it is within this share of a beat
// of one.
constexpr double kWholeBeatsReach = 0.2;
// The tempo on both sides of a gap is the same when their beat lengths differ by less than this
// share.
constexpr double kSameTempoShare = 0.005;
// Anchors one after another keep one phase when their distance is within this share of a beat
// of a whole number of beats; a larger step starts a new run of anchors.
constexpr double kRunPhaseShare = 0.1;
// The fewest anchors of a run that sets the grid on either side of a run off it.
constexpr int kGridRunAnchors = kNeighbours;
// A steady grid: the anchors' distances from one straight line.
constexpr double kSteadyRmsMs = 2.0;
constexpr double kSteadyWorstMs = 8.0;
constexpr int kSteadyLeastAnchors = 8;

struct Beat {
  double tracker = 0.0;
  long index = 0;  // counted in beats from the first
  Attack sharp;
  bool sharpValid = false;
  // What a sharp attack around this beat must rise by, in the sound's envelope and in the highs'.
  double faintRise = 0.0;
  double faintHighRise = 0.0;
  double anchor = kNone;
  // A soft beat's placement: where its swell starts and how long it takes.
  double softOnset = kNone;
  double swell = 0.0;
};

bool anchored(const Beat& b) { return !std::isnan(b.anchor); }

bool sharpShaped(const Attack& a) { return a.found && a.riseMs <= kSharpRiseMs && a.ratio >= kSharpRatio; }

// A sharp attack rising like the strong attacks around `beat` of its kind do.
bool isSharp(const Attack& a, const Beat& beat) {
  return sharpShaped(a) && a.rise >= (a.inHighs ? beat.faintHighRise : beat.faintRise);
}

Attack sharpAttackNear(const AttackEnvelope& envelope, double frame, double reachFrames) {
  return envelope.sharpAttackNear(frame, reachFrames, kSharpRiseMs, kSharpRatio);
}

// The 90th percentile of v (reordered).
double strongOf(std::vector<double>& v) {
  auto const strong = v.begin() + static_cast<long>(v.size() * 9 / 10);
  std::nth_element(v.begin(), strong, v.end());
  return *strong;
}

// ---- sharp attacks ----

std::vector<Beat> trackerBeats(const std::vector<double>& tracker, const AttackEnvelope& envelope, double period) {
  std::vector<Beat> beats;
  for (double t : tracker) {
    if (!beats.empty() && t - beats.back().tracker < period / 2) continue;
    Beat b;
    b.tracker = t;
    if (!beats.empty()) b.index = beats.back().index + std::max(1L, std::lround((t - beats.back().tracker) / period));
    b.sharp = sharpAttackNear(envelope, t, kSharpReachMs * kFramesPerMs);
    beats.push_back(b);
  }
  // What the strong attacks around each beat rise by: quiet drums in an intro are judged
  // against each other, not against the loud ones of the drop.
  for (Beat& b : beats) {
    std::vector<double> rises, highRises;
    for (const Beat& other : beats) {
      if (std::labs(other.index - b.index) > kWideReach || !sharpShaped(other.sharp)) continue;
      (other.sharp.inHighs ? highRises : rises).push_back(other.sharp.rise);
    }
    b.faintRise = rises.empty() ? 0.0 : kFaintShare * strongOf(rises);
    b.faintHighRise = highRises.empty() ? 0.0 : kFaintShare * strongOf(highRises);
    b.sharpValid = isSharp(b.sharp, b);
  }
  return beats;
}

// A tracker that followed the right tempo on the wrong part of the beat (the off-beats of a
// track whose attacks its onset curve hardly hears) finds no attack near its beats. The offset
// that puts most of its beats on sharp attacks within half a beat is taken for all of them;
// without one the beats stay, and nothing comes back.
std::vector<double> shiftedOntoAttacks(const std::vector<double>& tracker, const AttackEnvelope& envelope,
                                       double period) {
  std::vector<double> offsets;
  for (double t : tracker) {
    Attack const a = sharpAttackNear(envelope, t, period / 2);
    if (sharpShaped(a)) offsets.push_back(a.frame - t);
  }
  std::sort(offsets.begin(), offsets.end());
  double const reach = kAnchorToleranceMs * kFramesPerMs;
  size_t bestFrom = 0, bestCount = 0;
  for (size_t i = 0, j = 0; i < offsets.size(); ++i) {
    while (offsets[j] < offsets[i] - 2.0 * reach) ++j;
    if (i - j + 1 > bestCount) bestCount = i - j + 1, bestFrom = j;
  }
  if (2 * bestCount < tracker.size()) return {};
  double const shift = offsets[bestFrom + bestCount / 2];
  std::vector<double> shifted;
  for (double t : tracker) shifted.push_back(t + shift);
  return shifted;
}

// The line through the sharp attacks of the beats within kNeighbours on one side of beat j
// (direction -1 or 1), at beat j; NaN when there are none.
double sidePrediction(const std::vector<Beat>& beats, size_t j, int direction, double period) {
  std::vector<double> x, y;
  for (long k = static_cast<long>(j) + direction; k >= 0 && k < static_cast<long>(beats.size()); k += direction) {
    const Beat& b = beats[static_cast<size_t>(k)];
    if (std::labs(b.index - beats[j].index) > kNeighbours) break;
    if (b.sharpValid) x.push_back(static_cast<double>(b.index)), y.push_back(b.sharp.frame);
  }
  if (x.empty()) return kNone;
  return GridLine::fit(x, y, period)(static_cast<double>(beats[j].index));
}

// A sharp attack is an anchor when a grid through the sharp attacks on one side of it or the
// other agrees with it. A flam, a ghost note or a hat found instead of the beat does not, and
// neither does a lone spike in a stretch without drums (a chord's waveform peaking).
void anchorSharpBeats(std::vector<Beat>& beats, double period) {
  double const tolerance = kAnchorToleranceMs * kFramesPerMs;
  for (size_t j = 0; j < beats.size(); ++j) {
    if (!beats[j].sharpValid) continue;
    double const s = beats[j].sharp.frame;
    if (std::fabs(sidePrediction(beats, j, -1, period) - s) <= tolerance ||
        std::fabs(sidePrediction(beats, j, 1, period) - s) <= tolerance)
      beats[j].anchor = s;
  }
}

// The spacing of the anchors from beat j on, going one way (direction -1 or 1) over
// kNeighbours tracker beats: the tempo played on that side of a gap. NaN with fewer than two.
double anchorPeriod(const std::vector<Beat>& beats, size_t j, int direction) {
  std::vector<double> x, y;
  for (long k = static_cast<long>(j); k >= 0 && k < static_cast<long>(beats.size()); k += direction) {
    const Beat& b = beats[static_cast<size_t>(k)];
    if (std::labs(b.index - beats[j].index) > kNeighbours) break;
    if (anchored(b)) x.push_back(static_cast<double>(b.index)), y.push_back(b.anchor);
  }
  if (x.size() < 2) return kNone;
  return GridLine::fit(x, y, 0.0).slope;
}

// The sharp attacks found where beats are due, going from `from` in steps of `period` (a
// direction of -1 goes back) while they keep coming and the next one is due before `limit`.
std::vector<double> followGrid(double from, double period, int direction, double limit, const AttackEnvelope& envelope,
                               const Beat& strength) {
  std::vector<double> found;
  for (double at = from;;) {
    double const due = at + direction * period;
    double const tolerance = kAnchorToleranceMs * kFramesPerMs;
    if (direction * (limit - due) < period / 2 || due < -tolerance) break;
    Attack const a = sharpAttackNear(envelope, due, kSharpReachMs * kFramesPerMs);
    if (!isSharp(a, strength) || std::fabs(a.frame - due) > tolerance) break;
    found.push_back(a.frame);
    at = a.frame;
  }
  return found;
}

// The beats numbered again from their frames after some were added or dropped.
void renumber(std::vector<Beat>& beats, double period) {
  for (size_t j = 1; j < beats.size(); ++j)
    beats[j].index = beats[j - 1].index + std::max(1L, std::lround((beats[j].tracker - beats[j - 1].tracker) / period));
}

// Where a tracker lost the beat for a while (its chain drifted off through a change of tempo),
// the grid of the sharp anchors around goes on from them while sharp attacks come where beats
// are due: each found attack becomes an anchor in place of the tracker's beats near it.
void followFromAnchors(std::vector<Beat>& beats, const AttackEnvelope& envelope, double period) {
  std::vector<Beat> found;
  for (size_t j = 0; j < beats.size(); ++j) {
    if (!anchored(beats[j])) continue;
    for (int direction : {-1, 1}) {
      long const next = static_cast<long>(j) + direction;
      if (next < 0 || next >= static_cast<long>(beats.size()) || anchored(beats[static_cast<size_t>(next)])) continue;
      // Up to the next anchor that way, if any.
      double limit = direction * std::numeric_limits<double>::max();
      for (long k = next; k >= 0 && k < static_cast<long>(beats.size()); k += direction)
        if (anchored(beats[static_cast<size_t>(k)])) {
          limit = beats[static_cast<size_t>(k)].anchor;
          break;
        }
      double side = anchorPeriod(beats, j, -direction);
      if (std::isnan(side)) side = period;
      for (double f : followGrid(beats[j].anchor, side, direction, limit, envelope, beats[j])) {
        Beat b;
        b.tracker = f;
        b.sharp = sharpAttackNear(envelope, f, kSharpReachMs * kFramesPerMs);
        b.sharpValid = true;
        b.faintRise = beats[j].faintRise;
        b.faintHighRise = beats[j].faintHighRise;
        b.anchor = f;
        found.push_back(b);
      }
    }
  }
  if (found.empty()) return;
  std::vector<Beat> merged;
  for (const Beat& b : beats) {
    bool const replaced = !anchored(b) && std::any_of(found.begin(), found.end(), [&](const Beat& f) {
      return std::fabs(f.anchor - b.tracker) < period / 2;
    });
    if (!replaced) merged.push_back(b);
  }
  merged.insert(merged.end(), found.begin(), found.end());
  std::sort(merged.begin(), merged.end(), [](const Beat& a, const Beat& b) {
    return (anchored(a) ? a.anchor : a.tracker) < (anchored(b) ? b.anchor : b.tracker);
  });
  // Two anchors for one beat (followed from both sides): the first stays.
  std::vector<Beat> unique;
  for (const Beat& b : merged) {
    double const at = anchored(b) ? b.anchor : b.tracker;
    if (!unique.empty()) {
      const Beat& last = unique.back();
      if (at - (anchored(last) ? last.anchor : last.tracker) < period / 2) continue;
    }
    unique.push_back(b);
  }
  for (Beat& b : unique)
    if (anchored(b)) b.tracker = b.anchor;
  beats.swap(unique);
  renumber(beats, period);
}

// ---- the grid the drums set ----

// Anchors one after another in one phase of the beat: [first, last) of the anchored beats,
// and how strong their attacks are.
struct AnchorRun {
  size_t first, last;
  bool inHighs = false;  // most of its attacks show only in the highs
  double rise = 0.0;     // the median rise of those of its attacks of that kind
  size_t size() const { return last - first; }
};

// Whether the attacks of run `a` are weaker than those of run `b`: attacks that only the highs
// show (hats) are weaker than those of the whole sound (kicks, snares); among their own kind,
// those that rise by less than kFaintShare of what the other's do.
bool weaker(const AnchorRun& a, const AnchorRun& b) {
  if (a.inHighs != b.inHighs) return a.inHighs;
  return a.rise < kFaintShare * b.rise;
}

std::vector<AnchorRun> anchorRuns(const std::vector<size_t>& anchors, const std::vector<Beat>& beats, double period) {
  std::vector<AnchorRun> runs;
  for (size_t k = 0; k < anchors.size(); ++k) {
    if (k > 0) {
      double const steps = (beats[anchors[k]].anchor - beats[anchors[k - 1]].anchor) / period;
      if (std::fabs(steps - std::round(steps)) <= kRunPhaseShare && steps >= 0.5) {
        runs.back().last = k + 1;
        continue;
      }
    }
    runs.push_back({k, k + 1});
  }
  for (AnchorRun& run : runs) {
    size_t highs = 0;
    for (size_t k = run.first; k < run.last; ++k) highs += beats[anchors[k]].sharp.inHighs ? 1 : 0;
    run.inHighs = 2 * highs > run.size();
    std::vector<double> rises;
    for (size_t k = run.first; k < run.last; ++k)
      if (beats[anchors[k]].sharp.inHighs == run.inHighs) rises.push_back(beats[anchors[k]].sharp.rise);
    auto const middle = rises.begin() + static_cast<long>(rises.size() / 2);
    std::nth_element(rises.begin(), middle, rises.end());
    run.rise = *middle;
  }
  return runs;
}

// The line through the last (or first) anchors of a run, numbered from its first anchor in
// beats of `period`.
GridLine runLine(const AnchorRun& run, bool atEnd, const std::vector<size_t>& anchors, const std::vector<Beat>& beats,
                 double period) {
  size_t const from = atEnd ? run.last - std::min<size_t>(run.size(), 2 * kGridRunAnchors) : run.first;
  size_t const to = atEnd ? run.last : run.first + std::min<size_t>(run.size(), 2 * kGridRunAnchors);
  double const origin = beats[anchors[run.first]].anchor;
  std::vector<double> x, y;
  for (size_t k = from; k < to; ++k) {
    double const a = beats[anchors[k]].anchor;
    x.push_back(std::round((a - origin) / period)), y.push_back(a);
  }
  return GridLine::fit(x, y, period);
}

// Where weaker attacks in another phase of the beat take over for a stretch (the hats of a
// breakdown whose kick stopped) between two runs of anchors that keep one grid across it, that
// stretch is no change of grid: its anchors are let go, so that the beats run through it on the
// grid of the two around it. The grid on each side is the line through its last or first
// anchors, drawn across the stretch to the other side.
void keepTheSurroundingGrid(std::vector<Beat>& beats, double period) {
  std::vector<size_t> anchors;
  for (size_t j = 0; j < beats.size(); ++j)
    if (anchored(beats[j])) anchors.push_back(j);
  std::vector<AnchorRun> const runs = anchorRuns(anchors, beats, period);
  std::vector<bool> letGo(runs.size(), false);
  for (size_t r = 1; r + 1 < runs.size(); ++r) {
    const AnchorRun &left = runs[r - 1], &right = runs[r + 1];
    if (letGo[r - 1] || left.size() < kGridRunAnchors || right.size() < kGridRunAnchors ||
        !weaker(runs[r], left) || !weaker(runs[r], right))
      continue;
    GridLine const before = runLine(left, true, anchors, beats, period);
    GridLine const after = runLine(right, false, anchors, beats, period);
    // Each side's grid carried to the other side's nearest anchor falls on a beat there.
    double const forward = (beats[anchors[right.first]].anchor - before.at0) / before.slope;
    double const backward = (beats[anchors[left.last - 1]].anchor - after.at0) / after.slope;
    if (std::fabs(forward - std::round(forward)) > kRunPhaseShare ||
        std::fabs(backward - std::round(backward)) > kRunPhaseShare)
      continue;
    letGo[r] = true;
  }
  for (size_t r = 0; r < runs.size(); ++r)
    if (letGo[r])
      for (size_t k = runs[r].first; k < runs[r].last; ++k) beats[anchors[k]].anchor = kNone;
}

// ---- soft attacks ----

int anchoredNeighbours(const std::vector<Beat>& beats, size_t j) {
  int count = 0;
  for (const Beat& b : beats)
    if (std::labs(b.index - beats[j].index) <= kNeighbours && anchored(b)) ++count;
  return count;
}

// Chord stabs and other tonal attacks short enough to look sharp are found beat by beat only
// roughly (the waveform's peaks come when they will), and few of them agree with their
// neighbours on a grid. Where fewer than half the beats around a beat are anchors, its anchor is
// let go too, and the stretch is placed as soft attacks are, by the swell of all its beats.
void releaseSparseAnchors(std::vector<Beat>& beats) {
  std::vector<bool> sparse(beats.size(), false);
  for (size_t j = 0; j < beats.size(); ++j) {
    if (!anchored(beats[j])) continue;
    int around = 0;
    for (const Beat& b : beats)
      if (std::labs(b.index - beats[j].index) <= kNeighbours) ++around;
    sparse[j] = anchoredNeighbours(beats, j) < kDenseAnchorShare * around;
  }
  for (size_t j = 0; j < beats.size(); ++j)
    if (sparse[j]) beats[j].anchor = kNone;
}

// Beats between two anchors that hold a whole number of beats between them: the grid will run
// through them evenly, so they need no anchor of their own (a breakdown between drum parts).
std::vector<bool> betweenRegularAnchors(const std::vector<Beat>& beats, double period) {
  std::vector<bool> covered(beats.size(), false);
  size_t previous = beats.size();
  for (size_t j = 0; j < beats.size(); ++j) {
    if (!anchored(beats[j])) continue;
    if (previous != beats.size()) {
      double const steps = (beats[j].anchor - beats[previous].anchor) / period;
      if (std::fabs(steps - std::round(steps)) <= kWholeBeatsReach)
        for (size_t k = previous + 1; k < j; ++k) covered[k] = true;
    }
    previous = j;
  }
  return covered;
}

void trackerWindow(const std::vector<Beat>& beats, long from, long to, std::vector<double>& x, std::vector<double>& y) {
  for (const Beat& b : beats)
    if (b.index >= from && b.index <= to) x.push_back(static_cast<double>(b.index)), y.push_back(b.tracker);
}

// The line through beats (x their numbers, y their frames) when they keep one tempo: their
// distances from it, averaged over every kNeighbours beats, stay small (a drift or a change of
// tempo bends them away from it); nothing otherwise.
std::optional<GridLine> steadyLine(const std::vector<double>& x, const std::vector<double>& y, double period) {
  if (x.size() < 2 * static_cast<size_t>(kNeighbours)) return std::nullopt;
  GridLine const line = GridLine::fitRobust(x, y, period, kOutlierFloorMs * kFramesPerMs);
  for (size_t i = 0; i + kNeighbours <= x.size(); ++i) {
    double mean = 0.0;
    for (size_t k = i; k < i + kNeighbours; ++k) mean += (y[k] - line(x[k])) / kNeighbours;
    if (std::fabs(mean) > kSteadyTrackerMs * kFramesPerMs) return std::nullopt;
  }
  return line;
}

// Whether the tracker's beats from index `from` to `to` keep one tempo.
bool trackerSteady(const std::vector<Beat>& beats, long from, long to, double period) {
  std::vector<double> x, y;
  trackerWindow(beats, from, to, x, y);
  return steadyLine(x, y, period).has_value();
}

// Places the soft beats `targets` by one swell fitted to the envelope averaged over the beats
// numbered x, in step with `grid`. When `turnable`, the swell is also measured over each half
// of them: the halves correct the slope that rough beats gave the grid.
void placeSoftOnGrid(std::vector<Beat>& beats, const std::vector<size_t>& targets, const std::vector<double>& x,
                     GridLine grid, const AttackEnvelope& envelope, bool turnable) {
  if (x.empty()) return;
  Swell const energy = averagedSwell(envelope, grid, x.data(), x.data() + x.size(), SwellReading::Energy);
  SwellReading const reading = energy.length < kShortSwellFrames ? SwellReading::Peak : SwellReading::Energy;
  size_t const half = x.size() / 2;
  bool turned = false;
  if (turnable && half >= kLeastBeatsForSlope) {
    Swell const early = averagedSwell(envelope, grid, x.data(), x.data() + half, reading);
    Swell const late = averagedSwell(envelope, grid, x.data() + half, x.data() + x.size(), reading);
    double const span = x[half + (x.size() - half) / 2] - x[half / 2];
    if (early.found() && late.found() && span > 0.0) {
      double mean = 0.0;
      for (double i : x) mean += i / static_cast<double>(x.size());
      double const turn = (late.onset - early.onset) / span;
      grid.slope += turn;
      grid.at0 -= turn * mean;
      turned = true;
    }
  }
  // The same grid read the same way is the swell already fitted.
  Swell const fit = reading == SwellReading::Energy && !turned
                        ? energy
                        : averagedSwell(envelope, grid, x.data(), x.data() + x.size(), reading);
  if (!fit.found()) return;
  for (size_t j : targets) {
    beats[j].softOnset = grid(static_cast<double>(beats[j].index)) + fit.onset;
    beats[j].swell = fit.length;
  }
}

// The same in step with the grid the tracker's beats from index `from` to `to` form.
void placeSoftWindow(std::vector<Beat>& beats, const std::vector<size_t>& targets, long from, long to,
                     const AttackEnvelope& envelope, double period, bool turnable) {
  std::vector<double> x, y;
  trackerWindow(beats, from, to, x, y);
  if (x.empty()) return;
  GridLine const grid = GridLine::fitRobust(x, y, period, kOutlierFloorMs * kFramesPerMs);
  placeSoftOnGrid(beats, targets, x, grid, envelope, turnable);
}

// The straight swells of a stretch's beats moved to where swells of the shape the stretch's
// sound has start. That shape is the sound's, so one reading of all the stretch's beats serves
// every window of it.
void moveToTheSwellsShape(std::vector<Beat>& beats, const std::vector<size_t>& stretch, const AttackEnvelope& envelope) {
  std::vector<double> onsets, lengths;
  for (size_t j : stretch)
    if (!std::isnan(beats[j].softOnset)) onsets.push_back(beats[j].softOnset), lengths.push_back(beats[j].swell);
  if (onsets.empty()) return;
  auto const middle = lengths.begin() + static_cast<long>(lengths.size() / 2);
  std::nth_element(lengths.begin(), middle, lengths.end());
  double const correction = shapedSwellCorrection(envelope, onsets, *middle);
  if (std::isnan(correction)) return;
  for (size_t j : stretch)
    if (!std::isnan(beats[j].softOnset)) beats[j].softOnset += correction;
}

// A stretch placed window by window (its tracker did not keep one tempo) has each window's grid
// drawn through a few dozen rough beats. When the windows' swells keep one tempo after all, the
// stretch is placed again as a whole in step with the line through them, its halves turning
// it; otherwise each beat goes on the line through the swells of the beats within kWideReach of
// it, which still follows a tempo that drifts.
void settleWindowedSwells(std::vector<Beat>& beats, const std::vector<size_t>& stretch, const AttackEnvelope& envelope,
                          double period) {
  std::vector<double> index, onset;
  for (size_t j : stretch)
    if (!std::isnan(beats[j].softOnset)) index.push_back(static_cast<double>(beats[j].index)), onset.push_back(beats[j].softOnset);
  if (index.size() < 2 * static_cast<size_t>(kNeighbours)) return;
  if (std::optional<GridLine> const steady = steadyLine(index, onset, period)) {
    placeSoftOnGrid(beats, stretch, index, *steady, envelope, true);
    return;
  }
  std::vector<double> smoothed(onset.size());
  size_t lo = 0, hi = 0;
  for (size_t k = 0; k < index.size(); ++k) {
    while (index[lo] < index[k] - kWideReach) ++lo;
    while (hi < index.size() && index[hi] <= index[k] + kWideReach) ++hi;
    std::vector<double> const x(index.begin() + static_cast<long>(lo), index.begin() + static_cast<long>(hi));
    std::vector<double> const y(onset.begin() + static_cast<long>(lo), onset.begin() + static_cast<long>(hi));
    smoothed[k] = GridLine::fitRobust(x, y, 0.0, kOutlierFloorMs * kFramesPerMs)(index[k]);
  }
  size_t k = 0;
  for (size_t j : stretch)
    if (!std::isnan(beats[j].softOnset)) beats[j].softOnset = smoothed[k++];
}

// Soft stretches: beats whose neighbourhood has too few sharp attacks and that no grid between
// sharp anchors covers. A stretch whose tracker keeps one tempo is placed as a whole, the
// average of all its beats making the surest fit; any other a run of kNeighbours beats at a
// time against the tracker's beats around the run. A placed beat whose own energy swells like
// the strong beats' does becomes an anchor. Returns the rise a swell needs, 0 when no stretch
// is soft.
double anchorSoftBeats(std::vector<Beat>& beats, const AttackEnvelope& envelope, double period) {
  std::vector<bool> const covered = betweenRegularAnchors(beats, period);
  std::vector<std::vector<size_t>> stretches;
  for (size_t j = 0; j < beats.size(); ++j) {
    if (anchored(beats[j]) || covered[j] || anchoredNeighbours(beats, j) >= kSharpNeighboursForSharp) continue;
    if (stretches.empty() || beats[j].index - beats[stretches.back().back()].index > kWideReach)
      stretches.emplace_back();
    stretches.back().push_back(j);
  }
  for (const auto& stretch : stretches) {
    long const first = beats[stretch.front()].index, last = beats[stretch.back()].index;
    if (trackerSteady(beats, first, last, period)) {
      placeSoftWindow(beats, stretch, first, last, envelope, period, true);
    } else {
      for (size_t run = 0; run < stretch.size(); run += kNeighbours) {
        std::vector<size_t> const targets(stretch.begin() + static_cast<long>(run),
                                          stretch.begin() + static_cast<long>(std::min(stretch.size(), run + kNeighbours)));
        placeSoftWindow(beats, targets, beats[targets.front()].index - kWideReach,
                        beats[targets.back()].index + kWideReach, envelope, period, false);
      }
      settleWindowedSwells(beats, stretch, envelope, period);
    }
    moveToTheSwellsShape(beats, stretch, envelope);
  }
  std::vector<double> rises;
  for (const Beat& b : beats)
    if (!std::isnan(b.softOnset)) rises.push_back(swellRise(envelope, b.softOnset, b.swell));
  if (rises.empty()) return 0.0;
  // Beats that swell like the strong ones anchor; the others (a breakdown, the silence around the
  // music) are left to the grid.
  double const threshold = std::max(kFaintSwellShare * strongOf(rises), std::numeric_limits<double>::min());
  for (Beat& b : beats)
    if (!std::isnan(b.softOnset) && swellRise(envelope, b.softOnset, b.swell) >= threshold) b.anchor = b.softOnset;
  return threshold;
}

// ---- the grid from anchor to anchor ----

struct Placed {
  double frame;
  long index;
  bool anchor;
};

// The beats of a gap between two anchors where the tempo changes or that does not hold a whole
// number of beats (a tracker slipped): the grid followed from each side at that side's tempo
// while attacks come where beats are due, then the rest spread evenly if it holds a whole
// number of beats, or the tracker's beats in it. Returns the beat number of the right anchor.
long fillIrregularGap(std::vector<Placed>& out, const std::vector<Beat>& beats, size_t left, size_t right,
                      double leftPeriod, double rightPeriod, const AttackEnvelope& envelope) {
  double const a = beats[left].anchor, b = beats[right].anchor;
  std::vector<double> const forward = followGrid(a, leftPeriod, 1, b, envelope, beats[left]);
  double const middleStart = forward.empty() ? a : forward.back();
  std::vector<double> const backward = followGrid(b, rightPeriod, -1, middleStart, envelope, beats[right]);
  double const middleEnd = backward.empty() ? b : backward.back();
  long index = out.back().index;
  for (double f : forward) out.push_back({f, ++index, true});
  double const period = (leftPeriod + rightPeriod) / 2.0;
  double const steps = (middleEnd - middleStart) / period;
  long const n = std::max(1L, std::lround(steps));
  if (std::fabs(steps - static_cast<double>(n)) <= kWholeBeatsReach) {
    for (long m = 1; m < n; ++m)
      out.push_back({middleStart + static_cast<double>(m) * (middleEnd - middleStart) / static_cast<double>(n),
                     index + m, false});
  } else {
    long m = 0;
    for (size_t k = left + 1; k < right; ++k)
      if (beats[k].tracker > middleStart + period / 2 && beats[k].tracker < middleEnd - period / 2)
        out.push_back({beats[k].tracker, index + std::min(++m, n - 1), false});
  }
  index += n;
  for (auto f = backward.rbegin(); f != backward.rend(); ++f) out.push_back({*f, index++, true});
  return index;
}

// The beats from the first anchor to the last. A gap that holds a whole number of beats at the
// same tempo on both sides is spread evenly (a breakdown); any other is followed from its sides.
std::vector<Placed> fillBetweenAnchors(const std::vector<Beat>& beats, double period, const AttackEnvelope& envelope) {
  std::vector<Placed> out;
  size_t previous = beats.size();
  for (size_t j = 0; j < beats.size(); ++j) {
    if (!anchored(beats[j])) continue;
    double const a = beats[j].anchor;
    if (previous == beats.size()) {
      out.push_back({a, 0, true});
      previous = j;
      continue;
    }
    double const last = out.back().frame;
    double leftPeriod = anchorPeriod(beats, previous, -1), rightPeriod = anchorPeriod(beats, j, 1);
    if (std::isnan(leftPeriod)) leftPeriod = std::isnan(rightPeriod) ? period : rightPeriod;
    if (std::isnan(rightPeriod)) rightPeriod = leftPeriod;
    double const steps = (a - last) / ((leftPeriod + rightPeriod) / 2.0);
    long const n = std::lround(steps);
    if (n < 1) continue;  // two anchors for one beat: the first stays
    long index = out.back().index + n;
    bool const sameTempo = std::fabs(leftPeriod - rightPeriod) <= kSameTempoShare * leftPeriod;
    if (n > 1 && sameTempo && std::fabs(steps - static_cast<double>(n)) <= kWholeBeatsReach) {
      for (long m = 1; m < n; ++m)
        out.push_back({last + static_cast<double>(m) * (a - last) / static_cast<double>(n), out.back().index + 1, false});
    } else if (n > 1) {
      index = fillIrregularGap(out, beats, previous, j, leftPeriod, rightPeriod, envelope);
    }
    out.push_back({a, index, true});
    previous = j;
  }
  return out;
}

// The tracker may stop a beat or two short of the music's first and last attacks (its curve
// starts late and its chain ends where its score peaks): the grid goes on outwards while the
// next beat due finds an attack of the kind the edge anchor has, a sharp one near it or a swell
// as strong as the strong beats' where it is due.
void extendAtEdges(std::vector<Placed>& out, const std::vector<Beat>& beats, const AttackEnvelope& envelope,
                   double softRise) {
  std::vector<const Placed*> anchors;
  for (const Placed& p : out)
    if (p.anchor) anchors.push_back(&p);
  if (anchors.size() < 2) return;
  auto edgePeriod = [&](bool atStart) {
    size_t const n = std::min<size_t>(anchors.size(), kNeighbours + 1);
    const Placed& a = *anchors[atStart ? 0 : anchors.size() - n];
    const Placed& b = *anchors[atStart ? n - 1 : anchors.size() - 1];
    return (b.frame - a.frame) / static_cast<double>(b.index - a.index);
  };
  double const startPeriod = edgePeriod(true), endPeriod = edgePeriod(false);
  for (int direction : {-1, 1}) {
    double const period = direction < 0 ? startPeriod : endPeriod;
    const Beat& edge = direction < 0 ? *std::find_if(beats.begin(), beats.end(), anchored)
                                     : *std::find_if(beats.rbegin(), beats.rend(), anchored);
    bool const soft = edge.anchor == edge.softOnset;
    std::vector<double> more;
    double const from = direction < 0 ? out.front().frame : out.back().frame;
    if (soft) {
      for (double due = from + direction * period; due >= 0.0 && softRise > 0.0; due += direction * period) {
        if (swellRise(envelope, due, edge.swell) < softRise) break;
        more.push_back(due);
      }
    } else {
      more = followGrid(from, period, direction, direction * std::numeric_limits<double>::max(), envelope, edge);
    }
    for (double f : more) {
      if (direction < 0) out.insert(out.begin(), {f, out.front().index - 1, true});
      else out.push_back({f, out.back().index + 1, true});
    }
  }
}

// The tempo of one straight grid through the anchors, or 0 when they do not lie on one.
double steadyTempo(const std::vector<Placed>& placed, double period) {
  std::vector<double> x, y;
  for (const Placed& p : placed)
    if (p.anchor) x.push_back(static_cast<double>(p.index)), y.push_back(p.frame);
  if (x.size() < static_cast<size_t>(kSteadyLeastAnchors) || x.back() - x.front() < kSteadyLeastAnchors) return 0.0;
  GridLine const line = GridLine::fit(x, y, period);
  double sumSquares = 0.0, worst = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    double const r = std::fabs(y[i] - line(x[i]));
    sumSquares += r * r;
    worst = std::max(worst, r);
  }
  double const rms = std::sqrt(sumSquares / static_cast<double>(x.size()));
  if (rms > kSteadyRmsMs * kFramesPerMs || worst > kSteadyWorstMs * kFramesPerMs || line.slope <= 0.0) return 0.0;
  return 60.0 * kRate / line.slope;
}

}  // namespace

PlacedBeats placeBeats(const std::vector<double>& tracker, const AttackEnvelope& envelope, double bpm) {
  PlacedBeats placed;
  placed.frames = tracker;
  if (!(bpm > 0.0) || tracker.empty()) return placed;
  double const period = 60.0 * kRate / bpm;
  std::vector<Beat> beats = trackerBeats(tracker, envelope, period);
  auto const sharp = std::count_if(beats.begin(), beats.end(), [](const Beat& b) { return b.sharpValid; });
  if (kFewSharpShare * static_cast<double>(beats.size()) > static_cast<double>(sharp)) {
    // Beats that stay where they were would be looked at again for the same attacks.
    std::vector<double> const shifted = shiftedOntoAttacks(tracker, envelope, period);
    if (!shifted.empty()) beats = trackerBeats(shifted, envelope, period);
  }
  anchorSharpBeats(beats, period);
  followFromAnchors(beats, envelope, period);
  keepTheSurroundingGrid(beats, period);
  releaseSparseAnchors(beats);
  double const softRise = anchorSoftBeats(beats, envelope, period);
  std::vector<Placed> out = fillBetweenAnchors(beats, period, envelope);
  if (out.empty()) return placed;
  extendAtEdges(out, beats, envelope, softRise);
  placed.frames.clear();
  for (const Placed& p : out) placed.frames.push_back(p.frame);
  placed.bpm = steadyTempo(out, period);
  return placed;
}

// The largest rise of a curve to a top within a span: for each top, the rise from the lowest
// point since the curve last stood higher than that top. Both the attack finder (a held peak
// envelope) and the swell fit (an averaged envelope) ask it, hundreds of times per track.
//
// One pass with a stack of the points not yet topped (the curve's higher points, in falling
// order) and the lowest point under each: linear, where walking back from every top costs the
// length of each climb again (a long swell or a plateau of a held envelope makes that quadratic).
//
// Reentrant; allocates its stack (end of track, never the audio thread).
#pragma once

#include <cstddef>
#include <vector>

struct Rise {
  int top = -1;    // -1 when no point of the span rises above an earlier one
  int floor = -1;  // the lowest point since the curve last stood higher than the top (the latest on ties)
};

// Over the tops firstTop..lastTop of v[0..lastTop]: the largest rise, the first top on ties.
template <typename T>
Rise largestRise(const T* v, int firstTop, int lastTop) {
  struct Pending {
    int index;
    int low;  // the lowest point after the pending point below it, up to this one
  };
  Rise best;
  T bestRise = T(0);
  std::vector<Pending> pending;
  pending.reserve(static_cast<size_t>(lastTop) + 1);
  auto lower = [&](int a, int b) {  // the lower of two points; on ties the later one
    return v[a] < v[b] || (!(v[b] < v[a]) && a > b) ? a : b;
  };
  for (int s = 0; s <= lastTop; ++s) {
    int low = s;
    // Points no higher than s are topped by it: the lowest under them lies under s now.
    while (!pending.empty() && v[pending.back().index] <= v[s]) {
      low = lower(low, pending.back().low);
      pending.pop_back();
    }
    pending.push_back({s, low});
    if (s < firstTop) continue;
    T const rise = v[s] - v[low];
    if (rise > bestRise) bestRise = rise, best = {s, low};
  }
  return best;
}

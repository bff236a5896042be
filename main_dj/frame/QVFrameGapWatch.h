// QVFrameGapWatch: the longest time between two skin passes, for the benchmark that drives the
// real window while the library is searched, switched, sorted and saved: a pass held up by
// work on the render thread, or by a lock another thread holds, shows as a gap. Asked for with
// the variable VELMORANT_FRAME_GAPS; once a second it logs the longest gap since its last line
// ("skin pass gap: longest 12.3 ms in 1.000 s").
//
// Render thread only: passed() at each skin pass (the per-frame tick's).
#pragma once

#include <cstdint>

class QVFrameGapWatch {
 public:
  // On when VELMORANT_FRAME_GAPS is set.
  QVFrameGapWatch();
  void passed();

 private:
  bool on_ = false;
  int64_t lastPassNs_ = -1;
  int64_t lineStartNs_ = -1;
  int64_t longestNs_ = 0;
};

// Asks the cache for the stretch of a ring buffer that the next block will read and write, or
// for a table's row that is read next. The effects' delay lines (the reverb's combs and
// sections, the echo's and the flanger's lines) are touched a block's length at a time,
// between blocks the rest of the engine runs, and a stretch of a few cache lines is too short
// for the processor to see the pattern: every line's first reads waited on memory one after
// another. Asked for all at once before the block, they arrive together. Only a hint: it
// changes no value. Any thread.
#pragma once

namespace ring_prefetch {

constexpr long kFloatsPerCacheLine = 16;

// The `frames` floats from `start` on, wrapping at `ringFrames` (start within the ring).
inline void forWriting(float const* ring, long ringFrames, long start, long frames) {
  if (ringFrames <= 0) return;
  frames = frames < ringFrames ? frames : ringFrames;
  long const first = ringFrames - start < frames ? ringFrames - start : frames;
  if (first <= 0) return;
  for (long i = 0; i < first; i += kFloatsPerCacheLine) __builtin_prefetch(ring + start + i, 1, 3);
  __builtin_prefetch(ring + start + first - 1, 1, 3);
  for (long i = 0; i < frames - first; i += kFloatsPerCacheLine) __builtin_prefetch(ring + i, 1, 3);
  if (frames > first) __builtin_prefetch(ring + frames - first - 1, 1, 3);
  // The compiler counts a prefetch as no effect at all: once inlined, a helper made only of
  // them looked like a call that did nothing and was dropped whole, and none of these hints
  // reached the processor. An empty statement it must keep keeps the hints too.
  __asm__ volatile("");
}

// The `count` floats from `floats` on, to be read (a table's row rather than a ring's stretch).
inline void forReading(float const* floats, long count) {
  if (count <= 0) return;
  for (long i = 0; i < count; i += kFloatsPerCacheLine) __builtin_prefetch(floats + i, 0, 3);
  __builtin_prefetch(floats + count - 1, 0, 3);
  __asm__ volatile("");  // as above
}

}  // namespace ring_prefetch

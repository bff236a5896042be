// Access to the cells of a float array that one thread writes while others read it: a deck's
// envelope (written by the streaming and analysis threads, read by the audio thread, which
// writes a missing beat mark into it, and drawn by the render thread) and its onset curve
// (written by the streaming and analysis threads, drawn by the render thread). Every access
// from any side is a relaxed atomic one, so a reader sees a whole old or new value and the
// sharing is defined; no order is needed, a value one block old is as good as the current one.
// The arrays themselves are published and retired by the deck (its display slot, beatMarks and
// the retire list).
//
// Code that hands an array to the analysis framework (which takes plain float pointers) works
// on a private copy and puts the result back with copyIn.
#pragma once

#include <atomic>

namespace shared_cells {

static_assert(std::atomic_ref<float>::is_always_lock_free, "the audio thread may not wait on a cell");

inline float load(float const* cells, int index) {
  return std::atomic_ref<float>(const_cast<float&>(cells[index])).load(std::memory_order_relaxed);
}

inline void store(float* cells, int index, float value) {
  std::atomic_ref<float>(cells[index]).store(value, std::memory_order_relaxed);
}

inline void add(float* cells, int index, float value) {
  std::atomic_ref<float>(cells[index]).fetch_add(value, std::memory_order_relaxed);
}

// cells[at, at + count) into `to`, and `from` into cells[at, at + count).
inline void copyOut(float const* cells, int at, int count, float* to) {
  for (int i = 0; i < count; ++i) to[i] = load(cells, at + i);
}

inline void copyIn(float* cells, int at, int count, float const* from) {
  for (int i = 0; i < count; ++i) store(cells, at + i, from[i]);
}

}  // namespace shared_cells

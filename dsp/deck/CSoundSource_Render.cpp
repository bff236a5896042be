// The audio-thread side of the deck: the source interface.
//
// Contract: called by the mixer on the audio I/O thread with at most 4410 frames. It reads
// block pointers (acquire) and atomics only; it never allocates, frees, locks, waits or logs.
// A block it holds a pointer to stays allocated until two more callbacks have ended (the
// retire list). A block that is missing makes the whole callback silent and wakes the
// streaming thread without blocking.
//
// For now this is a straight read of the cache at speed 1; the varispeed renderer with fades,
// loops and the key lock replaces the body of GetSamples.
#include <algorithm>
#include <cmath>

#include "common/QVThread.h"
#include "dsp/deck/CSoundSource.h"

void CSoundSource::GetSamples(float* samples, int frames) {
  if (samples == nullptr || frames <= 0) return;
  std::fill_n(samples, 2 * size_t(frames), 0.0f);
  if (loadRequested.load(std::memory_order_acquire) || opened.load(std::memory_order_acquire) == 0 ||
      closing.load(std::memory_order_relaxed) != 0) {
    return;
  }
  double const pending = pendingPosition.exchange(-1.0, std::memory_order_acq_rel);
  if (pending >= 0) position.store(pending, std::memory_order_relaxed);
  if (playing.load(std::memory_order_relaxed) == 0) return;

  int const trackFrames = length.load(std::memory_order_relaxed);
  int const start = int(std::floor(position.load(std::memory_order_relaxed)));
  int const available = std::clamp(trackFrames - start, 0, frames);
  if (available == 0) return;
  // At most two blocks: the callback is shorter than a block.
  TAudioBlock const* first = getBlock(start / kBlockFrames);
  TAudioBlock const* last = getBlock((start + available - 1) / kBlockFrames);
  if (first == nullptr || last == nullptr) {
    streamingThread->tryWakeUpNow();
    return;
  }
  for (int i = 0; i < available; ++i) {
    int const frame = start + i;
    TAudioBlock const* block = frame / kBlockFrames == start / kBlockFrames ? first : last;
    int const offset = 2 * (frame % kBlockFrames);
    samples[2 * i] = float(block->samples[offset]) * kSampleToFloat;
    samples[2 * i + 1] = float(block->samples[offset + 1]) * kSampleToFloat;
  }
  position.store(double(start + available), std::memory_order_relaxed);
}

void CSoundSource::GetSamplesShort(short* samples, int frames) {
  if (samples != nullptr && frames > 0) std::fill_n(samples, 2 * size_t(frames), short(0));
}

float CSoundSource::GetCurrentBPM() {
  if (!isMovable()) return 0.0f;
  int const frame = int(std::lrint(position.load(std::memory_order_relaxed) - 0.5));
  TAudioBlock const* block = getBlock(frame / kBlockFrames);
  if (block == nullptr || !block->bpmKnown.load(std::memory_order_relaxed)) return 0.0f;
  return block->bpm.load(std::memory_order_relaxed);
}

int CSoundSource::GetCurrentPos() { return int(std::lrint(position.load(std::memory_order_relaxed) - 0.5)); }

int CSoundSource::GetLength() {
  return opened.load(std::memory_order_acquire) != 0 ? length.load(std::memory_order_relaxed) : 0;
}

void CSoundSource::BeforeGetSamples(int pass) { (void)pass; }

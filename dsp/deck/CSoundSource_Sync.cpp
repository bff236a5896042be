// The tempo at the play head, the beat information the mixer's preparation passes compute,
// tempo matching and beat-phase alignment with the other deck.
//
// Threads: BeforeGetSamples and everything it calls run on the audio thread (pass 0 computes
// both decks' beat information, pass 1 aligns one deck to the other from the same callback's
// figures); the match and the sync request come from GUI threads.
#include <algorithm>
#include <cmath>

#include "common/RealtimeCheck.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/deck/SharedCells.h"

namespace {

constexpr float kFramesPerMinute = 2646000.0f;
constexpr int kMaxSyncPitch = 5000;  // +-50 %
constexpr float kBeatMark = 50.0f;   // envelope values above this are beat marks
constexpr float kSynthesisedMark = 55.0f;
constexpr float kSlowestTempo = 0.01f;

}  // namespace

float CSoundSource::bpmOfBlockAt(double at) const {
  int const frame = int(std::lrint(at - 0.5));
  TAudioBlock const* block = getBlock(frame / kBlockFrames);
  if (block == nullptr || !block->bpmKnown.load(std::memory_order_relaxed)) return 0.0f;
  return block->bpm.load(std::memory_order_relaxed);
}

float CSoundSource::GetCurrentBPM() {
  if (!isMovable()) return 0.0f;
  double const at = position.load(std::memory_order_relaxed);
  // The audio callback reads blocks freely: the retire list frees none while it may hold
  // one. Any other thread holds the cache lock, under which eviction cannot take the block.
  if (rtcheck::inAudioCallback()) return bpmOfBlockAt(at);
  std::lock_guard<std::mutex> guard(cacheLock);
  return bpmOfBlockAt(at);
}

void CSoundSource::BeforeGetSamples(int pass) {
  if (pass == 0) {
    CalculateNearestBeatsInfo();
  } else if (pass == 1 && syncRequested.load(std::memory_order_acquire) != 0) {
    TryToSyncToOtherDeck(0);
  }
}

void CSoundSource::CalculateNearestBeatsInfo() {
  int const len = length.load(std::memory_order_relaxed);
  // The arrays go back to the retire list when a track closes, so the pointer read once here
  // stays valid for this callback even if a close starts meanwhile.
  int const storedBefore = displayLength.load(std::memory_order_acquire);
  float* const marks = beatMarks.load(std::memory_order_acquire);
  int const stored = displayLength.load(std::memory_order_acquire);
  if (!isMovable() || len < 1 || marks == nullptr || stored != storedBefore) {
    beatPosition.store(0, std::memory_order_relaxed);
    beatSize.store(kDefaultBeatFrames, std::memory_order_relaxed);
    beatPhase.store(0.0f, std::memory_order_relaxed);
    beatIndex.store(-1, std::memory_order_relaxed);
    return;
  }
  int const p = int(std::lrint(position.load(std::memory_order_relaxed) - 0.5));
  float const bpm = GetCurrentBPM();
  // A tempo too small to give a beat length in frames counts as no tempo.
  int const s = bpm > kSlowestTempo ? int(std::lrint(double(kFramesPerMinute) / bpm)) : kDefaultBeatFrames;

  // Envelope cells of 100 frames. A tempo above 26,460 BPM would give beats under one cell.
  int const last = std::min(len / 100, stored);
  int const beatCells = std::max(1, s / 100);
  int const here = std::clamp(p / 100, 0, last);
  int const reach = 4 * beatCells / 3;
  int next = -1;
  for (int c = here, end = std::min(here + reach, last); c <= end; ++c) {
    if (shared_cells::load(marks, c) > kBeatMark) {
      next = c;
      break;
    }
  }
  if (next < 0) {
    // A mark in the stretch after means one is missing a beat before it: put it in.
    int const from = std::clamp(here + reach, 0, last);
    int const to = std::clamp(from + reach, 0, last);
    for (int k = from; k <= to; ++k) {
      if (shared_cells::load(marks, k) > kBeatMark) {
        shared_cells::add(marks, k - beatCells, kSynthesisedMark);
        next = k - beatCells;
        break;
      }
    }
  }
  // No mark within two beats: the phase is unknown and reads 0, not "on a beat".
  float phase = next < 0 ? 0.0f : std::clamp(1.0f - float(next - here) / float(beatCells), 0.0f, 1.0f);
  if (speed.load(std::memory_order_relaxed) < 0) phase = 1.0f - phase;

  int index = -1;
  if (s >= 1) {
    int const barStart = p - p % s;
    int const into = int(std::lrintf(float(s) * phase));
    index = ((p - into <= barStart ? barStart + into - s : barStart + into) / s) % 4;
  }
  beatPosition.store(p, std::memory_order_relaxed);
  beatSize.store(s, std::memory_order_relaxed);
  beatPhase.store(phase, std::memory_order_relaxed);
  beatIndex.store(index, std::memory_order_relaxed);
}

void CSoundSource::GetNearestBeatsInfo(int& beatPos, int& beatFrames, float& phase, int& index) {
  beatPos = beatPosition.load(std::memory_order_relaxed);
  beatFrames = beatSize.load(std::memory_order_relaxed);
  phase = beatPhase.load(std::memory_order_relaxed);
  index = beatIndex.load(std::memory_order_relaxed);
}

void CSoundSource::TryToSyncToOtherDeck(int force) {
  // Aligned while the speed still ramps, the beats would drift apart again.
  if (force == 0 && speed.load(std::memory_order_relaxed) != desiredSpeed.load(std::memory_order_relaxed)) return;
  CSoundSource* other = syncTarget.load(std::memory_order_acquire);
  syncRequested.store(0, std::memory_order_relaxed);
  if (other == nullptr) return;
  float d = beatPhase.load(std::memory_order_relaxed) - other->beatPhase.load(std::memory_order_relaxed);
  if (std::fabs(d) > 0.5f) d += d > 0 ? -1.0f : 1.0f;
  double const wanted = desiredSpeed.load(std::memory_order_relaxed);
  float const direction = wanted > 0 ? 1.0f : (wanted < 0 ? -1.0f : 0.0f);
  AdvanceDeckPosition(-float(beatSize.load(std::memory_order_relaxed)) * d * direction);
}

void CSoundSource::AdvanceDeckPosition(float frames) {
  if (!isMovable() || opened.load(std::memory_order_acquire) == 0) return;
  if (loopActive.load(std::memory_order_relaxed) != 0) {
    moveWithinLoop(frames);
    return;
  }
  float const moved = float(position.load(std::memory_order_relaxed)) + frames;
  if (moved >= 0.0f && moved <= float(length.load(std::memory_order_relaxed))) {
    position.store(double(moved), std::memory_order_relaxed);
  }
}

int CSoundSource::MatchDeckToOtherDeck(CSoundSource* other) {
  if (other == nullptr || !isMovable() || other->loadOrSeekPending()) return 0;
  float const own = GetCurrentBPM();
  float const theirs = other->GetCurrentBPM();
  if (own == 0.0f || theirs == 0.0f) return 0;
  float const theirPitch = float(other->GetPitch());
  float const exact = ((theirPitch / 10000.0f + 1.0f) * theirs / own - 1.0f) * 10000.0f;
  // Tested before rounding: an absurd tempo must not reach lrintf as an out-of-range value.
  if (!(std::fabs(exact) <= kMaxSyncPitch + 0.5f)) return 0;
  long const wanted = std::lrintf(exact);
  if (std::labs(wanted) > kMaxSyncPitch) return 0;
  if (pitch.load(std::memory_order_relaxed) == int(wanted)) return 1;
  SetPitch(int(wanted));
  return 1;
}

int CSoundSource::SyncDeckToOtherDeck(CSoundSource* other) {
  if (loadOrSeekPending() || closing.load(std::memory_order_relaxed) != 0 || ready.load(std::memory_order_relaxed) == 0) {
    return 0;
  }
  if (playing.exchange(1, std::memory_order_relaxed) == 0) PlayStatusChanged(1);
  if (MatchDeckToOtherDeck(other) == 0) return 0;
  syncTarget.store(other, std::memory_order_release);
  syncRequested.store(1, std::memory_order_release);
  return 1;
}

// The tempo at the play head, the beat information the mixer's preparation passes compute,
// tempo matching and beat-phase alignment with the other deck.
//
// Threads: BeforeGetSamples and everything it calls run on the audio thread (pass 0 takes the
// posted requests and computes both decks' beat information, pass 1 aligns one deck to the
// other from the same callback's figures); the match and the sync are requests from GUI
// threads, which read the other deck's tempo and pitch when they make them.
#include <algorithm>
#include <cmath>

#include "common/RealtimeCheck.h"
#include "common/SharedCells.h"
#include "dsp/deck/CSoundSource.h"

namespace {

constexpr float kSyncFramesPerMinute = 2646000.0f;
constexpr int kMaxSyncPitch = 5000;  // +-50 %
constexpr float kBeatMark = 50.0f;   // envelope values above this are beat marks
constexpr float kSynthesisedMark = 55.0f;
constexpr float kSlowestTempo = 0.01f;

}  // namespace

float CSoundSource::bpmOfBlockAt(double at, bool live) const {
  // The audio callback reads blocks freely: the retire list frees none while it may hold
  // one. Any other thread holds the cache lock, under which eviction cannot take the block.
  std::unique_lock<std::mutex> guard(cacheLock_, std::defer_lock);
  if (!live) guard.lock();
  int const frame = int(std::lrint(at - 0.5));
  TAudioBlock const* block = getBlock(frame / kBlockFrames);
  if (block == nullptr || !block->bpmKnown.load(std::memory_order_relaxed)) return 0.0f;
  return block->bpm.load(std::memory_order_relaxed);
}

float CSoundSource::GetCurrentBPM() {
  // The mixer and the effects ask on the audio thread: the small head has all it takes.
  TDeckHead const head = head_.read();
  return bpmUnderHead(head.position, head.movable);
}

float CSoundSource::bpmUnderHead(double position, bool movable) const {
  if (loadRequested_.load(std::memory_order_acquire)) return 0.0f;
  if (!movable || closing_.load(std::memory_order_relaxed)) return 0.0f;
  return bpmOfBlockAt(position, rtcheck::inAudioCallback());
}

void CSoundSource::BeforeGetSamples(int pass) {
  if (pass == 0) {
    takeRequests();
    CalculateNearestBeatsInfo();
  } else if (pass == 1 && state_.sync.requested != 0) {
    TryToSyncToOtherDeck(0);
  }
}

void CSoundSource::CalculateNearestBeatsInfo() {
  TDeckState& s = state_;
  int const len = s.track.frames;
  // The arrays go back to the retire list when a track closes, so the pointer read once here
  // stays valid for this callback even if a close starts meanwhile.
  int const storedBefore = displayLength_.load(std::memory_order_acquire);
  float* const marks = beatMarks_.load(std::memory_order_acquire);
  int const stored = displayLength_.load(std::memory_order_acquire);
  TDeckBeatInfo info;
  if (!movable(s) || len < 1 || marks == nullptr || stored != storedBefore) {
    beatInfo_.write(info);
    return;
  }
  int const p = int(std::lrint(s.transport.position - 0.5));
  float const bpm = bpmAt(s, true);
  // A tempo too small to give a beat length in frames counts as no tempo.
  int const size = bpm > kSlowestTempo ? int(std::lrint(double(kSyncFramesPerMinute) / bpm)) : kDefaultBeatFrames;

  // Envelope cells of 100 frames. A tempo above 26,460 BPM would give beats under one cell.
  int const last = std::min(len / 100, stored);
  int const beatCells = std::max(1, size / 100);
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
  if (s.transport.speed < 0) phase = 1.0f - phase;

  int index = -1;
  if (size >= 1) {
    int const barStart = p - p % size;
    int const into = int(std::lrintf(float(size) * phase));
    index = ((p - into <= barStart ? barStart + into - size : barStart + into) / size) % 4;
  }
  info.position = p;
  info.size = size;
  info.phase = phase;
  info.index = index;
  beatInfo_.write(info);
}

void CSoundSource::GetNearestBeatsInfo(int& beatPos, int& beatFrames, float& phase, int& index) {
  TDeckBeatInfo const info = beatInfo_.read();
  beatPos = info.position;
  beatFrames = info.size;
  phase = info.phase;
  index = info.index;
}

void CSoundSource::TryToSyncToOtherDeck(int force) {
  TDeckState& s = state_;
  // Aligned while the speed still ramps, the beats would drift apart again.
  if (force == 0 && s.transport.speed != s.transport.desiredSpeed) return;
  CSoundSource* other = s.sync.target;
  s.sync.requested = 0;
  if (other != nullptr) {
    TDeckBeatInfo const own = beatInfo_.read();
    float d = own.phase - other->beatInfo_.read().phase;
    if (std::fabs(d) > 0.5f) d += d > 0 ? -1.0f : 1.0f;
    double const wanted = s.transport.desiredSpeed;
    float const direction = wanted > 0 ? 1.0f : (wanted < 0 ? -1.0f : 0.0f);
    AdvanceDeckPosition(-float(own.size) * d * direction);
  }
  publish();
}

void CSoundSource::AdvanceDeckPosition(float frames) {
  TDeckState& s = state_;
  if (!movable(s) || streaming_.opened.load(std::memory_order_acquire) == 0) return;
  if (s.loops.active != 0) {
    moveWithinLoop(s, frames);
    return;
  }
  float const moved = float(s.transport.position) + frames;
  if (moved >= 0.0f && moved <= float(s.track.frames)) s.transport.position = double(moved);
}

// ---- requests (control threads): the other deck's figures go with them.

namespace {

TDeckRequest towards(TDeckRequest::Kind kind, CSoundSource* other) {
  TDeckRequest r = TDeckRequest::of(kind);
  r.other = other;
  if (other != nullptr) {
    r.x = other->GetCurrentBPM();
    r.b = other->GetPitch();
    r.c = other->isLoadPending() ? 1 : 0;
  }
  return r;
}

}  // namespace

int CSoundSource::MatchDeckToOtherDeck(CSoundSource* other) { return request(towards(TDeckRequest::kMatch, other)); }

int CSoundSource::SyncDeckToOtherDeck(CSoundSource* other) { return request(towards(TDeckRequest::kSync, other)); }

// ---- on a state (the audio thread, or a view); the request carries the other deck's tempo
// (x), pitch (b) and whether a load pends there (c), as they were when it was made.

int CSoundSource::matchTo(TDeckState& s, TDeckRequest const& r, bool live) {
  if (r.other == nullptr || !movable(s) || r.c != 0) return 0;
  float const own = bpmAt(s, live);
  float const theirs = float(r.x);
  if (own == 0.0f || theirs == 0.0f) return 0;
  float const theirPitch = float(r.b);
  float const exact = ((theirPitch / 10000.0f + 1.0f) * theirs / own - 1.0f) * 10000.0f;
  // Tested before rounding: an absurd tempo must not reach lrintf as an out-of-range value.
  if (!(std::fabs(exact) <= kMaxSyncPitch + 0.5f)) return 0;
  long const wanted = std::lrintf(exact);
  if (std::labs(wanted) > kMaxSyncPitch) return 0;
  if (s.transport.pitch == int(wanted)) return 1;
  setPitch(s, int(wanted));
  return 1;
}

int CSoundSource::syncTo(TDeckState& s, TDeckRequest const& r, bool live) {
  if (s.track.loadPending || closing_.load(std::memory_order_relaxed) || !s.track.ready) return 0;
  if (s.transport.playing == 0) {
    s.transport.playing = 1;
    playStatusChanged(s, 1, live);
  }
  if (matchTo(s, r, live) == 0) return 0;
  s.sync.target = r.other;
  s.sync.requested = 1;
  return 1;
}

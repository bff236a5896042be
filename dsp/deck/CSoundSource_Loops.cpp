// The deck's loops, measured in 64ths of a beat: the loop-in / loop-out button, fixed loops
// from the play head, instant loops ending at it (rolls, in slip mode), resizing and moving
// while they play, the last loop again, five saved loops per track; and the renderer's side
// of them.
//
// GUI threads decide; the audio thread applies. A loop that plays is changed through the
// pending loop, which the renderer takes over only on a whole beat of passes (so a short loop
// keeps its groove), and left through `loopExitRequested` in the same way. A paused deck takes
// a change at the next callback (`loopApplyRequested`). Each loop crosses threads as one
// packed value: a change is one store, never a start and an end stored apart.
//
// A wrap keeps its overshoot: the play head goes back by exactly the loop's length, so a loop
// played at any speed stays in phase with the track it was cut from (and a slip roll comes
// back on the beat).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/FastLog.h"
#include "dsp/deck/CSoundSource.h"

namespace {
constexpr int kDivisionsPerBeat = 64;
constexpr int kSmallestResize64ths = 3;  // a loop stays longer than 3/64 of a beat
// A moved loop this far from the old one is taken over as soon as the play head is outside
// the old one, instead of waiting for the play head to land inside the new one.
constexpr int kFarMoveMarginFrames = 50;
}  // namespace

bool CSoundSource::canLoop() const {
  return isMovable() && opened.load(std::memory_order_acquire) != 0 && length.load(std::memory_order_relaxed) > 0;
}

int64_t CSoundSource::loopInSixteenths(int sixteenthsElapsed) {
  // lrintf rounds halves to even: 2 sixteenths round down to 2, 4 up to 8.
  long const k = lrintf(log2a(float(sixteenthsElapsed)) - 0.5f) + 1;
  return int64_t(1) << (k & 31);
}

void CSoundSource::startLoop(int start, int end) {
  // The pending loop first: a renderer that sees only that store takes it as a change of the
  // loop that plays, never the old pending loop as a change of the new one.
  uint64_t const loop = packLoop(start, end);
  pendingLoop.store(loop, std::memory_order_release);
  activeLoop.store(loop, std::memory_order_release);
  loopPasses.store(0, std::memory_order_relaxed);
  loopInPending.store(0, std::memory_order_relaxed);
  slipSum.store(0, std::memory_order_relaxed);
  loopExitRequested.store(false, std::memory_order_relaxed);
  loopActive.store(1, std::memory_order_release);
  loopStateChanged.store(1, std::memory_order_relaxed);
}

bool CSoundSource::isActiveLoopOfSize(int divisions) {
  return loopActive.load(std::memory_order_relaxed) != 0 && divisions > 0 &&
         ConvertSamplesTo64BeatDivisions(currentLoop().frames(), true) == divisions;
}

int CSoundSource::takeBeatFrames() {
  int const beat = int(lrintf(GetCurrentBeatSize()));
  beatSizeCache.store(beat, std::memory_order_relaxed);
  return beat;
}

int CSoundSource::DoLoopInEnd() {
  if (!canLoop()) return 0;
  if (loopActive.load(std::memory_order_relaxed) != 0) {
    return ResizeLoop(currentLoop().frames() / -2);
  }
  int const beat = takeBeatFrames();
  if (loopInPending.load(std::memory_order_relaxed) == 0) {
    loopPasses.store(0, std::memory_order_relaxed);
    loopInPending.store(1, std::memory_order_relaxed);
    int const start = getNearestBeatSample(3 * beat / 4, -1);
    // Only the start is known: the loop is a single frame until the second press.
    pendingLoop.store(packLoop(start, start), std::memory_order_release);
    activeLoop.store(packLoop(start, start), std::memory_order_release);
    loopStateChanged.store(1, std::memory_order_relaxed);
    return 1;
  }
  loopInPending.store(0, std::memory_order_relaxed);
  int const start = currentLoop().start;
  float const elapsed = std::fabs(float(position.load(std::memory_order_relaxed) - start));
  int const sixteenths = int(lrintf(elapsed / (float(beat) * 0.0625f) - 0.5f));
  int64_t const end = start + int64_t(beat) * loopInSixteenths(sixteenths) / 16;
  if (end >= length.load(std::memory_order_relaxed)) {
    pendingLoop.store(packLoop(start, 0), std::memory_order_release);
    loopStateChanged.store(1, std::memory_order_relaxed);
    return 0;
  }
  startLoop(start, int(end) - 1);
  return 1;
}

int CSoundSource::DoLoopFixed(int divisions, bool snap) {
  if (loopMode.load(std::memory_order_relaxed) == 1) return DoInstantLoopFixed(divisions);
  if (!canLoop()) return 0;
  if (isActiveLoopOfSize(divisions)) {
    ExitLoop(0);  // the same size again leaves the loop
    return 1;
  }
  bool const active = loopActive.load(std::memory_order_relaxed) != 0;
  loopInPending.store(0, std::memory_order_relaxed);
  int const beat = takeBeatFrames();
  int64_t const frames = int64_t(divisions) * beat / kDivisionsPerBeat;
  int const start = active ? nextLoop().start
                    : divisions >= kDivisionsPerBeat && snap
                        ? getNearestBeatSample(beat - 1, 1)
                        : int(std::lrint(position.load(std::memory_order_relaxed) - 0.5));
  if (frames < 1 || start + frames >= length.load(std::memory_order_relaxed)) {
    if (!active) pendingLoop.store(packLoop(start, 0), std::memory_order_release);
    return 0;
  }
  int const end = int(start + frames - 1);
  if (!active) {
    startLoop(start, end);
    return 1;
  }
  // A playing loop gets its new end from the renderer.
  pendingLoop.store(packLoop(start, end), std::memory_order_release);
  loopChangePending.store(true, std::memory_order_relaxed);
  loopStateChanged.store(1, std::memory_order_relaxed);
  return 1;
}

int CSoundSource::DoInstantLoopFixed(int divisions) {
  if (!canLoop()) return 0;
  if (isActiveLoopOfSize(divisions)) {
    ExitLoop(0);
    return 1;
  }
  bool const active = loopActive.load(std::memory_order_relaxed) != 0;
  loopInPending.store(0, std::memory_order_relaxed);
  int64_t const frames = int64_t(divisions) * takeBeatFrames() / kDivisionsPerBeat;
  if (frames < 1) return 0;
  if (!active) {
    int const end = int(std::lrint(position.load(std::memory_order_relaxed) - 0.5));
    startLoop(end - frames < 0 ? 0 : int(end - frames), end);
    return 1;
  }
  // The end stays where it is; the start comes forward or goes back.
  int const end = nextLoop().end;
  int const start = int(std::max<int64_t>(0, end - frames + 1));
  pendingLoop.store(packLoop(start, end), std::memory_order_release);
  loopChangePending.store(true, std::memory_order_relaxed);
  loopStateChanged.store(1, std::memory_order_relaxed);
  return 1;
}

int CSoundSource::ResizeLoop(int deltaFrames) {
  if (loopActive.load(std::memory_order_relaxed) == 0 || !isMovable() ||
      loopChangePending.load(std::memory_order_relaxed)) {
    return 0;
  }
  TLoopSpan const next = nextLoop();
  int const size64 = ConvertSamplesTo64BeatDivisions(deltaFrames + next.frames(), true);
  if (size64 <= kSmallestResize64ths) return 0;
  int const end = next.end + deltaFrames;
  if (end >= length.load(std::memory_order_relaxed)) return 0;
  pendingLoop.store(packLoop(next.start, end), std::memory_order_release);
  loopChangePending.store(true, std::memory_order_relaxed);
  if (playing.load(std::memory_order_relaxed) == 0) loopApplyRequested.store(true, std::memory_order_release);
  return size64;
}

int CSoundSource::MoveLoop(int deltaFrames) {
  if (loopActive.load(std::memory_order_relaxed) == 0 || !isMovable() ||
      loopChangePending.load(std::memory_order_relaxed)) {
    return 0;
  }
  uint64_t const active = activeLoop.load(std::memory_order_acquire);
  if (pendingLoop.load(std::memory_order_acquire) != active) return 0;
  auto const [start, end] = unpackLoop(active);
  if (int64_t(end) + deltaFrames >= length.load(std::memory_order_relaxed) || int64_t(start) + deltaFrames < 0) return 0;
  pendingLoop.store(packLoop(start + deltaFrames, end + deltaFrames), std::memory_order_release);
  loopChangePending.store(true, std::memory_order_relaxed);
  if (playing.load(std::memory_order_relaxed) == 0) loopApplyRequested.store(true, std::memory_order_release);
  return 1;
}

int CSoundSource::ReLoop() {
  TLoopSpan const last = previousLoop();
  if (!canLoop() || last.frames() < kMinReloopFrames) return 0;
  // The play head stays: the renderer's wrap brings it into the loop.
  startLoop(last.start, last.end);
  return 1;
}

bool CSoundSource::onLoopBoundary(int size64) const {
  return size64 < 1 || size64 >= kDivisionsPerBeat ||
         loopPasses.load(std::memory_order_relaxed) % (kDivisionsPerBeat / size64) == 0;
}

void CSoundSource::leaveLoopAtOnce() {
  pendingLoop.store(packLoop(nextLoop().start, 0), std::memory_order_release);
  loopInPending.store(0, std::memory_order_relaxed);
  loopActive.store(0, std::memory_order_relaxed);
  // A request left over from before would end the next loop as soon as it began.
  loopExitRequested.store(false, std::memory_order_relaxed);
  loopChangePending.store(false, std::memory_order_relaxed);
  slipSum.store(0, std::memory_order_relaxed);
  loopPasses.store(0, std::memory_order_relaxed);
  loopStateChanged.store(1, std::memory_order_relaxed);
}

void CSoundSource::ExitLoop(int now) {
  bool const active = loopActive.load(std::memory_order_relaxed) != 0;
  if (active) lastLoop.store(activeLoop.load(std::memory_order_acquire), std::memory_order_relaxed);
  bool const inPending = loopInPending.load(std::memory_order_relaxed) != 0;
  if (!active && !inPending) return;
  if (now == 0 && !inPending) {
    loopExitRequested.store(true, std::memory_order_relaxed);
    return;
  }
  if (now == 0 && active) {
    int const size64 = ConvertSamplesTo64BeatDivisions(currentLoop().frames(), true);
    if (!onLoopBoundary(size64)) {
      loopExitRequested.store(true, std::memory_order_relaxed);
      return;
    }
  }
  leaveLoopAtOnce();
}

void CSoundSource::SaveOrRecallLoopNo(int i) {
  if (i < 0 || i >= kSavedLoops || !canLoop()) return;
  TSavedLoop& slot = savedLoops[i];
  int const start = slot.start.load(std::memory_order_relaxed);
  int const end = slot.end.load(std::memory_order_relaxed);
  bool const active = loopActive.load(std::memory_order_relaxed) != 0;
  if (start >= 0 && end >= 0) {
    if (active && currentLoop().start == start) {
      // The same loop again: the button toggles it off.
      activeLoop.store(packLoop(start, end), std::memory_order_release);
      if (end != 0) ExitLoop(0);
      return;
    }
    // A slot from the stored record may not fit this track: such a loop is not played.
    if (end <= start || end >= length.load(std::memory_order_relaxed)) return;
    startLoop(start, end);
    PlayPause(1);
  } else if (active) {
    TLoopSpan const loop = currentLoop();
    slot.start.store(loop.start, std::memory_order_relaxed);
    slot.end.store(loop.end, std::memory_order_relaxed);
  }
}

void CSoundSource::SetLoopNo(int i, int start, int end) {
  if (i < 0 || i >= kSavedLoops || !canLoop()) return;
  savedLoops[i].start.store(start, std::memory_order_relaxed);
  savedLoops[i].end.store(end, std::memory_order_relaxed);
}

int CSoundSource::GetLoopNoStart(int i) {
  if (i < 0 || i >= kSavedLoops) return -1;
  return savedLoops[i].start.load(std::memory_order_relaxed);
}

int CSoundSource::GetCurrentLoopSize() {
  return loopActive.load(std::memory_order_relaxed) != 0 ? currentLoop().frames() : -1;
}

int CSoundSource::GetLoopSizeIn64Divisions() {
  if (loopActive.load(std::memory_order_relaxed) == 0) return 0;
  return ConvertSamplesTo64BeatDivisions(currentLoop().frames(), true);
}

void CSoundSource::resetCuesLoopsAndScratchForOpen() {
  loopActive.store(0, std::memory_order_relaxed);
  loopInPending.store(0, std::memory_order_relaxed);
  loopChangePending.store(false, std::memory_order_relaxed);
  loopExitRequested.store(false, std::memory_order_relaxed);
  loopApplyRequested.store(false, std::memory_order_relaxed);
  pendingLoop.store(packLoop(nextLoop().start, 0), std::memory_order_release);
  lastLoop.store(packLoop(-1, -2), std::memory_order_relaxed);
  slipSum.store(0, std::memory_order_relaxed);
  loopPasses.store(0, std::memory_order_relaxed);
  pendingJumpFrames.store(0.0, std::memory_order_relaxed);
  returnToCue.store(0, std::memory_order_relaxed);
  cueMayBeSet.store(0, std::memory_order_relaxed);
  jogScratching.store(0, std::memory_order_relaxed);
  jogSum.store(0.0f, std::memory_order_relaxed);
  speedRamp.store(0, std::memory_order_relaxed);
  stopNow.store(0, std::memory_order_relaxed);
}

// ---- the renderer's side (audio thread)

void CSoundSource::takePendingLoop(uint64_t next) {
  activeLoop.store(next, std::memory_order_release);
  loopStateChanged.store(1, std::memory_order_relaxed);
  loopChangePending.store(false, std::memory_order_relaxed);
}

void CSoundSource::applyLoopAndJumpRequests(double& pos) {
  pos += pendingJumpFrames.exchange(0.0, std::memory_order_acq_rel);
  if (!loopApplyRequested.exchange(false, std::memory_order_acq_rel)) return;
  if (loopActive.load(std::memory_order_acquire) == 0 || !loopChangePending.load(std::memory_order_relaxed)) return;
  uint64_t const next = pendingLoop.load(std::memory_order_acquire);
  auto const [nextStart, nextEnd] = unpackLoop(next);
  // A paused deck whose play head lies inside the changed loop takes it now; otherwise the
  // change waits for the play head like that of a playing deck.
  if (nextStart < pos && pos < nextEnd) {
    loopPasses.store(0, std::memory_order_relaxed);
    takePendingLoop(next);
  }
}

bool CSoundSource::runLoopAtFrame(double& pos) {
  if (loopInPending.load(std::memory_order_relaxed) != 0) {
    int const beat = beatSizeCache.load(std::memory_order_relaxed);
    if (std::fabs(pos - currentLoop().start) >= double(kLoopInTimeoutBeats) * beat) ExitLoop(0);
  }
  // A scratch goes where the hand takes it, loop or not.
  if (loopActive.load(std::memory_order_acquire) == 0 || scratching.load(std::memory_order_relaxed) != 0) return false;
  uint64_t const active = activeLoop.load(std::memory_order_acquire);
  uint64_t const next = pendingLoop.load(std::memory_order_acquire);
  auto [start, end] = unpackLoop(active);
  auto const [nextStart, nextEnd] = unpackLoop(next);
  int size = end - start + 1;
  bool const exitRequested = loopExitRequested.load(std::memory_order_relaxed);
  bool const changed = next != active;
  if (!changed && loopChangePending.load(std::memory_order_relaxed)) {
    // A change that changes nothing (a resize by 0) must not block the next one.
    loopChangePending.store(false, std::memory_order_relaxed);
  }
  int size64 = 0;
  if (changed || exitRequested) size64 = ConvertSamplesTo64BeatDivisions(size, true);
  if (changed && onLoopBoundary(size64)) {
    loopPasses.store(0, std::memory_order_relaxed);
    bool const outsideOld = pos < start || pos >= double(end) + 1.0;
    if ((nextStart < pos && pos < nextEnd) || (std::abs(nextStart - start) > size - kFarMoveMarginFrames && outsideOld)) {
      takePendingLoop(next);
      start = nextStart;
      end = nextEnd;
      size = end - start + 1;
    }
  }
  if (exitRequested && onLoopBoundary(size64)) {
    pendingLoop.store(packLoop(nextStart, 0), std::memory_order_release);
    loopInPending.store(0, std::memory_order_relaxed);
    loopActive.store(0, std::memory_order_release);
    loopExitRequested.store(false, std::memory_order_relaxed);
    loopChangePending.store(false, std::memory_order_relaxed);
    loopStateChanged.store(1, std::memory_order_relaxed);
    // A roll in slip mode leaves the track where it would have been without the roll.
    if (loopMode.load(std::memory_order_relaxed) == 1) pos += slipSum.load(std::memory_order_relaxed);
    slipSum.store(0, std::memory_order_relaxed);
    return false;
  }
  if (size < 1) return true;
  // The loop covers [start, end + 1): a play head past it goes back by whole loop lengths and
  // keeps the overshoot, forwards and in reverse alike.
  double const into = pos - start;
  if (into >= 0.0 && into < double(size)) return true;
  double wrapped = std::fmod(into, double(size));
  if (wrapped < 0.0) wrapped += size;
  int const laps = int(std::lrint((into - wrapped) / size));
  pos = start + wrapped;
  announceSeek(pos);
  loopPasses.fetch_add(std::abs(laps), std::memory_order_relaxed);
  slipSum.fetch_add(laps * size, std::memory_order_relaxed);
  return true;
}

bool CSoundSource::renderLoopFrame(double& at) { return runLoopAtFrame(at); }

// A small move of the beat alignment (pass 1 of the mixer, audio thread): one that would
// leave the loop is folded back by a beat, and dropped when even that lands outside.
bool CSoundSource::moveWithinLoop(float delta) {
  float const from = float(position.load(std::memory_order_relaxed));
  auto const [start, end] = currentLoop();
  float const beat = float(beatSizeCache.load(std::memory_order_relaxed));
  float to = from + delta;
  if (to < float(start)) {
    to = beat + delta + from;
  } else if (to > float(end)) {
    to = from - (beat - delta);
  }
  if (to < float(start) || to > float(end)) return false;
  position.store(double(to), std::memory_order_relaxed);
  return true;
}

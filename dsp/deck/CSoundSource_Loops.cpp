// The deck's loops, measured in 64ths of a beat: the loop-in / loop-out button, fixed loops
// from the play head, instant loops ending at it (rolls, in slip mode), resizing and moving
// while they play, the last loop again, five saved loops per track; and the renderer's side
// of them.
//
// GUI threads decide; the audio thread applies. A loop that plays is changed through the
// pending fields, which the renderer takes over only on a whole beat of passes (so a short
// loop keeps its groove), and left through `loopExitRequested` in the same way. A paused deck
// takes a change at the next callback (`loopApplyRequested`).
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
  loopStart.store(start, std::memory_order_relaxed);
  pendingLoopStart.store(start, std::memory_order_relaxed);
  loopEnd.store(end, std::memory_order_relaxed);
  pendingLoopEnd.store(end, std::memory_order_relaxed);
  loopLength.store(end - start + 1, std::memory_order_relaxed);
  pendingLoopLength.store(end - start + 1, std::memory_order_relaxed);
  loopPasses.store(0, std::memory_order_relaxed);
  loopInPending.store(0, std::memory_order_relaxed);
  slipSum.store(0, std::memory_order_relaxed);
  loopExitRequested.store(false, std::memory_order_relaxed);
  loopActive.store(1, std::memory_order_relaxed);
  loopStateChanged.store(1, std::memory_order_relaxed);
}

bool CSoundSource::isActiveLoopOfSize(int divisions) {
  return loopActive.load(std::memory_order_relaxed) != 0 && divisions > 0 &&
         ConvertSamplesTo64BeatDivisions(loopLength.load(std::memory_order_relaxed), true) == divisions;
}

int CSoundSource::takeBeatFrames() {
  int const beat = int(lrintf(GetCurrentBeatSize()));
  beatSizeCache.store(beat, std::memory_order_relaxed);
  return beat;
}

int CSoundSource::DoLoopInEnd() {
  if (!canLoop()) return 0;
  if (loopActive.load(std::memory_order_relaxed) != 0) {
    return ResizeLoop(loopLength.load(std::memory_order_relaxed) / -2);
  }
  int const beat = takeBeatFrames();
  if (loopInPending.load(std::memory_order_relaxed) == 0) {
    loopPasses.store(0, std::memory_order_relaxed);
    loopInPending.store(1, std::memory_order_relaxed);
    int const start = getNearestBeatSample(3 * beat / 4, -1);
    loopStart.store(start, std::memory_order_relaxed);
    pendingLoopStart.store(start, std::memory_order_relaxed);
    loopStateChanged.store(1, std::memory_order_relaxed);
    return 1;
  }
  loopInPending.store(0, std::memory_order_relaxed);
  int const start = loopStart.load(std::memory_order_relaxed);
  float const elapsed = std::fabs(float(position.load(std::memory_order_relaxed) - start));
  int const sixteenths = int(lrintf(elapsed / (float(beat) * 0.0625f) - 0.5f));
  int64_t const end = start + int64_t(beat) * loopInSixteenths(sixteenths) / 16;
  if (end >= length.load(std::memory_order_relaxed)) {
    pendingLoopEnd.store(0, std::memory_order_relaxed);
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
  int const start = active ? pendingLoopStart.load(std::memory_order_relaxed)
                    : divisions >= kDivisionsPerBeat && snap
                        ? getNearestBeatSample(beat - 1, 1)
                        : int(std::lrint(position.load(std::memory_order_relaxed) - 0.5));
  if (frames < 1 || start + frames >= length.load(std::memory_order_relaxed)) {
    if (!active) pendingLoopEnd.store(0, std::memory_order_relaxed);
    return 0;
  }
  int const end = int(start + frames - 1);
  if (!active) {
    startLoop(start, end);
    return 1;
  }
  // A playing loop gets its new end from the renderer.
  pendingLoopEnd.store(end, std::memory_order_relaxed);
  pendingLoopLength.store(end - start + 1, std::memory_order_relaxed);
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
  int const end = pendingLoopEnd.load(std::memory_order_relaxed);
  int const start = int(std::max<int64_t>(0, end - frames + 1));
  pendingLoopStart.store(start, std::memory_order_relaxed);
  pendingLoopLength.store(end - start + 1, std::memory_order_relaxed);
  loopChangePending.store(true, std::memory_order_relaxed);
  loopStateChanged.store(1, std::memory_order_relaxed);
  return 1;
}

int CSoundSource::ResizeLoop(int deltaFrames) {
  if (loopActive.load(std::memory_order_relaxed) == 0 || !isMovable() ||
      loopChangePending.load(std::memory_order_relaxed)) {
    return 0;
  }
  int const size64 = ConvertSamplesTo64BeatDivisions(deltaFrames + pendingLoopLength.load(std::memory_order_relaxed), true);
  if (size64 <= kSmallestResize64ths) return 0;
  int const end = pendingLoopEnd.load(std::memory_order_relaxed) + deltaFrames;
  if (end >= length.load(std::memory_order_relaxed)) return 0;
  pendingLoopEnd.store(end, std::memory_order_relaxed);
  pendingLoopLength.store(end - loopStart.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  loopChangePending.store(true, std::memory_order_relaxed);
  if (playing.load(std::memory_order_relaxed) == 0) loopApplyRequested.store(true, std::memory_order_release);
  return size64;
}

int CSoundSource::MoveLoop(int deltaFrames) {
  if (loopActive.load(std::memory_order_relaxed) == 0 || !isMovable() ||
      loopChangePending.load(std::memory_order_relaxed)) {
    return 0;
  }
  int const start = loopStart.load(std::memory_order_relaxed);
  int const end = loopEnd.load(std::memory_order_relaxed);
  if (pendingLoopStart.load(std::memory_order_relaxed) != start || pendingLoopEnd.load(std::memory_order_relaxed) != end) {
    return 0;
  }
  if (int64_t(end) + deltaFrames >= length.load(std::memory_order_relaxed) || int64_t(start) + deltaFrames < 0) return 0;
  pendingLoopStart.store(start + deltaFrames, std::memory_order_relaxed);
  pendingLoopEnd.store(end + deltaFrames, std::memory_order_relaxed);
  loopChangePending.store(true, std::memory_order_relaxed);
  if (playing.load(std::memory_order_relaxed) == 0) loopApplyRequested.store(true, std::memory_order_release);
  return 1;
}

int CSoundSource::ReLoop() {
  if (!canLoop() || lastLoopLength.load(std::memory_order_relaxed) < kMinReloopFrames) return 0;
  // The play head stays: the renderer's wrap brings it into the loop.
  startLoop(lastLoopStart.load(std::memory_order_relaxed), lastLoopEnd.load(std::memory_order_relaxed));
  return 1;
}

bool CSoundSource::onLoopBoundary(int size64) const {
  return size64 < 1 || size64 >= kDivisionsPerBeat ||
         loopPasses.load(std::memory_order_relaxed) % (kDivisionsPerBeat / size64) == 0;
}

void CSoundSource::leaveLoopAtOnce() {
  pendingLoopEnd.store(0, std::memory_order_relaxed);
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
  if (active) {
    lastLoopStart.store(loopStart.load(std::memory_order_relaxed), std::memory_order_relaxed);
    lastLoopEnd.store(loopEnd.load(std::memory_order_relaxed), std::memory_order_relaxed);
    lastLoopLength.store(loopLength.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  bool const inPending = loopInPending.load(std::memory_order_relaxed) != 0;
  if (!active && !inPending) return;
  if (now == 0 && !inPending) {
    loopExitRequested.store(true, std::memory_order_relaxed);
    return;
  }
  if (now == 0 && active) {
    int const size64 = ConvertSamplesTo64BeatDivisions(loopLength.load(std::memory_order_relaxed), true);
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
    if (active && loopStart.load(std::memory_order_relaxed) == start) {
      // The same loop again: the button toggles it off.
      loopEnd.store(end, std::memory_order_relaxed);
      if (end != 0) ExitLoop(0);
      return;
    }
    // A slot from the stored record may not fit this track: such a loop is not played.
    if (end <= start || end >= length.load(std::memory_order_relaxed)) return;
    startLoop(start, end);
    PlayPause(1);
  } else if (active) {
    slot.start.store(loopStart.load(std::memory_order_relaxed), std::memory_order_relaxed);
    slot.end.store(loopEnd.load(std::memory_order_relaxed), std::memory_order_relaxed);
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
  return loopActive.load(std::memory_order_relaxed) != 0 ? loopLength.load(std::memory_order_relaxed) : -1;
}

int CSoundSource::GetLoopSizeIn64Divisions() {
  if (loopActive.load(std::memory_order_relaxed) == 0) return 0;
  return ConvertSamplesTo64BeatDivisions(loopLength.load(std::memory_order_relaxed), true);
}

void CSoundSource::resetCuesLoopsAndScratchForOpen() {
  loopActive.store(0, std::memory_order_relaxed);
  loopInPending.store(0, std::memory_order_relaxed);
  loopChangePending.store(false, std::memory_order_relaxed);
  loopExitRequested.store(false, std::memory_order_relaxed);
  loopApplyRequested.store(false, std::memory_order_relaxed);
  pendingLoopEnd.store(0, std::memory_order_relaxed);
  lastLoopStart.store(-1, std::memory_order_relaxed);
  lastLoopEnd.store(-1, std::memory_order_relaxed);
  lastLoopLength.store(-1, std::memory_order_relaxed);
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

void CSoundSource::takePendingLoop() {
  loopStart.store(pendingLoopStart.load(std::memory_order_relaxed), std::memory_order_relaxed);
  loopEnd.store(pendingLoopEnd.load(std::memory_order_relaxed), std::memory_order_relaxed);
  loopLength.store(pendingLoopLength.load(std::memory_order_relaxed), std::memory_order_relaxed);
  loopStateChanged.store(1, std::memory_order_relaxed);
  loopChangePending.store(false, std::memory_order_relaxed);
}

void CSoundSource::applyLoopAndJumpRequests(double& pos) {
  pos += pendingJumpFrames.exchange(0.0, std::memory_order_acq_rel);
  if (!loopApplyRequested.exchange(false, std::memory_order_acq_rel)) return;
  if (loopActive.load(std::memory_order_relaxed) == 0 || !loopChangePending.load(std::memory_order_relaxed)) return;
  double const here = pos;
  // A paused deck whose play head lies inside the changed loop takes it now; otherwise the
  // change waits for the play head like that of a playing deck.
  if (pendingLoopStart.load(std::memory_order_relaxed) < here && here < pendingLoopEnd.load(std::memory_order_relaxed)) {
    loopPasses.store(0, std::memory_order_relaxed);
    takePendingLoop();
  }
}

bool CSoundSource::runLoopAtFrame(double& pos) {
  if (loopInPending.load(std::memory_order_relaxed) != 0) {
    int const beat = beatSizeCache.load(std::memory_order_relaxed);
    if (std::fabs(pos - loopStart.load(std::memory_order_relaxed)) >= double(kLoopInTimeoutBeats) * beat) ExitLoop(0);
  }
  // A scratch goes where the hand takes it, loop or not.
  if (loopActive.load(std::memory_order_relaxed) == 0 || scratching.load(std::memory_order_relaxed) != 0) return false;
  int start = loopStart.load(std::memory_order_relaxed);
  int end = loopEnd.load(std::memory_order_relaxed);
  int size = loopLength.load(std::memory_order_relaxed);
  int const nextStart = pendingLoopStart.load(std::memory_order_relaxed);
  int const nextEnd = pendingLoopEnd.load(std::memory_order_relaxed);
  bool const exitRequested = loopExitRequested.load(std::memory_order_relaxed);
  bool const changed = nextStart != start || nextEnd != end;
  if (!changed && loopChangePending.load(std::memory_order_relaxed)) {
    // A change that changes nothing (a resize by 0) must not block the next one.
    loopChangePending.store(false, std::memory_order_relaxed);
  }
  int size64 = 0;
  if (changed || exitRequested) size64 = ConvertSamplesTo64BeatDivisions(size, true);
  if (changed && onLoopBoundary(size64)) {
    loopPasses.store(0, std::memory_order_relaxed);
    bool const outsideOld = pos < start || pos > end;
    if ((nextStart < pos && pos < nextEnd) || (std::abs(nextStart - start) > size - kFarMoveMarginFrames && outsideOld)) {
      takePendingLoop();
      start = nextStart;
      end = nextEnd;
      size = loopLength.load(std::memory_order_relaxed);
    }
  }
  if (exitRequested && onLoopBoundary(size64)) {
    pendingLoopEnd.store(0, std::memory_order_relaxed);
    loopInPending.store(0, std::memory_order_relaxed);
    loopActive.store(0, std::memory_order_relaxed);
    loopExitRequested.store(false, std::memory_order_relaxed);
    loopChangePending.store(false, std::memory_order_relaxed);
    loopStateChanged.store(1, std::memory_order_relaxed);
    // A roll in slip mode leaves the track where it would have been without the roll.
    if (loopMode.load(std::memory_order_relaxed) == 1) pos += slipSum.load(std::memory_order_relaxed);
    slipSum.store(0, std::memory_order_relaxed);
    return false;
  }
  if (pos > end) {
    announceSeek(start);
    pos = start;
  } else if (pos < start) {
    announceSeek(end);
    pos = end;
  } else {
    return true;
  }
  loopPasses.fetch_add(1, std::memory_order_relaxed);
  slipSum.fetch_add(size, std::memory_order_relaxed);
  return true;
}

bool CSoundSource::renderLoopFrame(double& at) { return runLoopAtFrame(at); }

// A small move of the beat alignment (pass 1 of the mixer, audio thread): one that would
// leave the loop is folded back by a beat, and dropped when even that lands outside.
bool CSoundSource::moveWithinLoop(float delta) {
  float const from = float(position.load(std::memory_order_relaxed));
  int const start = loopStart.load(std::memory_order_relaxed);
  int const end = loopEnd.load(std::memory_order_relaxed);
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

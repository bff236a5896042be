// The deck's loops, measured in 64ths of a beat: the loop-in / loop-out button, fixed loops
// from the play head, instant loops ending at it (rolls, in slip mode), resizing and moving
// while they play, the last loop again, five saved loops per track; and the renderer's side
// of them.
//
// The operations are requests, taken on the audio thread at its next callback. A loop that
// plays is changed through the pending loop (`next`), which the renderer takes over only on a
// whole beat of passes (so a short loop keeps its groove), and left through the exit request
// in the same way. A paused deck takes a change at the start of the callback.
//
// A wrap keeps its overshoot: the play head goes back by exactly the loop's length, so a loop
// played at any speed stays in phase with the track it was cut from (and a slip roll comes
// back on the beat).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/base/FastLog.h"
#include "dsp/deck/CSoundSource.h"

namespace {
constexpr int kDivisionsPerBeat = 64;
constexpr int kSmallestResize64ths = 3;  // a loop stays longer than 3/64 of a beat
// A moved loop this far from the old one is taken over as soon as the play head is outside
// the old one, instead of waiting for the play head to land inside the new one.
constexpr int kFarMoveMarginFrames = 50;
}  // namespace

// ---- requests (control threads)

int CSoundSource::DoLoopInEnd() { return request(TDeckRequest::of(TDeckRequest::kLoopInEnd)); }

int CSoundSource::DoLoopFixed(int divisions, bool snap) {
  return request(TDeckRequest::of(TDeckRequest::kLoopFixed, divisions, snap ? 1 : 0));
}

int CSoundSource::DoInstantLoopFixed(int divisions) { return request(TDeckRequest::of(TDeckRequest::kInstantLoop, divisions)); }

int CSoundSource::ResizeLoop(int deltaFrames) { return request(TDeckRequest::of(TDeckRequest::kResizeLoop, deltaFrames)); }

int CSoundSource::MoveLoop(int deltaFrames) { return request(TDeckRequest::of(TDeckRequest::kMoveLoop, deltaFrames)); }

int CSoundSource::ReLoop() { return request(TDeckRequest::of(TDeckRequest::kReLoop)); }

void CSoundSource::ExitLoop(int now) { request(TDeckRequest::of(TDeckRequest::kExitLoop, now)); }

void CSoundSource::SaveOrRecallLoopNo(int i) { request(TDeckRequest::of(TDeckRequest::kSaveOrRecallLoop, i)); }

void CSoundSource::SetLoopNo(int i, int start, int end) { request(TDeckRequest::of(TDeckRequest::kSetLoopNo, i, start, end)); }

void CSoundSource::setLoopMode(int mode) { request(TDeckRequest::of(TDeckRequest::kSetLoopMode, mode)); }

int CSoundSource::GetLoopNoStart(int i) {
  if (i < 0 || i >= kSavedLoops) return -1;
  return state().loops.saved[i].start;
}

int CSoundSource::GetCurrentLoopSize() {
  TDeckLoops const loops = state().loops;
  return loops.active != 0 ? loops.current.frames() : -1;
}

int CSoundSource::GetLoopSizeIn64Divisions() { return loopSizeIn64Divisions(state()); }

int CSoundSource::loopSizeIn64Divisions(TDeckState const& s) const {
  if (s.loops.active == 0) return 0;
  TDeckState view = s;  // working the length out notes the beat length in the state it reads
  return to64ths(view, false, view.loops.current.frames(), true);
}

int64_t CSoundSource::loopInSixteenths(int sixteenthsElapsed) {
  // lrintf rounds halves to even: 2 sixteenths round down to 2, 4 up to 8.
  long const k = lrintf(log2a(float(sixteenthsElapsed)) - 0.5f) + 1;
  return int64_t(1) << (k & 31);
}

// ---- on a state (the audio thread, or a view)

bool CSoundSource::canLoop(TDeckState const& s) const {
  return movable(s) && streaming_.opened.load(std::memory_order_acquire) != 0 && s.track.frames > 0;
}

void CSoundSource::startLoop(TDeckState& s, int start, int end) {
  TDeckLoops& l = s.loops;
  l.next = l.current = {start, end};
  l.passes = 0;
  l.inPending = 0;
  l.slipSum = 0;
  l.exitRequested = false;
  l.active = 1;
}

bool CSoundSource::isActiveLoopOfSize(TDeckState& s, bool live, int divisions) {
  return s.loops.active != 0 && divisions > 0 && to64ths(s, live, s.loops.current.frames(), true) == divisions;
}

int CSoundSource::takeBeatFrames(TDeckState& s, bool live) {
  int const beat = int(lrintf(beatFramesAt(s, live)));
  s.loops.beatFrames = beat;
  return beat;
}

int CSoundSource::loopInEnd(TDeckState& s, bool live) {
  if (!canLoop(s)) return 0;
  TDeckLoops& l = s.loops;
  if (l.active != 0) return resizeLoop(s, live, l.current.frames() / -2);
  int const beat = takeBeatFrames(s, live);
  if (l.inPending == 0) {
    l.passes = 0;
    l.inPending = 1;
    int const start = nearestBeat(s, live, 3 * beat / 4, -1);
    // Only the start is known: the loop is a single frame until the second press.
    l.next = l.current = {start, start};
    loopChanged(live);
    return 1;
  }
  l.inPending = 0;
  int const start = l.current.start;
  float const elapsed = std::fabs(float(s.transport.position - start));
  int const sixteenths = int(lrintf(elapsed / (float(beat) * 0.0625f) - 0.5f));
  int64_t const end = start + int64_t(beat) * loopInSixteenths(sixteenths) / 16;
  if (end >= s.track.frames) {
    l.next = {start, 0};
    loopChanged(live);
    return 0;
  }
  startLoop(s, start, int(end) - 1);
  loopChanged(live);
  return 1;
}

int CSoundSource::loopFixed(TDeckState& s, bool live, int divisions, bool snap) {
  if (s.loops.mode == 1) return instantLoop(s, live, divisions);
  if (!canLoop(s)) return 0;
  if (isActiveLoopOfSize(s, live, divisions)) {
    exitLoop(s, live, 0);  // the same size again leaves the loop
    return 1;
  }
  TDeckLoops& l = s.loops;
  bool const active = l.active != 0;
  l.inPending = 0;
  int const beat = takeBeatFrames(s, live);
  int64_t const frames = int64_t(divisions) * beat / kDivisionsPerBeat;
  int const start = active ? l.next.start
                    : divisions >= kDivisionsPerBeat && snap
                        ? nearestBeat(s, live, beat - 1, 1)
                        : int(std::lrint(s.transport.position - 0.5));
  if (frames < 1 || start + frames >= s.track.frames) {
    if (!active) l.next = {start, 0};
    return 0;
  }
  int const end = int(start + frames - 1);
  if (!active) {
    startLoop(s, start, end);
    loopChanged(live);
    return 1;
  }
  // A playing loop gets its new end from the renderer.
  l.next = {start, end};
  l.changePending = true;
  loopChanged(live);
  return 1;
}

int CSoundSource::instantLoop(TDeckState& s, bool live, int divisions) {
  if (!canLoop(s)) return 0;
  if (isActiveLoopOfSize(s, live, divisions)) {
    exitLoop(s, live, 0);
    return 1;
  }
  TDeckLoops& l = s.loops;
  bool const active = l.active != 0;
  l.inPending = 0;
  int64_t const frames = int64_t(divisions) * takeBeatFrames(s, live) / kDivisionsPerBeat;
  if (frames < 1) return 0;
  if (!active) {
    int const end = int(std::lrint(s.transport.position - 0.5));
    startLoop(s, end - frames < 0 ? 0 : int(end - frames), end);
    loopChanged(live);
    return 1;
  }
  // The end stays where it is; the start comes forward or goes back.
  int const end = l.next.end;
  int const start = int(std::max<int64_t>(0, end - frames + 1));
  l.next = {start, end};
  l.changePending = true;
  loopChanged(live);
  return 1;
}

int CSoundSource::resizeLoop(TDeckState& s, bool live, int deltaFrames) {
  TDeckLoops& l = s.loops;
  if (l.active == 0 || !movable(s) || l.changePending) return 0;
  TDeckLoopSpan const next = l.next;
  int const size64 = to64ths(s, live, deltaFrames + next.frames(), true);
  if (size64 <= kSmallestResize64ths) return 0;
  int const end = next.end + deltaFrames;
  if (end >= s.track.frames) return 0;
  l.next = {next.start, end};
  l.changePending = true;
  if (s.transport.playing == 0) l.applyRequested = true;
  return size64;
}

int CSoundSource::moveLoop(TDeckState& s, int deltaFrames) {
  TDeckLoops& l = s.loops;
  if (l.active == 0 || !movable(s) || l.changePending) return 0;
  if (!(l.next == l.current)) return 0;
  auto const [start, end] = l.current;
  if (int64_t(end) + deltaFrames >= s.track.frames || int64_t(start) + deltaFrames < 0) return 0;
  l.next = {start + deltaFrames, end + deltaFrames};
  l.changePending = true;
  if (s.transport.playing == 0) l.applyRequested = true;
  return 1;
}

int CSoundSource::reLoop(TDeckState& s, bool live) {
  TDeckLoopSpan const last = s.loops.last;
  if (!canLoop(s) || last.frames() < kMinReloopFrames) return 0;
  // The play head stays: the renderer's wrap brings it into the loop.
  startLoop(s, last.start, last.end);
  loopChanged(live);
  return 1;
}

bool CSoundSource::onLoopBoundary(TDeckState const& s, int size64) const {
  return size64 < 1 || size64 >= kDivisionsPerBeat || s.loops.passes % (kDivisionsPerBeat / size64) == 0;
}

void CSoundSource::leaveLoopAtOnce(TDeckState& s) {
  TDeckLoops& l = s.loops;
  l.next = {l.next.start, 0};
  l.inPending = 0;
  l.active = 0;
  // A request left over from before would end the next loop as soon as it began.
  l.exitRequested = false;
  l.changePending = false;
  l.slipSum = 0;
  l.passes = 0;
}

void CSoundSource::exitLoop(TDeckState& s, bool live, int now) {
  TDeckLoops& l = s.loops;
  bool const active = l.active != 0;
  if (active) l.last = l.current;
  bool const inPending = l.inPending != 0;
  if (!active && !inPending) return;
  if (now == 0 && !inPending) {
    l.exitRequested = true;
    return;
  }
  if (now == 0 && active) {
    int const size64 = to64ths(s, live, l.current.frames(), true);
    if (!onLoopBoundary(s, size64)) {
      l.exitRequested = true;
      return;
    }
  }
  leaveLoopAtOnce(s);
  loopChanged(live);
}

void CSoundSource::saveOrRecallLoop(TDeckState& s, bool live, int i) {
  if (i < 0 || i >= kSavedLoops || !canLoop(s)) return;
  TDeckLoops& l = s.loops;
  TDeckLoopSpan& slot = l.saved[i];
  bool const active = l.active != 0;
  if (slot.start >= 0 && slot.end >= 0) {
    if (active && l.current.start == slot.start) {
      // The same loop again: the button toggles it off.
      l.current = slot;
      if (slot.end != 0) exitLoop(s, live, 0);
      return;
    }
    // A slot from the stored record may not fit this track: such a loop is not played.
    if (slot.end <= slot.start || slot.end >= s.track.frames) return;
    startLoop(s, slot.start, slot.end);
    loopChanged(live);
    setPlay(s, 1, live);
  } else if (active) {
    slot = l.current;
  }
}

void CSoundSource::resetCuesLoopsAndScratchForOpen(TDeckState& s) {
  TDeckLoops& l = s.loops;
  l.active = 0;
  l.inPending = 0;
  l.changePending = false;
  l.exitRequested = false;
  l.applyRequested = false;
  l.next = {l.next.start, 0};
  l.last = {-1, -2};
  l.slipSum = 0;
  l.passes = 0;
  s.transport.pendingJumpFrames = 0.0;
  s.transport.returnToCue = 0;
  s.cues.mayBeSet = 0;
  s.scratch.jogScratching = 0;
  s.scratch.jogSum = 0.0f;
  s.transport.speedRamp = 0;
  s.transport.stopNow = 0;
}

// ---- the renderer's side (audio thread)

void CSoundSource::takePendingLoop(TDeckState& s, TDeckLoopSpan next) {
  s.loops.current = next;
  s.loops.changePending = false;
  loopChanged(true);
}

void CSoundSource::applyLoopAndJumpRequests(TDeckState& s, double& pos) {
  pos += s.transport.pendingJumpFrames;
  s.transport.pendingJumpFrames = 0.0;
  TDeckLoops& l = s.loops;
  if (!l.applyRequested) return;
  l.applyRequested = false;
  if (l.active == 0 || !l.changePending) return;
  TDeckLoopSpan const next = l.next;
  // A paused deck whose play head lies inside the changed loop takes it now; otherwise the
  // change waits for the play head like that of a playing deck.
  if (next.start < pos && pos < next.end) {
    l.passes = 0;
    takePendingLoop(s, next);
  }
}

bool CSoundSource::runLoopAtFrame(TDeckState& s, double& pos) {
  TDeckLoops& l = s.loops;
  if (l.inPending != 0) {
    int const beat = l.beatFrames;
    if (std::fabs(pos - l.current.start) >= double(kLoopInTimeoutBeats) * beat) exitLoop(s, true, 0);
  }
  // A scratch goes where the hand takes it, loop or not.
  if (l.active == 0 || s.transport.scratching != 0) return false;
  auto [start, end] = l.current;
  TDeckLoopSpan const next = l.next;
  int size = end - start + 1;
  bool const exitRequested = l.exitRequested;
  bool const changed = !(next == l.current);
  if (!changed && l.changePending) {
    // A change that changes nothing (a resize by 0) must not block the next one.
    l.changePending = false;
  }
  int size64 = 0;
  if (changed || exitRequested) size64 = to64ths(s, true, size, true);
  if (changed && onLoopBoundary(s, size64)) {
    l.passes = 0;
    bool const outsideOld = pos < start || pos >= double(end) + 1.0;
    if ((next.start < pos && pos < next.end) || (std::abs(next.start - start) > size - kFarMoveMarginFrames && outsideOld)) {
      takePendingLoop(s, next);
      start = next.start;
      end = next.end;
      size = end - start + 1;
    }
  }
  if (exitRequested && onLoopBoundary(s, size64)) {
    l.next = {next.start, 0};
    l.inPending = 0;
    l.active = 0;
    l.exitRequested = false;
    l.changePending = false;
    loopChanged(true);
    // A roll in slip mode leaves the track where it would have been without the roll.
    if (l.mode == 1) pos += l.slipSum;
    l.slipSum = 0;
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
  announceSeek(s, pos);
  l.passes += std::abs(laps);
  l.slipSum += laps * size;
  return true;
}

// A small move of the beat alignment (pass 1 of the mixer, audio thread): one that would
// leave the loop is folded back by a beat, and dropped when even that lands outside.
bool CSoundSource::moveWithinLoop(TDeckState& s, float delta) {
  float const from = float(s.transport.position);
  auto const [start, end] = s.loops.current;
  float const beat = float(s.loops.beatFrames);
  float to = from + delta;
  if (to < float(start)) {
    to = beat + delta + from;
  } else if (to > float(end)) {
    to = from - (beat - delta);
  }
  if (to < float(start) || to > float(end)) return false;
  s.transport.position = double(to);
  return true;
}

// The audio-thread side of the deck: the renderer behind GetSamples.
//
// Contract: called by the mixer on the audio I/O thread with at most 4410 frames (a larger
// call is answered with silence; the device layer splits its blocks). It first takes the
// requests posted since the last callback, then renders from its own state, and last
// publishes that state. It reads block pointers (acquire) and atomics besides; it never
// allocates, frees, locks, waits or logs. A
// block it holds a pointer to stays allocated until two more callbacks have ended (the
// retire list). A block that is missing around the play head makes the whole callback
// silent, keeps the play head moving and wakes the streaming thread without blocking.
//
// The varispeed path reads the cache through a Catmull-Rom spline between the two middle
// frames of four, so its output lags the position by one frame. The level follows the speed
// below 0.6 (and always while scratching or braking); a pause or a track end is never cut:
// the last output frame is held and faded out over at most 441 frames. A move of the read
// position crosses over from the old read, and play from a pause rises from the held frame
// (CSoundSource_Fades.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/QVThread.h"
#include "dsp/deck/CSoundSource.h"

namespace {

constexpr int kPathCrossfadeFrames = 44;

}  // namespace

int CSoundSource::wrapFrame(int frame, int len) const {
  if (len < 1) return 0;
  if (frame >= 0 && frame < len) return frame;
  int const m = frame % len;
  return m < 0 ? m + len : m;
}

void CSoundSource::readFrame(int frame, float& left, float& right) const {
  TAudioBlock const* block = getBlock(frame / kBlockFrames);
  if (block == nullptr) {
    left = right = 0.0f;
    return;
  }
  int const at = 2 * (frame % kBlockFrames);
  left = float(block->samples[at]) * kSampleToFloat;
  right = float(block->samples[at + 1]) * kSampleToFloat;
}

void CSoundSource::splineFrame(double at, int len, float& left, float& right) const {
  int const whole = int(std::floor(at));
  float const t = float(at - whole);
  float a[2], b[2], c[2], d[2];
  bool const nearEdge = whole < 1 || whole + 2 >= len;
  readFrame(nearEdge ? wrapFrame(whole - 1, len) : whole - 1, a[0], a[1]);
  readFrame(nearEdge ? wrapFrame(whole, len) : whole, b[0], b[1]);
  readFrame(nearEdge ? wrapFrame(whole + 1, len) : whole + 1, c[0], c[1]);
  readFrame(nearEdge ? wrapFrame(whole + 2, len) : whole + 2, d[0], d[1]);
  float const t2 = t * t;
  float const t3 = t2 * t;
  float const h00 = 2 * t3 - 3 * t2 + 1;
  float const h10 = t3 - 2 * t2 + t;
  float const h01 = -2 * t3 + 3 * t2;
  float const h11 = t3 - t2;
  left = b[0] * h00 + (c[0] - a[0]) / 2 * h10 + c[0] * h01 + (d[0] - b[0]) / 2 * h11;
  right = b[1] * h00 + (c[1] - a[1]) / 2 * h10 + c[1] * h01 + (d[1] - b[1]) / 2 * h11;
}

void CSoundSource::readAt(double at, int len, ReadMode mode, float& left, float& right) const {
  switch (mode) {
    case ReadMode::Varispeed:
      splineFrame(at - 1.0, len, left, right);
      break;
    case ReadMode::Granular:
      readFrame(wrapFrame(int(std::floor(at)), len), left, right);
      break;
    case ReadMode::GranularShifted:
      splineFrame(at, len, left, right);
      break;
  }
}

void CSoundSource::GetSamples(float* samples, int frames) {
  if (samples == nullptr || frames <= 0) return;
  takeRequests();
  TDeckState& s = state_;
  TDeckTransport const& t = s.transport;
  bool const stretched = settings_.highQualityKeyLock.load(std::memory_order_relaxed) && t.keyLock != 0 &&
                         stretch_.load(std::memory_order_acquire) != nullptr &&
                         t.scratching == 0 && t.stopNow == 0 && t.speedRamp == 0 && t.returnToCue == 0 &&
                         t.braking == 0 && t.speed > 0;
  if (int(stretched) == render_.lastPathStretched || frames > kMaxFramesPerCall) {
    renderPath(s, stretched, samples, frames);
  } else {
    // Both paths render the same stretch of the track and the first frames cross over.
    double const from = s.transport.position;
    renderPath(s, !stretched, pathSwitchBuffer_, frames);
    s.transport.position = from;
    renderPath(s, stretched, samples, frames);
    int const n = std::min(frames, kPathCrossfadeFrames);
    for (int k = 0; k < n; ++k) {
      float const w = float(k) / float(n);
      samples[2 * k] = pathSwitchBuffer_[2 * k] * (1.0f - w) + samples[2 * k] * w;
      samples[2 * k + 1] = pathSwitchBuffer_[2 * k + 1] * (1.0f - w) + samples[2 * k + 1] * w;
    }
    render_.lastPathStretched = stretched ? 1 : 0;
  }
  auto const now = std::chrono::steady_clock::now().time_since_epoch();
  audioClockNs_ = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  publish();
}

void CSoundSource::renderPath(TDeckState& s, bool stretched, float* out, int frames) {
  if (stretched) {
    GetSamplesNew(s, out, frames);
  } else {
    GetSamplesOld(s, out, frames);
  }
}

int CSoundSource::gainLevel(TDeckState const& s, double currentSpeed) const {
  double const magnitude = std::fabs(currentSpeed);
  if (s.transport.scratching == 0 && s.transport.braking == 0 && magnitude > 0.6) return kFadeFrames;
  return int(std::lrint(std::min(1.0, magnitude) * kFadeFrames));
}

// Nothing but the grains to run this frame: the speed at its target, no key shift, scratch,
// loop or crossfade to follow.
bool CSoundSource::steadyKeyLock(TDeckState const& s, double currentSpeed) const {
  TDeckTransport const& t = s.transport;
  TDeckRender const& r = render_;
  return t.keyLock != 0 && t.pitchKeyScale == 1.0 && currentSpeed != 0.0 && currentSpeed == t.desiredSpeed &&
         t.desiredSpeed == r.lastDesiredSpeed && t.stopNow == 0 && t.speedRamp == 0 && t.braking == 0 &&
         t.scratching == 0 && r.jumpFrames == 0 && r.riseFrames == 0 && s.loops.active == 0 &&
         s.loops.inPending == 0;
}

bool CSoundSource::renderableFramesPresent(TDeckState const& s, double at, double currentSpeed, int frames) {
  if (loadRequested_.load(std::memory_order_acquire) || s.track.loadPending) return false;
  int const len = streaming_.length.load(std::memory_order_relaxed);
  int const count = streaming_.blockCount.load(std::memory_order_relaxed);
  if (len < 1 || count < 1) return false;
  double const span = (frames + 10) * currentSpeed;
  int const lo = std::clamp(int(std::lrint(at - span)), 0, len - 1);
  int const hi = std::clamp(int(std::lrint(at + span)), 0, len - 1);
  int const first = std::clamp(std::min(lo, hi) / kBlockFrames, 0, count - 1);
  int const last = std::clamp(std::max(lo, hi) / kBlockFrames, 0, count - 1);
  for (int b = first; b <= last; ++b) {
    if (!isBlockPresent(b)) return false;
  }
  return true;
}

void CSoundSource::returnToSelectedCue(TDeckState& s, double& at) {
  if (s.transport.playing != 0) {
    playStatusChanged(s, 0, true);
    s.transport.playing = 0;
  }
  s.scratch.jogSearchSum = 0;
  s.scratch.jogScratchMode = 0;
  exitLoopAtOnce(s, true);
  int const cue = s.cueFrame(-1);
  if (cue < s.track.frames) {
    announceSeek(s, cue);
    at = cue;
    s.transport.position = at;
  }
  s.track.ready = true;
}

// What the other threads asked to happen at this callback: a return to the cue, the cue that
// follows a scratch of a paused deck, the posted jumps and loop changes, a new position.
void CSoundSource::takeRenderRequests(TDeckState& s, double& at) {
  if (s.transport.returnToCue != 0) {
    s.transport.returnToCue = 0;
    returnToSelectedCue(s, at);
  }
  if (s.transport.scratching != 0 && s.transport.wasPlaying == 0) followCueWhileScratching(s, at);
  applyLoopAndJumpRequests(s, at);
  double const pending = s.transport.pendingPosition;
  s.transport.pendingPosition = -1.0;
  if (pending >= 0) {
    announceSeek(s, pending);
    at = pending;
  }
}

void CSoundSource::GetSamplesOld(TDeckState& s, float* out, int frames) {
  TDeckTransport& t = s.transport;
  if (frames > kMaxFramesPerCall || streaming_.opened.load(std::memory_order_acquire) == 0 ||
      closing_.load(std::memory_order_relaxed)) {
    std::fill_n(out, 2 * size_t(frames), 0.0f);
    render_.rolling = false;
    return;
  }
  double at = t.position;
  double v = t.speed;
  if (at <= 0 && v < 0 && t.direction > 0) v = render_.lastDesiredSpeed;
  takeRenderRequests(s, at);

  if (!renderableFramesPresent(s, at, v, frames)) {
    std::fill_n(out, 2 * size_t(frames), 0.0f);
    t.lastLeft = 0.0f;
    t.lastRight = 0.0f;
    // The play head keeps time through the gap, so the music resumes where it would be.
    if (t.playing != 0 && !loadRequested_.load(std::memory_order_acquire) && !s.track.loadPending && s.track.ready &&
        t.stopNow == 0) {
      at += frames * v;
    }
    t.position = at;
    t.speed = v;
    endRenderFades(at, false);
    streaming_.thread->tryWakeUpNow();
    return;
  }

  int const len = streaming_.length.load(std::memory_order_relaxed);
  int fade = t.fadeLevel;
  float heldLeft = t.lastLeft;
  float heldRight = t.lastRight;
  int k = 0;
  bool rolling = false;
  bool atTrackEnd = false;
  if (t.playing != 0) {
    fade = gainLevel(s, v);
    float u = float(fade) / float(kFadeFrames);
    beginRenderFades(s, at);
    // A key shift reads the track faster or slower than it advances, through the grains.
    double const shiftScale = t.pitchKeyScale;
    bool const shifted = shiftScale != 1.0;
    bool const keyLocked = t.keyLock != 0;
    for (; k < frames && t.playing != 0; ++k) {
      if (steadyKeyLock(s, v)) {
        float held[2] = {heldLeft, heldRight};
        k += keyLockRun(at, len, v > 0 ? 1 : -1, u, out + 2 * k, frames - k, held);
        heldLeft = held[0];
        heldRight = held[1];
        if (k == frames) break;
      }
      if (t.stopNow != 0) {
        t.stopNow = 0;
        render_.lastDesiredSpeed = v = 0.0;
        fade = 0;
        u = 0.0f;
      }
      if (t.speedRamp != 0) {
        v = std::clamp(v, -4.0, 4.0);
        fade = gainLevel(s, v);
        u = float(fade) / float(kFadeFrames);
      }
      bool const braked = t.braking != 0;
      if (braked) {
        t.speedRamp = 0;
        t.desiredSpeed = 0.0;
      }
      double const wanted = t.desiredSpeed;
      bool const ramping = t.speedRamp != 0;
      if (wanted != render_.lastDesiredSpeed || ramping) {
        render_.lastDesiredSpeed = wanted;
        bool const inside = at > 0 && at < len - 1;
        double divisor = 1.0;  // outside the track the speed jumps
        if (braked) {
          divisor = 62500.0;
        } else if (ramping && inside) {
          divisor = 75000.0;
        } else if (v != wanted && inside) {
          divisor = std::clamp(10.0 * std::fabs(wanted), 2.0, 8.0) * 250.0;
        }
        render_.speedStep = (wanted - v) / divisor;
      }
      if (v != wanted) {
        double const step = render_.speedStep;
        v += step;
        if ((step < 0 && v < wanted) || (step > 0 && v > wanted)) {
          v = wanted;
        } else if (ramping && std::fabs(v - wanted) < 0.01) {
          v = wanted;
          t.speedRamp = 0;
        }
        fade = gainLevel(s, v);
        u = float(fade) / float(kFadeFrames);
      }

      bool const granular = (keyLocked || shifted) && t.scratching == 0 && t.braking == 0;
      double const readRate = (keyLocked ? 1.0 : std::fabs(v)) * shiftScale;
      ReadMode const mode = !granular ? ReadMode::Varispeed : (shifted ? ReadMode::GranularShifted : ReadMode::Granular);
      // How far the read moves this frame, the grain's jump aside: the old read of a jump
      // crossover moves the same way.
      double const step = granular ? (v > 0 ? readRate : (v < 0 ? -readRate : 0.0)) : v;
      if (granular) {
        advanceGrain(at, v, readRate);
      } else {
        at += v;
      }
      double const unwrapped = at;
      bool const inLoop = runLoopAtFrame(s, at);
      if (at != unwrapped) startJumpFade(unwrapped - step);
      if (!inLoop && (at > len - 1 || at < 0)) {
        // The track end: the held frame fades out in the tail, the deck stays "playing".
        at = at < 0 ? 0.0 : double(len - 1);
        out[2 * k] = heldLeft * u;
        out[2 * k + 1] = heldRight * u;
        heldLeft = out[2 * k];
        heldRight = out[2 * k + 1];
        ++k;
        atTrackEnd = true;
        break;
      }

      float left = 0.0f;
      float right = 0.0f;
      if (granular) {
        keyLockFrame(at, len, v, mode, left, right);
      } else {
        readAt(at, len, mode, left, right);
      }
      crossJumpFade(mode, len, step, left, right);
      left *= u;
      right *= u;
      riseFromPause(left, right);
      out[2 * k] = heldLeft = left;
      out[2 * k + 1] = heldRight = right;
    }
    rolling = k == frames && !atTrackEnd && t.playing != 0;
  }

  // The tail: the held frame, fading by one step a frame from the second frame on.
  float u = float(fade) / float(kFadeFrames);
  for (int i = 0; k < frames; ++k, ++i) {
    out[2 * k] = heldLeft * u;
    out[2 * k + 1] = heldRight * u;
    if (i >= 1 && fade > 0) {
      --fade;
      u = float(fade) / float(kFadeFrames);
    }
    if (fade <= 0) heldLeft = heldRight = 0.0f;
  }

  t.position = at;
  endRenderFades(at, rolling);
  t.speed = v;
  t.fadeLevel = fade;
  t.lastLeft = heldLeft;
  t.lastRight = heldRight;
}

void CSoundSource::GetSamplesShort(short* samples, int frames) {
  if (samples != nullptr && frames > 0) std::fill_n(samples, 2 * size_t(frames), short(0));
}

int CSoundSource::GetCurrentPos() { return int(std::lrint(head_.read().position - 0.5)); }

int CSoundSource::GetLength() { return visibleLength_.load(std::memory_order_acquire); }

int CSoundSource::GetCurrentPosSmoothed() {
  TDeckHead const head = head_.read();
  return smoothedPosition(head.position, head.playing, head.speed, head.audioClockNs);
}

int CSoundSource::smoothedPosition(double position, int playing, double speed, int64_t audioClockNs) const {
  double elapsedMs = 0.0;
  if (audioClockNs != 0) {
    auto const now = std::chrono::steady_clock::now().time_since_epoch();
    elapsedMs = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - audioClockNs) / 1.0e6;
  }
  double p = position;
  if (playing != 0) p += elapsedMs * 44.1 * speed;
  float const clamped = std::clamp(float(p), 0.0f, float(streaming_.length.load(std::memory_order_relaxed)));
  return int(std::lrintf(clamped));
}

void CSoundSource::GetAudioData(float* out, int startFrame, int frames) {
  if (out == nullptr || frames < 1) return;
  // Eviction takes the same lock: no block is freed under the copy.
  std::lock_guard<std::mutex> guard(cacheLock_);
  int const len = streaming_.length.load(std::memory_order_relaxed);
  for (int i = 0; i < frames; ++i) {
    if (len < 1) {
      out[2 * i] = out[2 * i + 1] = 0.0f;
      continue;
    }
    readFrame(wrapFrame(int((int64_t(startFrame) + i) % len), len), out[2 * i], out[2 * i + 1]);
  }
}

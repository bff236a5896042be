// The audio-thread side of the deck: the renderer behind GetSamples.
//
// Contract: called by the mixer on the audio I/O thread with at most 4410 frames (a larger
// call is answered with silence; the device layer splits its blocks). It reads block
// pointers (acquire) and atomics only; it never allocates, frees, locks, waits or logs. A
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

int CSoundSource::wrapFrame(int frame) const {
  int const len = length.load(std::memory_order_relaxed);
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

void CSoundSource::splineFrame(double at, float& left, float& right) const {
  int const whole = int(std::floor(at));
  float const t = float(at - whole);
  float a[2], b[2], c[2], d[2];
  int const len = length.load(std::memory_order_relaxed);
  bool const nearEdge = whole < 1 || whole + 2 >= len;
  readFrame(nearEdge ? wrapFrame(whole - 1) : whole - 1, a[0], a[1]);
  readFrame(nearEdge ? wrapFrame(whole) : whole, b[0], b[1]);
  readFrame(nearEdge ? wrapFrame(whole + 1) : whole + 1, c[0], c[1]);
  readFrame(nearEdge ? wrapFrame(whole + 2) : whole + 2, d[0], d[1]);
  float const t2 = t * t;
  float const t3 = t2 * t;
  float const h00 = 2 * t3 - 3 * t2 + 1;
  float const h10 = t3 - 2 * t2 + t;
  float const h01 = -2 * t3 + 3 * t2;
  float const h11 = t3 - t2;
  left = b[0] * h00 + (c[0] - a[0]) / 2 * h10 + c[0] * h01 + (d[0] - b[0]) / 2 * h11;
  right = b[1] * h00 + (c[1] - a[1]) / 2 * h10 + c[1] * h01 + (d[1] - b[1]) / 2 * h11;
}

void CSoundSource::readAt(double at, ReadMode mode, float& left, float& right) const {
  switch (mode) {
    case ReadMode::Varispeed:
      splineFrame(at - 1.0, left, right);
      break;
    case ReadMode::Granular:
      readFrame(wrapFrame(int(std::floor(at))), left, right);
      break;
    case ReadMode::GranularShifted:
      splineFrame(at, left, right);
      break;
  }
}

void CSoundSource::GetSamples(float* samples, int frames) {
  if (samples == nullptr || frames <= 0) return;
  bool const stretched = highQualityKeyLock.load(std::memory_order_relaxed) &&
                         keyLock.load(std::memory_order_relaxed) != 0 && scratching.load(std::memory_order_relaxed) == 0 &&
                         stopNow.load(std::memory_order_relaxed) == 0 && speedRamp.load(std::memory_order_relaxed) == 0 &&
                         returnToCue.load(std::memory_order_relaxed) == 0 && braking.load(std::memory_order_relaxed) == 0 &&
                         externalSpeed.load(std::memory_order_relaxed) == 0 && speed.load(std::memory_order_relaxed) > 0;
  if (int(stretched) == lastPathStretched || frames > kMaxFramesPerCall) {
    renderPath(stretched, samples, frames);
  } else {
    // Both paths render the same stretch of the track and the first frames cross over.
    double const from = position.load(std::memory_order_relaxed);
    renderPath(!stretched, pathSwitchBuffer, frames);
    position.store(from, std::memory_order_relaxed);
    renderPath(stretched, samples, frames);
    int const n = std::min(frames, kPathCrossfadeFrames);
    for (int k = 0; k < n; ++k) {
      float const w = float(k) / float(n);
      samples[2 * k] = pathSwitchBuffer[2 * k] * (1.0f - w) + samples[2 * k] * w;
      samples[2 * k + 1] = pathSwitchBuffer[2 * k + 1] * (1.0f - w) + samples[2 * k + 1] * w;
    }
    lastPathStretched = stretched ? 1 : 0;
  }
  auto const now = std::chrono::steady_clock::now().time_since_epoch();
  audioClockNs.store(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                     std::memory_order_release);
}

void CSoundSource::renderPath(bool stretched, float* out, int frames) {
  if (stretched) {
    GetSamplesNew(out, frames);
  } else {
    GetSamplesOld(out, frames);
  }
}

int CSoundSource::gainLevel(double currentSpeed, bool testExternal) const {
  double const magnitude = std::fabs(currentSpeed);
  if (scratching.load(std::memory_order_relaxed) == 0 && braking.load(std::memory_order_relaxed) == 0 && magnitude > 0.6 &&
      !(testExternal && externalSpeed.load(std::memory_order_relaxed) != 0)) {
    return fadeLength;
  }
  return int(std::lrint(std::min(1.0, magnitude) * fadeLength));
}

bool CSoundSource::renderableFramesPresent(double at, double currentSpeed, int frames) {
  if (loadRequested.load(std::memory_order_acquire)) return false;
  int const len = length.load(std::memory_order_relaxed);
  int const count = blockCount.load(std::memory_order_relaxed);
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

void CSoundSource::returnToSelectedCue(double& at) {
  if (playing.load(std::memory_order_relaxed) != 0) {
    PlayStatusChanged(0);
    playing.store(0, std::memory_order_relaxed);
  }
  jogSearchSum.store(0, std::memory_order_relaxed);
  jogScratchMode.store(0, std::memory_order_relaxed);
  exitLoopAtOnce();
  int const len = length.load(std::memory_order_relaxed);
  int const slot = selectedCue.load(std::memory_order_relaxed);
  int const cue = len < 1 || slot < 0 || slot >= kCueSlots ? 0 : cues[slot].load(std::memory_order_relaxed);
  if (cue < len) {
    announceSeek(cue);
    at = cue;
    position.store(at, std::memory_order_relaxed);
  }
  ready.store(1, std::memory_order_relaxed);
}

double CSoundSource::takePositionRequest(double pos) {
  double const asked = pendingPosition.exchange(-1.0, std::memory_order_acq_rel);
  double const analysisCue = pendingAnalysisCue.exchange(-1.0, std::memory_order_acq_rel);
  if (analysisCue < 0) return asked;
  // The open's own move to its cue is nobody's move: the analysis's better cue replaces it.
  double const after = asked >= 0 ? asked : pos;
  bool const untouched = after == positionAtOpen.load(std::memory_order_relaxed) &&
                         playing.load(std::memory_order_relaxed) == 0 && scratching.load(std::memory_order_relaxed) == 0;
  return untouched ? analysisCue : asked;
}

void CSoundSource::GetSamplesOld(float* out, int frames) {
  if (frames > kMaxFramesPerCall || opened.load(std::memory_order_acquire) == 0 || closing.load(std::memory_order_relaxed) != 0) {
    std::fill_n(out, 2 * size_t(frames), 0.0f);
    fades.rolling = false;
    return;
  }
  double at = position.load(std::memory_order_relaxed);
  double v = speed.load(std::memory_order_relaxed);
  if (at <= 0 && v < 0 && direction.load(std::memory_order_relaxed) > 0) v = lastDesiredSpeed;

  if (returnToCue.exchange(0, std::memory_order_acq_rel) != 0) returnToSelectedCue(at);
  if (scratching.load(std::memory_order_relaxed) != 0 && wasPlaying.load(std::memory_order_relaxed) == 0) {
    followCueWhileScratching(at);
  }
  applyLoopAndJumpRequests(at);
  double const pending = takePositionRequest(at);
  if (pending >= 0) {
    announceSeek(pending);
    at = pending;
  }

  if (!renderableFramesPresent(at, v, frames)) {
    std::fill_n(out, 2 * size_t(frames), 0.0f);
    lastLeft.store(0.0f, std::memory_order_relaxed);
    lastRight.store(0.0f, std::memory_order_relaxed);
    // The play head keeps time through the gap, so the music resumes where it would be.
    if (playing.load(std::memory_order_relaxed) != 0 && !loadRequested.load(std::memory_order_acquire) &&
        ready.load(std::memory_order_relaxed) != 0 && stopNow.load(std::memory_order_relaxed) == 0) {
      at += frames * v;
    }
    position.store(at, std::memory_order_relaxed);
    speed.store(v, std::memory_order_relaxed);
    endRenderFades(at, false);
    streamingThread->tryWakeUpNow();
    return;
  }

  int const len = length.load(std::memory_order_relaxed);
  int fade = fadeLevel.load(std::memory_order_relaxed);
  float heldLeft = lastLeft.load(std::memory_order_relaxed);
  float heldRight = lastRight.load(std::memory_order_relaxed);
  int k = 0;
  bool rolling = false;
  bool atTrackEnd = false;
  if (playing.load(std::memory_order_relaxed) != 0) {
    fade = gainLevel(v, true);
    float u = float(fade) / float(fadeLength);
    beginRenderFades(at);
    // A key shift reads the track faster or slower than it advances, through the grains.
    double const shiftScale = pitchKeyScale.load(std::memory_order_relaxed);
    bool const shifted = shiftScale != 1.0;
    bool const keyLocked = keyLock.load(std::memory_order_relaxed) != 0;
    for (; k < frames && playing.load(std::memory_order_relaxed) != 0; ++k) {
      if (stopNow.exchange(0, std::memory_order_relaxed) != 0) {
        lastDesiredSpeed = v = 0.0;
        fade = 0;
        u = 0.0f;
      }
      bool const runOn = speedRamp.load(std::memory_order_relaxed) != 0;
      if (runOn) {
        v = std::clamp(v, -4.0, 4.0);
        fade = gainLevel(v, false);
        u = float(fade) / float(fadeLength);
      }
      bool const braked = braking.load(std::memory_order_relaxed) != 0;
      bool const external = externalSpeed.load(std::memory_order_relaxed) != 0;
      if (braked && !external) {
        speedRamp.store(0, std::memory_order_relaxed);
        desiredSpeed.store(0.0, std::memory_order_relaxed);
      }
      double const wanted = desiredSpeed.load(std::memory_order_relaxed);
      bool const ramping = speedRamp.load(std::memory_order_relaxed) != 0;
      if (wanted != lastDesiredSpeed || ramping) {
        lastDesiredSpeed = wanted;
        bool const inside = at > 0 && at < len - 1;
        double divisor = 1.0;  // outside the track the speed jumps
        if (braked) {
          divisor = external ? 1000.0 : 62500.0;
        } else if (external) {
          divisor = 1000.0;
        } else if (ramping && inside) {
          divisor = 75000.0;
        } else if (v != wanted && inside) {
          divisor = std::clamp(10.0 * std::fabs(wanted), 2.0, 8.0) * 250.0;
        }
        speedStep = (wanted - v) / divisor;
      }
      if (v != wanted) {
        v += speedStep;
        if ((speedStep < 0 && v < wanted) || (speedStep > 0 && v > wanted)) {
          v = wanted;
        } else if (ramping && std::fabs(v - wanted) < 0.01) {
          v = wanted;
          speedRamp.store(0, std::memory_order_relaxed);
        }
        fade = gainLevel(v, true);
        u = float(fade) / float(fadeLength);
      }

      bool const granular = (keyLocked || shifted) && scratching.load(std::memory_order_relaxed) == 0 &&
                            braking.load(std::memory_order_relaxed) == 0;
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
      bool const inLoop = renderLoopFrame(at);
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
        keyLockFrame(at, v, mode, left, right);
      } else {
        readAt(at, mode, left, right);
      }
      crossJumpFade(mode, step, left, right);
      left *= u;
      right *= u;
      riseFromPause(left, right);
      out[2 * k] = heldLeft = left;
      out[2 * k + 1] = heldRight = right;
    }
    rolling = k == frames && !atTrackEnd && playing.load(std::memory_order_relaxed) != 0;
  }

  // The tail: the held frame, fading by one step a frame from the second frame on.
  float u = float(fade) / float(fadeLength);
  for (int i = 0; k < frames; ++k, ++i) {
    out[2 * k] = heldLeft * u;
    out[2 * k + 1] = heldRight * u;
    if (i >= 1 && fade > 0) {
      --fade;
      u = float(fade) / float(fadeLength);
    }
    if (fade <= 0) heldLeft = heldRight = 0.0f;
  }

  position.store(at, std::memory_order_relaxed);
  endRenderFades(at, rolling);
  speed.store(v, std::memory_order_relaxed);
  fadeLevel.store(fade, std::memory_order_relaxed);
  lastLeft.store(heldLeft, std::memory_order_relaxed);
  lastRight.store(heldRight, std::memory_order_relaxed);
}

void CSoundSource::GetSamplesShort(short* samples, int frames) {
  if (samples != nullptr && frames > 0) std::fill_n(samples, 2 * size_t(frames), short(0));
}

int CSoundSource::GetCurrentPos() { return int(std::lrint(position.load(std::memory_order_relaxed) - 0.5)); }

int CSoundSource::GetLength() {
  return opened.load(std::memory_order_acquire) != 0 ? length.load(std::memory_order_relaxed) : 0;
}

int CSoundSource::GetCurrentPosSmoothed() {
  int64_t const last = audioClockNs.load(std::memory_order_acquire);
  double elapsedMs = 0.0;
  if (last != 0) {
    auto const now = std::chrono::steady_clock::now().time_since_epoch();
    elapsedMs = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - last) / 1.0e6;
  }
  double p = position.load(std::memory_order_relaxed);
  if (playing.load(std::memory_order_relaxed) != 0) p += elapsedMs * 44.1 * speed.load(std::memory_order_relaxed);
  float const clamped = std::clamp(float(p), 0.0f, float(length.load(std::memory_order_relaxed)));
  return int(std::lrintf(clamped));
}

void CSoundSource::GetAudioData(float* out, int startFrame, int frames) {
  if (out == nullptr || frames < 1) return;
  // Eviction takes the same lock: no block is freed under the copy.
  std::lock_guard<std::mutex> guard(cacheLock);
  int const len = length.load(std::memory_order_relaxed);
  for (int i = 0; i < frames; ++i) {
    if (len < 1) {
      out[2 * i] = out[2 * i + 1] = 0.0f;
      continue;
    }
    readFrame(wrapFrame(int((int64_t(startFrame) + i) % len)), out[2 * i], out[2 * i + 1]);
  }
}

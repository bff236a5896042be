// Scratching with the mouse and the jog wheel, the jog wheel's pitch bend on a playing deck,
// and the jog wheel's search mode.
//
// A scratch drives the speed, not the position: the pointer or the wheel moves a target
// frame, and `desiredSpeed` is set so that the renderer's ramp heads for it. The target moves
// 31 frames per pixel of the mouse and 41 frames per jog unit. The GUI threads and the
// application's "scratch" timer thread (ScratchTimerUpdate, every 25 ms) share every field
// here, so all of them are atomics; a timer tick that crosses a move only uses the older
// target for one tick.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/deck/CSoundSource.h"

namespace {

constexpr int kMouseFramesPerPixel = 31;
constexpr double kMouseSpeedFrames = 2250.0;
constexpr float kJogFramesPerUnit = 41.0f;
constexpr double kJogSpeedFrames = 1890.0;
constexpr float kDefaultJogStep = 10.0f;
constexpr int kJogIdleTicks = 3;
constexpr int kHidJogIdleTicks = 5;
constexpr int kHidDelta = -100;  // `previous` of a HID wheel, whose value is a signed delta
constexpr int kJogBendPulses = 4;
constexpr double kSearchJogThreshold = 0.04;

// One jog movement: its direction, and its size in jog units (0: the default step).
struct JogMove {
  bool backward;
  int units;
};

// `lastBackward` decides where the value says nothing about the direction.
JogMove decodeJog(int value, int previous, int encoding, int hidSpeed, bool lastBackward) {
  if (previous == kHidDelta) {
    return {value < 0, std::max(1, std::abs(value) * 22 * 88 / std::max(hidSpeed, 4))};
  }
  // Relative around 64: 64 is no movement.
  auto relative = [&](int unitsPerStep) -> JogMove {
    if (value >= 65) return {false, unitsPerStep * (value - 64)};
    if (value < 64) return {true, unitsPerStep * (64 - value)};
    return {lastBackward, 0};
  };
  switch (encoding) {
    case 2:
      return relative(10);
    case 32768:  // sign bit
      return value < 64 ? JogMove{true, (64 - value) * 3} : JogMove{false, (value - 64) * 3};
    case 65536:
    case 1048576:
      return relative(6);
    default:
      break;
  }
  // An absolute 7-bit position: a jump of more than 96 is the value wrapping round.
  if (value == previous) {
    if (value == 64) return {true, 10};
    if (value == 65) return {false, 10};
    return {lastBackward, 0};
  }
  int const moved = std::abs(value - previous);
  bool const backward = (value < previous && moved < 97) || (value > previous && moved > 96);
  return {backward, moved <= 69 ? 6 * moved : 0};
}

int signClass(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CSoundSource::scratchTarget(int64_t frame) const {
  int const trackFrames = length.load(std::memory_order_relaxed);
  if (trackFrames < 1) return 0;
  return int(std::clamp<int64_t>(frame, 0, trackFrames - 1));
}

void CSoundSource::ScratchMouseBegin(int x, int relative) {
  if (jogScratching.load(std::memory_order_relaxed) != 0 || loadOrSeekPending()) return;
  scratchRelative.store(relative, std::memory_order_relaxed);
  scratchRelativeSum.store(0, std::memory_order_relaxed);
  scratchLastX.store(x, std::memory_order_relaxed);
  scratchPressX.store(x, std::memory_order_relaxed);
  scratchStart.store(int(lrintf(float(position.load(std::memory_order_relaxed)) - 0.5f)), std::memory_order_relaxed);
  speedRamp.store(0, std::memory_order_relaxed);
  scratchMove.store(0, std::memory_order_relaxed);
  int const was = length.load(std::memory_order_relaxed) > 0 ? playing.load(std::memory_order_relaxed) : 0;
  wasPlaying.store(was, std::memory_order_relaxed);
  // From standstill the renderer starts at zero speed and zero level.
  if (was == 0) stopNow.store(1, std::memory_order_relaxed);
  desiredSpeed.store(0.0, std::memory_order_relaxed);
  playing.store(1, std::memory_order_relaxed);
  scratching.store(1, std::memory_order_relaxed);
}

void CSoundSource::ScratchMouseMove(int x) {
  if (scratching.load(std::memory_order_relaxed) == 0 || jogScratching.load(std::memory_order_relaxed) != 0) return;
  int64_t target;
  if (scratchRelative.load(std::memory_order_relaxed) != 0) {
    int const sum = scratchRelativeSum.fetch_add(x, std::memory_order_relaxed) + x;
    target = int64_t(scratchStart.load(std::memory_order_relaxed)) + sum;
    scratchMove.store(0, std::memory_order_relaxed);
  } else {
    scratchMove.store(scratchLastX.exchange(x, std::memory_order_relaxed) - x, std::memory_order_relaxed);
    // Moving the pointer left plays forward.
    target = scratchStart.load(std::memory_order_relaxed) +
             int64_t(scratchPressX.load(std::memory_order_relaxed) - x) * kMouseFramesPerPixel;
  }
  desiredSpeed.store((scratchTarget(target) - position.load(std::memory_order_relaxed)) / kMouseSpeedFrames,
                     std::memory_order_relaxed);
}

void CSoundSource::ScratchMouseEnd() {
  if (scratching.load(std::memory_order_relaxed) == 0 || jogScratching.load(std::memory_order_relaxed) != 0) return;
  double const v = std::fabs(desiredSpeed.load(std::memory_order_relaxed));
  int const move = std::abs(scratchMove.load(std::memory_order_relaxed));
  bool const locked = keyLock.load(std::memory_order_relaxed) != 0;
  bool const was = wasPlaying.load(std::memory_order_relaxed) != 0;
  if (v > 1.5 && was && move > 14 && !locked) {
    speedRamp.store(1, std::memory_order_relaxed);  // a fling: the deck runs on and slows down slowly
  } else if (v > 0.25 && !was && move >= 21) {
    wasPlaying.store(1, std::memory_order_relaxed);  // a flick starts a paused deck
    if (!locked) speedRamp.store(1, std::memory_order_relaxed);
  }
  scratching.store(0, std::memory_order_relaxed);
  desiredSpeed.store(targetSpeed.load(std::memory_order_relaxed), std::memory_order_relaxed);
  playing.store(wasPlaying.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void CSoundSource::ScratchJogWheelHold(int touched) {
  jogTouched.store(touched, std::memory_order_relaxed);
  if (touched != 0) {
    ScratchJogWheelBegin();
  } else if (jogScratching.load(std::memory_order_relaxed) != 0) {
    endJogScratch();
  }
}

void CSoundSource::ScratchJogWheelBegin() {
  if (scratching.load(std::memory_order_relaxed) != 0) return;
  jogScratching.store(1, std::memory_order_relaxed);
  jogSearchSum.store(0, std::memory_order_relaxed);
  jogIdleTicks.store(0, std::memory_order_relaxed);
  scratchPressX.store(0, std::memory_order_relaxed);
  scratchStart.store(int(std::lrint(std::floor(position.load(std::memory_order_relaxed)))), std::memory_order_relaxed);
  speedRamp.store(0, std::memory_order_relaxed);
  int const was = playing.load(std::memory_order_relaxed);
  wasPlaying.store(was, std::memory_order_relaxed);
  if (was == 0) stopNow.store(1, std::memory_order_relaxed);
  jogBackward.store(-1, std::memory_order_relaxed);
  desiredSpeed.store(0.0, std::memory_order_relaxed);
  playing.store(1, std::memory_order_relaxed);
  scratching.store(1, std::memory_order_relaxed);
}

void CSoundSource::endJogScratch() {
  playing.store(wasPlaying.load(std::memory_order_relaxed), std::memory_order_relaxed);
  desiredSpeed.store(targetSpeed.load(std::memory_order_relaxed), std::memory_order_relaxed);
  scratching.store(0, std::memory_order_relaxed);
  jogScratching.store(0, std::memory_order_relaxed);
  jogSum.store(0.0f, std::memory_order_relaxed);
  jogSearchSum.store(0, std::memory_order_relaxed);
}

void CSoundSource::ScratchJogWheelMove(int value, int previous, int encoding, int touched, int hidSpeed) {
  if (loadOrSeekPending()) return;
  jogSearchSum.store(0, std::memory_order_relaxed);
  JogMove const move = decodeJog(value, previous, encoding, hidSpeed, jogBackward.load(std::memory_order_relaxed) > 0);
  jogBackward.store(move.backward ? 1 : 0, std::memory_order_relaxed);

  if (jogScratching.load(std::memory_order_relaxed) != 0) {
    float const step = move.units > 0 ? float(move.units) : kDefaultJogStep;
    jogStepSize.store(step, std::memory_order_relaxed);
    float const sum = jogSum.fetch_add(move.backward ? -step : step, std::memory_order_relaxed) + (move.backward ? -step : step);
    int const target = scratchTarget(lrintf(sum * kJogFramesPerUnit + float(scratchStart.load(std::memory_order_relaxed))));
    desiredSpeed.store((target - position.load(std::memory_order_relaxed)) / kJogSpeedFrames, std::memory_order_relaxed);
    jogIdleTicks.store(previous == kHidDelta ? kHidJogIdleTicks : kJogIdleTicks, std::memory_order_relaxed);
    return;
  }
  if (touched != 0 || jogScratchMode.load(std::memory_order_relaxed) != 0 || playing.load(std::memory_order_relaxed) == 0) {
    ScratchJogWheelBegin();
    jogIdleTicks.store(kJogIdleTicks, std::memory_order_relaxed);
    return;
  }
  // An untouched wheel on a playing deck nudges the pitch; the bend timer counts the pulses.
  std::atomic<int>& same = move.backward ? bendDownPulses : bendUpPulses;
  std::atomic<int>& other = move.backward ? bendUpPulses : bendDownPulses;
  same.store(kJogBendPulses, std::memory_order_relaxed);
  if (other.load(std::memory_order_relaxed) > 0) other.store(1, std::memory_order_relaxed);
  jogBend.store(1, std::memory_order_relaxed);
}

void CSoundSource::SearchJogWheelMove(int value, int range) {
  // A turn the other way starts the count again.
  if (signClass(jogSearchSum.load(std::memory_order_relaxed)) != signClass(value)) jogSearchSum.store(0, std::memory_order_relaxed);
  int const sum = jogSearchSum.fetch_add(value, std::memory_order_relaxed) + value;
  if (range == 0 || std::fabs(double(sum) / range) <= kSearchJogThreshold) return;
  if (sum < 0) {
    SkipBarPrev();
  } else {
    SkipBarNext();
  }
  jogSearchSum.store(0, std::memory_order_relaxed);
}

void CSoundSource::ScratchTimerUpdate(int limit) {
  if (jogScratching.load(std::memory_order_relaxed) != 0) {
    float const sum = jogSum.load(std::memory_order_relaxed);
    int const target = scratchTarget(lrintf(sum * kJogFramesPerUnit + float(scratchStart.load(std::memory_order_relaxed))));
    desiredSpeed.store((target - position.load(std::memory_order_relaxed)) / kJogSpeedFrames, std::memory_order_relaxed);
    int const idle = jogIdleTicks.fetch_add(1, std::memory_order_relaxed);
    if (idle >= limit && jogTouched.load(std::memory_order_relaxed) == 0) {
      endJogScratch();
      jogIdleTicks.store(0, std::memory_order_relaxed);
    }
    return;
  }
  if (scratching.load(std::memory_order_relaxed) == 0) return;
  // A mouse scratch: the deck settles on the target while the pointer rests.
  int64_t target = scratchStart.load(std::memory_order_relaxed);
  if (scratchRelative.load(std::memory_order_relaxed) != 0) {
    target += scratchRelativeSum.load(std::memory_order_relaxed);
  } else {
    target += int64_t(scratchPressX.load(std::memory_order_relaxed) - scratchLastX.load(std::memory_order_relaxed)) *
              kMouseFramesPerPixel;
  }
  desiredSpeed.store((scratchTarget(target) - position.load(std::memory_order_relaxed)) / kMouseSpeedFrames,
                     std::memory_order_relaxed);
}

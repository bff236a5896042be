// Scratching with the mouse and the jog wheel, the jog wheel's pitch bend on a playing deck,
// and the jog wheel's search mode.
//
// A scratch drives the speed, not the position: the pointer or the wheel moves a target
// frame, and `desiredSpeed` is set so that the renderer's ramp heads for it. The target moves
// 31 frames per pixel of the mouse and 41 frames per jog unit. The GUI threads and the
// application's "scratch" timer thread (ScratchTimerUpdate, every 25 ms) post requests; the
// audio thread takes them in order, so a tick never works on a half-made move.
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

// ---- requests (control threads; the timer on the "scratch" thread)

void CSoundSource::ScratchMouseBegin(int x, int relative) {
  request(TDeckRequest::of(TDeckRequest::kScratchMouseBegin, x, relative));
}

void CSoundSource::ScratchMouseMove(int x) { request(TDeckRequest::of(TDeckRequest::kScratchMouseMove, x)); }

void CSoundSource::ScratchMouseEnd() { request(TDeckRequest::of(TDeckRequest::kScratchMouseEnd)); }

void CSoundSource::ScratchJogWheelHold(int touched) { request(TDeckRequest::of(TDeckRequest::kJogHold, touched)); }

void CSoundSource::ScratchJogWheelBegin() { request(TDeckRequest::of(TDeckRequest::kJogBegin)); }

void CSoundSource::ScratchJogWheelMove(int value, int previous, int encoding, int touched, int hidSpeed) {
  request(TDeckRequest::of(TDeckRequest::kJogMove, value, previous, encoding, touched, hidSpeed));
}

void CSoundSource::SearchJogWheelMove(int value, int range) {
  request(TDeckRequest::of(TDeckRequest::kJogSearchMove, value, range));
}

// Every 25 ms: a request only while a scratch runs.
void CSoundSource::ScratchTimerUpdate(int limit) {
  if (state().transport.scratching == 0) return;
  request(TDeckRequest::of(TDeckRequest::kScratchTick, limit));
}

void CSoundSource::ToggleJogScratchMode() { request(TDeckRequest::of(TDeckRequest::kToggleJogScratchMode)); }

// ---- on a state (the audio thread, or a view)

int CSoundSource::scratchTarget(TDeckState const& s, int64_t frame) const {
  int const trackFrames = s.track.frames;
  if (trackFrames < 1) return 0;
  return int(std::clamp<int64_t>(frame, 0, trackFrames - 1));
}

void CSoundSource::scratchMouseBegin(TDeckState& s, int x, int relative) {
  TDeckScratch& sc = s.scratch;
  TDeckTransport& t = s.transport;
  if (sc.jogScratching != 0 || s.track.loadPending) return;
  sc.relative = relative;
  sc.relativeSum = 0;
  sc.lastX = x;
  sc.pressX = x;
  sc.start = int(lrintf(float(t.position) - 0.5f));
  t.speedRamp = 0;
  sc.move = 0;
  int const was = s.track.frames > 0 ? t.playing : 0;
  t.wasPlaying = was;
  // From standstill the renderer starts at zero speed and zero level.
  if (was == 0) t.stopNow = 1;
  t.desiredSpeed = 0.0;
  t.playing = 1;
  t.scratching = 1;
}

void CSoundSource::scratchMouseMove(TDeckState& s, int x) {
  TDeckScratch& sc = s.scratch;
  if (s.transport.scratching == 0 || sc.jogScratching != 0) return;
  int64_t target;
  if (sc.relative != 0) {
    sc.relativeSum += x;
    target = int64_t(sc.start) + sc.relativeSum;
    sc.move = 0;
  } else {
    sc.move = sc.lastX - x;
    sc.lastX = x;
    // Moving the pointer left plays forward.
    target = sc.start + int64_t(sc.pressX - x) * kMouseFramesPerPixel;
  }
  s.transport.desiredSpeed = (scratchTarget(s, target) - s.transport.position) / kMouseSpeedFrames;
}

void CSoundSource::scratchMouseEnd(TDeckState& s) {
  TDeckTransport& t = s.transport;
  if (t.scratching == 0 || s.scratch.jogScratching != 0) return;
  double const v = std::fabs(t.desiredSpeed);
  int const move = std::abs(s.scratch.move);
  bool const locked = t.keyLock != 0;
  bool const was = t.wasPlaying != 0;
  if (v > 1.5 && was && move > 14 && !locked) {
    t.speedRamp = 1;  // a fling: the deck runs on and slows down slowly
  } else if (v > 0.25 && !was && move >= 21) {
    t.wasPlaying = 1;  // a flick starts a paused deck
    if (!locked) t.speedRamp = 1;
  }
  t.scratching = 0;
  t.desiredSpeed = t.targetSpeed;
  t.playing = t.wasPlaying;
}

void CSoundSource::jogHold(TDeckState& s, int touched) {
  s.scratch.jogTouched = touched;
  if (touched != 0) {
    jogBegin(s);
  } else if (s.scratch.jogScratching != 0) {
    endJogScratch(s);
  }
}

void CSoundSource::jogBegin(TDeckState& s) {
  TDeckScratch& sc = s.scratch;
  TDeckTransport& t = s.transport;
  if (t.scratching != 0) return;
  sc.jogScratching = 1;
  sc.jogSearchSum = 0;
  sc.jogIdleTicks = 0;
  sc.pressX = 0;
  sc.start = int(std::lrint(std::floor(t.position)));
  t.speedRamp = 0;
  int const was = t.playing;
  t.wasPlaying = was;
  if (was == 0) t.stopNow = 1;
  sc.jogBackward = -1;
  t.desiredSpeed = 0.0;
  t.playing = 1;
  t.scratching = 1;
}

void CSoundSource::endJogScratch(TDeckState& s) {
  TDeckTransport& t = s.transport;
  t.playing = t.wasPlaying;
  t.desiredSpeed = t.targetSpeed;
  t.scratching = 0;
  s.scratch.jogScratching = 0;
  s.scratch.jogSum = 0.0f;
  s.scratch.jogSearchSum = 0;
}

void CSoundSource::jogMove(TDeckState& s, int value, int previous, int encoding, int touched, int hidSpeed) {
  TDeckScratch& sc = s.scratch;
  if (s.track.loadPending) return;
  sc.jogSearchSum = 0;
  JogMove const move = decodeJog(value, previous, encoding, hidSpeed, sc.jogBackward > 0);
  sc.jogBackward = move.backward ? 1 : 0;

  if (sc.jogScratching != 0) {
    float const step = move.units > 0 ? float(move.units) : kDefaultJogStep;
    sc.jogSum += move.backward ? -step : step;
    int const target = scratchTarget(s, lrintf(sc.jogSum * kJogFramesPerUnit + float(sc.start)));
    s.transport.desiredSpeed = (target - s.transport.position) / kJogSpeedFrames;
    sc.jogIdleTicks = previous == kHidDelta ? kHidJogIdleTicks : kJogIdleTicks;
    return;
  }
  if (touched != 0 || sc.jogScratchMode != 0 || s.transport.playing == 0) {
    jogBegin(s);
    sc.jogIdleTicks = kJogIdleTicks;
    return;
  }
  // An untouched wheel on a playing deck nudges the pitch; the bend timer counts the pulses.
  int& same = move.backward ? s.bend.downPulses : s.bend.upPulses;
  int& other = move.backward ? s.bend.upPulses : s.bend.downPulses;
  same = kJogBendPulses;
  if (other > 0) other = 1;
  s.bend.jogBend = 1;
}

void CSoundSource::jogSearchMove(TDeckState& s, bool live, int value, int range) {
  int& sum = s.scratch.jogSearchSum;
  // A turn the other way starts the count again.
  if (signClass(sum) != signClass(value)) sum = 0;
  sum += value;
  if (range == 0 || std::fabs(double(sum) / range) <= kSearchJogThreshold) return;
  bool const back = sum < 0;
  for (int i = 0; i < 4; ++i) jumpOneBeat(s, live, !back);
  sum = 0;
}

void CSoundSource::scratchTick(TDeckState& s, int limit) {
  TDeckScratch& sc = s.scratch;
  TDeckTransport& t = s.transport;
  if (sc.jogScratching != 0) {
    int const target = scratchTarget(s, lrintf(sc.jogSum * kJogFramesPerUnit + float(sc.start)));
    t.desiredSpeed = (target - t.position) / kJogSpeedFrames;
    int const idle = sc.jogIdleTicks++;
    if (idle >= limit && sc.jogTouched == 0) {
      endJogScratch(s);
      sc.jogIdleTicks = 0;
    }
    return;
  }
  if (t.scratching == 0) return;
  // A mouse scratch: the deck settles on the target while the pointer rests.
  int64_t target = sc.start;
  if (sc.relative != 0) {
    target += sc.relativeSum;
  } else {
    target += int64_t(sc.pressX - sc.lastX) * kMouseFramesPerPixel;
  }
  t.desiredSpeed = (scratchTarget(s, target) - t.position) / kMouseSpeedFrames;
}

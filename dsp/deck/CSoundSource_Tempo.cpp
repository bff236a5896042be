// Pitch, direction, brake and key shift, the beat length and its 64ths, and the pitch-bend
// and search buttons. GUI threads write plain atomics here; the renderer takes them up at its
// next callback and ramps the speed towards the new target.
#include <algorithm>
#include <cmath>

#include "dsp/FastLog.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/deck/SharedCells.h"

namespace {

constexpr float kFramesPerMinute = 2646000.0f;  // 44100 x 60
constexpr int kBendRange = 10000;               // a bend reaches standstill or double speed
constexpr float kBendFirstStep = 20.0f;
constexpr int kJogBend = 200;
constexpr int kLongestSearchSeconds = 300;

}  // namespace

void CSoundSource::writeTargetSpeed() {
  double const target = direction.load(std::memory_order_relaxed) * (1.0 + pitch.load(std::memory_order_relaxed) / 10000.0);
  targetSpeed.store(target, std::memory_order_relaxed);
  // While scratching the scratch owns the speed; its end restores the target.
  if (scratching.load(std::memory_order_relaxed) != 0) return;
  speedRamp.store(0, std::memory_order_relaxed);
  desiredSpeed.store(target, std::memory_order_relaxed);
}

void CSoundSource::SetPitch(int newPitch) {
  pitch.store(newPitch, std::memory_order_relaxed);
  writeTargetSpeed();
}

int CSoundSource::GetPitch() {
  if (externalSpeed.load(std::memory_order_relaxed) == 0) return pitch.load(std::memory_order_relaxed);
  double const d = desiredSpeed.load(std::memory_order_relaxed);
  if (d > 0) return int(std::lrint((d - 1.0) * 10000.0));
  if (d < 0) return int(std::lrint((d + 1.0) * -10000.0));
  return 0;
}

void CSoundSource::SetDirection(int newDirection) {
  int const wanted = newDirection < 0 ? -1 : 1;
  int const was = direction.exchange(wanted, std::memory_order_relaxed);
  writeTargetSpeed();
  if (was != wanted && isStreamTrack.load(std::memory_order_relaxed) && playing.load(std::memory_order_relaxed) != 0) {
    int const at = int(std::lrint(position.load(std::memory_order_relaxed)));
    playEvents.try_push({1, at, -1});
    playEvents.try_push({0, at, -1});
  }
}

void CSoundSource::SetSpeed(double wanted) { desiredSpeed.store(wanted, std::memory_order_relaxed); }

void CSoundSource::SetBrake(int on) {
  braking.store(on != 0 ? 1 : 0, std::memory_order_relaxed);
  if (on != 0) return;
  speedRamp.store(0, std::memory_order_relaxed);
  desiredSpeed.store(targetSpeed.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void CSoundSource::SetPitchKey(int cents) {
  pitchKeyCents.store(cents, std::memory_order_relaxed);
  pitchKeyScale.store(std::pow(2.0, cents / 1200.0), std::memory_order_relaxed);
}

int CSoundSource::GetOriginalKeyIndex() {
  std::lock_guard<std::mutex> guard(detailsLock);
  int const key = currentSong_Details.pitch_key;
  return key >= 0 && key <= 24 ? key : 0;
}

int CSoundSource::GetCurrentKeyIndex() {
  int const key = GetOriginalKeyIndex();
  if (key == 0) return 0;
  // The key moves by whole semitones within its group (1-12 major, 13-24 minor).
  int const group = 12 * ((key - 1) / 12);
  int shifted = key - 1 - group + int(std::lrintf(float(pitchKeyCents.load(std::memory_order_relaxed)) / 100.0f));
  if (shifted < 0) shifted += 12;
  if (shifted > 11) shifted -= 12;
  return group + shifted + 1;
}

float CSoundSource::GetCurrentBeatSize() {
  if (!isMovable()) return 0.0f;
  float const bpm = GetCurrentBPM();
  return bpm > 1.0f ? kFramesPerMinute / bpm : float(kDefaultBeatFrames);
}

int CSoundSource::ConvertSamplesTo64BeatDivisions(int frames, bool toPowerOfTwo) {
  int const beat = int(std::lrintf(GetCurrentBeatSize()));
  beatSizeCache.store(beat, std::memory_order_relaxed);
  if (frames < 1 || beat == 0) return 0;
  float const sixtyFourths = float(frames) / (float(beat) * 0.015625f);
  if (beat < frames && !toPowerOfTwo) return int(std::lrintf(sixtyFourths));
  unsigned const shift = unsigned(std::lrintf(log2a(sixtyFourths))) & 31u;
  return int(1u << shift);
}

int CSoundSource::getNearestBeatSample(int back, int forward) {
  int const len = length.load(std::memory_order_relaxed);
  if (!isMovable() || len < 1) return 0;
  double const at = position.load(std::memory_order_relaxed);
  int const p = int(std::lrint(at - 0.5));
  int const cells = len / 100;
  int const ahead = forward == -1 ? back : forward;
  int const from = std::clamp((p - back) / 100, 0, cells);
  int const to = std::clamp((p + ahead) / 100, 0, cells) - 1;
  {
    QVExclusiveLock guard(displayLock);
    int const stored = displayLength.load(std::memory_order_relaxed);
    for (int cell = from; envelope != nullptr && cell <= to && cell <= stored; ++cell) {
      if (shared_cells::load(envelope, cell) > 50.0f) return std::clamp(int(std::lrintf(float(cell) * 100.0f)), 0, len - 1);
    }
  }
  return int(std::lrint(std::floor(at)));
}

void CSoundSource::BendDown_Click() {
  if (bendDownActive.load(std::memory_order_relaxed) != 0 || bendUpActive.load(std::memory_order_relaxed) != 0) return;
  bendSavedSpeed.store(targetSpeed.load(std::memory_order_relaxed), std::memory_order_relaxed);
  int const saved = GetPitch();
  bendSavedPitch.store(saved, std::memory_order_relaxed);
  bendLimit.store(saved + kBendRange, std::memory_order_relaxed);
  bendStep.store(-kBendFirstStep, std::memory_order_relaxed);
  bendDownActive.store(1, std::memory_order_relaxed);
}

void CSoundSource::BendUp_Click() {
  if (bendDownActive.load(std::memory_order_relaxed) != 0 || bendUpActive.load(std::memory_order_relaxed) != 0) return;
  bendSavedSpeed.store(targetSpeed.load(std::memory_order_relaxed), std::memory_order_relaxed);
  int const saved = GetPitch();
  bendSavedPitch.store(saved, std::memory_order_relaxed);
  bendLimit.store(kBendRange - saved, std::memory_order_relaxed);
  bendStep.store(kBendFirstStep, std::memory_order_relaxed);
  bendUpActive.store(1, std::memory_order_relaxed);
}

void CSoundSource::endBend(std::atomic<int>& active) {
  if (active.exchange(0, std::memory_order_relaxed) == 0) return;
  pitch.store(bendSavedPitch.load(std::memory_order_relaxed), std::memory_order_relaxed);
  writeTargetSpeed();
  jogBend.store(0, std::memory_order_relaxed);
}

void CSoundSource::BendDown_UnClick() { endBend(bendDownActive); }

void CSoundSource::BendUp_UnClick() { endBend(bendUpActive); }

void CSoundSource::SearchLeft_Click() {
  searchBackCounter.store(0, std::memory_order_relaxed);
  searchForwardCounter.store(-1, std::memory_order_relaxed);
}

void CSoundSource::SearchRight_Click() {
  searchForwardCounter.store(0, std::memory_order_relaxed);
  searchBackCounter.store(-1, std::memory_order_relaxed);
}

void CSoundSource::SearchLeft_UnClick() { searchBackCounter.store(-1, std::memory_order_relaxed); }

void CSoundSource::SearchRight_UnClick() { searchForwardCounter.store(-1, std::memory_order_relaxed); }

void CSoundSource::BendAndSearch_TimerFunction() {
  bool const down = bendDownActive.load(std::memory_order_relaxed) != 0;
  bool const up = bendUpActive.load(std::memory_order_relaxed) != 0;
  if (down || up) {
    int const saved = bendSavedPitch.load(std::memory_order_relaxed);
    if (jogBend.load(std::memory_order_relaxed) != 0) {
      pitch.store(down ? saved - kJogBend : saved + kJogBend, std::memory_order_relaxed);
    } else {
      // The step grows by 2 % a tick, and by 25 more while it is within a third of its range.
      float const step = bendStep.load(std::memory_order_relaxed);
      int const limit = bendLimit.load(std::memory_order_relaxed);
      double grown = double(step) * 1.02;
      if (std::fabs(step) <= float(limit / 3)) grown += step > 0 ? 25.0 : (step < 0 ? -25.0 : 0.0);
      float const next = std::clamp(float(grown), -float(limit), float(limit));
      bendStep.store(next, std::memory_order_relaxed);
      pitch.store(saved + int(std::lrintf(next)), std::memory_order_relaxed);
    }
    writeTargetSpeed();
  }

  // The jog wheel's pulses: press while counting down, release at 0.
  runJogPulses(bendDownPulses, &CSoundSource::BendDown_Click, &CSoundSource::BendDown_UnClick);
  runJogPulses(bendUpPulses, &CSoundSource::BendUp_Click, &CSoundSource::BendUp_UnClick);

  searchStep(searchBackCounter, -1);
  searchStep(searchForwardCounter, +1);
}

void CSoundSource::runJogPulses(std::atomic<int>& pulses, void (CSoundSource::*click)(), void (CSoundSource::*unclick)()) {
  int const left = pulses.load(std::memory_order_relaxed);
  if (left == 0) {
    (this->*unclick)();
    pulses.store(-1, std::memory_order_relaxed);
  } else if (left > 0) {
    (this->*click)();
    pulses.store(left - 1, std::memory_order_relaxed);
  }
}

void CSoundSource::searchStep(std::atomic<int>& counter, int towards) {
  int const c = counter.load(std::memory_order_relaxed);
  if (c < 0) return;
  int const seconds = c < 2 ? 1 : std::min(c, kLongestSearchSeconds);
  int64_t const step = int64_t(seconds) * kBlockFrames;
  int64_t const from = std::lrint(position.load(std::memory_order_relaxed));
  int64_t const last = std::max(0, length.load(std::memory_order_relaxed) - 1);
  int64_t const to = towards < 0 ? std::max<int64_t>(0, from - step) : std::min(last, from + step);
  pendingPosition.store(double(to), std::memory_order_release);
  // A counter released meanwhile stays released.
  int expected = c;
  counter.compare_exchange_strong(expected, c < 20 ? c + 1 : c + c / 10, std::memory_order_relaxed);
}

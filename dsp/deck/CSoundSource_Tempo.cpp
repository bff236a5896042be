// Pitch, direction, brake and key shift, the beat length and its 64ths, and the pitch-bend
// and search buttons. GUI threads post requests; the audio thread takes them at its next
// callback and the renderer ramps the speed towards the new target.
#include <algorithm>
#include <cmath>

#include "dsp/base/FastLog.h"
#include "dsp/deck/CSoundSource.h"

namespace {

constexpr int kBendRange = 10000;               // a bend reaches standstill or double speed
constexpr float kBendFirstStep = 20.0f;
constexpr int kJogBend = 200;
constexpr int kLongestSearchSeconds = 300;

}  // namespace

// ---- requests (control threads)

void CSoundSource::SetPitch(int newPitch) { request(TDeckRequest::of(TDeckRequest::kSetPitch, newPitch)); }

int CSoundSource::GetPitch() { return pitchOf(state()); }

void CSoundSource::SetDirection(int newDirection) { request(TDeckRequest::of(TDeckRequest::kSetDirection, newDirection)); }

void CSoundSource::SetSpeed(double wanted) { request(TDeckRequest::at(TDeckRequest::kSetSpeed, wanted)); }

void CSoundSource::SetBrake(int on) { request(TDeckRequest::of(TDeckRequest::kSetBrake, on)); }

void CSoundSource::SetPitchKey(int cents) { request(TDeckRequest::of(TDeckRequest::kSetPitchKey, cents)); }

void CSoundSource::SetMasterTempo(int on) {
  settings_.keyLockAsked.store(on != 0, std::memory_order_release);
  if (on != 0 && settings_.highQualityKeyLock.load(std::memory_order_acquire)) prepareStretchPath();
  request(TDeckRequest::of(TDeckRequest::kSetKeyLock, on != 0 ? 1 : 0));
}

int CSoundSource::GetOriginalKeyIndex() {
  std::lock_guard<std::mutex> guard(detailsLock_);
  int const key = currentDetails_.pitch_key;
  return key >= 0 && key <= 24 ? key : 0;
}

int CSoundSource::GetCurrentKeyIndex() {
  int const key = GetOriginalKeyIndex();
  if (key == 0) return 0;
  // The key moves by whole semitones within its group (1-12 major, 13-24 minor).
  int const group = 12 * ((key - 1) / 12);
  int shifted = key - 1 - group + int(std::lrintf(float(state().transport.pitchKeyCents) / 100.0f));
  if (shifted < 0) shifted += 12;
  if (shifted > 11) shifted -= 12;
  return group + shifted + 1;
}

float CSoundSource::GetCurrentBeatSize() { return beatFramesAt(state(), false); }

// Keeps the beat length it worked out, as the loops do: a request like theirs.
int CSoundSource::ConvertSamplesTo64BeatDivisions(int frames, bool toPowerOfTwo) {
  return request(TDeckRequest::of(TDeckRequest::kNoteBeatFrames, frames, toPowerOfTwo ? 1 : 0));
}

int CSoundSource::getNearestBeatSample(int back, int forward) { return nearestBeat(state(), false, back, forward); }

void CSoundSource::BendDown_Click() { request(TDeckRequest::of(TDeckRequest::kBendDownClick)); }

void CSoundSource::BendUp_Click() { request(TDeckRequest::of(TDeckRequest::kBendUpClick)); }

void CSoundSource::BendDown_UnClick() { request(TDeckRequest::of(TDeckRequest::kBendDownUnClick)); }

void CSoundSource::BendUp_UnClick() { request(TDeckRequest::of(TDeckRequest::kBendUpUnClick)); }

void CSoundSource::CancelBends() { request(TDeckRequest::of(TDeckRequest::kCancelBends)); }

void CSoundSource::SearchLeft_Click() { request(TDeckRequest::of(TDeckRequest::kSearchClick, -1)); }

void CSoundSource::SearchRight_Click() { request(TDeckRequest::of(TDeckRequest::kSearchClick, 1)); }

void CSoundSource::SearchLeft_UnClick() { request(TDeckRequest::of(TDeckRequest::kSearchUnClick, -1)); }

void CSoundSource::SearchRight_UnClick() { request(TDeckRequest::of(TDeckRequest::kSearchUnClick, 1)); }

// Called on every GUI tick: a request only while a bend, a jog pulse or a search runs.
void CSoundSource::BendAndSearch_TimerFunction() {
  TDeckBendSearch const b = state().bend;
  if (b.downActive == 0 && b.upActive == 0 && b.downPulses < 0 && b.upPulses < 0 && b.backCounter < 0 &&
      b.forwardCounter < 0) {
    return;
  }
  request(TDeckRequest::of(TDeckRequest::kBendSearchTick));
}

// ---- on a state (the audio thread, or a view)

void CSoundSource::writeTargetSpeed(TDeckState& s) {
  TDeckTransport& t = s.transport;
  double const target = t.direction * (1.0 + t.pitch / 10000.0);
  t.targetSpeed = target;
  // While scratching the scratch owns the speed; its end restores the target.
  if (t.scratching != 0) return;
  t.speedRamp = 0;
  t.desiredSpeed = target;
}

void CSoundSource::setPitch(TDeckState& s, int newPitch) {
  s.transport.pitch = newPitch;
  writeTargetSpeed(s);
}

int CSoundSource::pitchOf(TDeckState const& s) const { return s.transport.pitch; }

void CSoundSource::setDirection(TDeckState& s, int newDirection, bool live) {
  int const wanted = newDirection < 0 ? -1 : 1;
  int const was = s.transport.direction;
  s.transport.direction = wanted;
  writeTargetSpeed(s);
  if (live && was != wanted && s.track.stream && s.transport.playing != 0) {
    int const at = int(std::lrint(s.transport.position));
    playEvents_.try_push({1, at, -1});
    playEvents_.try_push({0, at, -1});
  }
}

void CSoundSource::setBrake(TDeckState& s, int on) {
  s.transport.braking = on != 0 ? 1 : 0;
  if (on != 0) return;
  s.transport.speedRamp = 0;
  s.transport.desiredSpeed = s.transport.targetSpeed;
}

void CSoundSource::setPitchKey(TDeckState& s, int cents) {
  s.transport.pitchKeyCents = cents;
  s.transport.pitchKeyScale = std::pow(2.0, cents / 1200.0);
}

int CSoundSource::to64ths(TDeckState& s, bool live, int frames, bool toPowerOfTwo) const {
  int const beat = int(std::lrintf(beatFramesAt(s, live)));
  s.loops.beatFrames = beat;
  if (frames < 1 || beat == 0) return 0;
  float const sixtyFourths = float(frames) / (float(beat) * 0.015625f);
  if (beat < frames && !toPowerOfTwo) return int(std::lrintf(sixtyFourths));
  unsigned const shift = unsigned(std::lrintf(log2a(sixtyFourths))) & 31u;
  return int(1u << shift);
}

void CSoundSource::bendClick(TDeckState& s, bool up) {
  TDeckBendSearch& b = s.bend;
  if (b.downActive != 0 || b.upActive != 0) return;
  b.savedSpeed = s.transport.targetSpeed;
  int const saved = pitchOf(s);
  b.savedPitch = saved;
  b.limit = up ? kBendRange - saved : saved + kBendRange;
  b.step = up ? kBendFirstStep : -kBendFirstStep;
  (up ? b.upActive : b.downActive) = 1;
}

void CSoundSource::bendUnClick(TDeckState& s, bool up) {
  int& active = up ? s.bend.upActive : s.bend.downActive;
  if (active == 0) return;
  active = 0;
  s.transport.pitch = s.bend.savedPitch;
  writeTargetSpeed(s);
  s.bend.jogBend = 0;
}

void CSoundSource::bendAndSearchTick(TDeckState& s) {
  TDeckBendSearch& b = s.bend;
  bool const down = b.downActive != 0;
  bool const up = b.upActive != 0;
  if (down || up) {
    int const saved = b.savedPitch;
    if (b.jogBend != 0) {
      s.transport.pitch = down ? saved - kJogBend : saved + kJogBend;
    } else {
      // The step grows by 2 % a tick, and by 25 more while it is within a third of its range.
      float const step = b.step;
      int const limit = b.limit;
      double grown = double(step) * 1.02;
      if (std::fabs(step) <= float(limit / 3)) grown += step > 0 ? 25.0 : (step < 0 ? -25.0 : 0.0);
      float const next = std::clamp(float(grown), -float(limit), float(limit));
      b.step = next;
      s.transport.pitch = saved + int(std::lrintf(next));
    }
    writeTargetSpeed(s);
  }

  // The jog wheel's pulses: press while counting down, release at 0.
  runJogPulses(s, b.downPulses, false);
  runJogPulses(s, b.upPulses, true);

  searchStep(s, b.backCounter, -1);
  searchStep(s, b.forwardCounter, +1);
}

void CSoundSource::runJogPulses(TDeckState& s, int& pulses, bool up) {
  int const left = pulses;
  if (left == 0) {
    bendUnClick(s, up);
    pulses = -1;
  } else if (left > 0) {
    bendClick(s, up);
    pulses = left - 1;
  }
}

void CSoundSource::searchStep(TDeckState& s, int& counter, int towards) {
  int const c = counter;
  if (c < 0) return;
  int const seconds = c < 2 ? 1 : std::min(c, kLongestSearchSeconds);
  int64_t const step = int64_t(seconds) * kBlockFrames;
  int64_t const from = std::lrint(s.transport.position);
  int64_t const last = std::max(0, s.track.frames - 1);
  int64_t const to = towards < 0 ? std::max<int64_t>(0, from - step) : std::min(last, from + step);
  s.transport.pendingPosition = double(to);
  counter = c < 20 ? c + 1 : c + c / 10;
}

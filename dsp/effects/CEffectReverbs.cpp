#include "dsp/effects/CEffectReverbs.h"

#include <algorithm>
#include <cmath>

#include "dsp/base/RingPrefetch.h"
#include "dsp/effects/EffectTempo.h"
#include "dsp/nreverb/nrev/QV_utils.h"
#include "platform/dsp/vector_clones.h"

namespace {

// sum[i] += gain * tap[i]: a tap's share of a piece. Apart from the effect's members, the
// arrays are known not to overlap and the loop runs in vectors.
VM_VECTOR_CLONES void addTap(float* __restrict sum, float const* __restrict tap, float gain, int frames) {
  for (int i = 0; i < frames; ++i) sum[i] += gain * tap[i];
}

}  // namespace

CEffectReverbs::CEffectReverbs(void* owner, QVAudioSignalSource* source)
    : CEffect(owner, source), left_(kLineFrames, 0.0f), right_(kLineFrames, 0.0f) {
  preset_.store(0, std::memory_order_relaxed);
  setUpPreset(true);
}

void CEffectReverbs::start() {
  if (preset_.load(std::memory_order_relaxed) == 1) setparam(0, 1);
  CEffect::start();
}

void CEffectReverbs::clear() { requestStateReset(); }

int CEffectReverbs::getparam(int parameter) {
  if (parameter == 1) return knob1_.load(std::memory_order_relaxed);
  if (parameter == 2) return knob2_.load(std::memory_order_relaxed);
  return 0;
}

void CEffectReverbs::setparam(int parameter, int value) {
  if (parameter == 0) preset_.store(value, std::memory_order_relaxed);
  else if (parameter == 1) knob1_.store(value, std::memory_order_relaxed);
  else if (parameter == 2) knob2_.store(value, std::memory_order_relaxed);
  else return;
  syncTempo_.store(effectSyncTempo(source()), std::memory_order_relaxed);
  if (parameter == 0) presetPending_.store(true, std::memory_order_relaxed);
  setupPending_.store(true, std::memory_order_release);
}

bool CEffectReverbs::presetSetup(Setup& setup) const {
  float const k1 = static_cast<float>(knob1_.load(std::memory_order_relaxed)) / 1000.0f;
  float const k2 = static_cast<float>(knob2_.load(std::memory_order_relaxed)) / 1000.0f;
  switch (preset_.load(std::memory_order_relaxed)) {
    case 0:
      setup = {85, 20, 35, static_cast<int>(k2 * 60.0f + 15.0f), 3, {}};
      setup.echoes[0] = {static_cast<int>(k1 * 120.0f + 30.0f), 60.0f};
      setup.echoes[1] = {static_cast<int>(k1 * 160.0f + 40.0f), 40.0f};
      setup.echoes[2] = {static_cast<int>(k1 * 196.0f + 50.0f), 20.0f};
      return true;
    case 1: {
      float const tempo = syncTempo_.load(std::memory_order_relaxed);
      setup = {75, 20, 80, static_cast<int>(k2 * 60.0f + 30.0f), 1, {}};
      setup.echoes[0] = {static_cast<int>(lrintf(mapParamToBeats1_2__2(k1) * 60000.0f / tempo)), 70.0f};
      return true;
    }
    default:
      return false;
  }
}

void CEffectReverbs::setUpPreset(bool emptyLines) {
  Setup setup;
  if (!presetSetup(setup)) return;
  if (emptyLines || setup.taps != tapCount_)
    SetEffectParams(setup.in, setup.cross, setup.wet, setup.feedback, setup.taps, setup.echoes);
  else
    retune(setup);
}

void CEffectReverbs::setTaps(int taps, TEcho* echoes) {
  for (int t = 0; t < taps; ++t) {
    echoes[t].delay = std::min(echoes[t].delay, kMaxDelayMs);
    long const scaled = static_cast<long>(echoes[t].delay) * kSampleRate;
    target_[t] = scaled <= 999 ? 1 : static_cast<int>(scaled / 1000);
    gain_[t] = echoes[t].gain / 100.0f;
  }
  tapCount_ = taps;
}

void CEffectReverbs::setLevels(int in, int cross, int wet, int feedback) {
  in_ = static_cast<float>(in) / 100.0f;
  cross_ = static_cast<float>(cross) / 100.0f;
  wet_ = static_cast<float>(wet) / 100.0f;
  feedback_ = static_cast<float>(feedback) / 100.0f;
}

void CEffectReverbs::emptyLines() {
  std::fill(left_.begin(), left_.end(), 0.0f);
  std::fill(right_.begin(), right_.end(), 0.0f);
  write_ = 0;
  echoL_ = echoR_ = 0.0f;
}

bool CEffectReverbs::SetEffectParams(int in, int cross, int wet, int feedback, int taps, TEcho* echoes) {
  if (taps > kMaxTaps || taps < 0) return false;
  setTaps(taps, echoes);
  std::copy(target_, target_ + taps, delay_);
  fadeLeft_ = 0;
  emptyLines();
  setLevels(in, cross, wet, feedback);
  return true;
}

void CEffectReverbs::retune(Setup& setup) {
  setTaps(setup.taps, setup.echoes);
  setLevels(setup.in, setup.cross, setup.wet, setup.feedback);
  if (fadeLeft_ == 0) startNextFade();
}

// A fade under way runs to its end first: cutting it short would jump.
void CEffectReverbs::startNextFade() {
  if (!std::equal(target_, target_ + tapCount_, delay_)) {
    std::copy(delay_, delay_ + tapCount_, fromDelay_);
    std::copy(target_, target_ + tapCount_, delay_);
    fadeLeft_ = kRetuneFadeFrames;
  }
}

void CEffectReverbs::takeLags() {
  for (int t = 0; t < tapCount_; ++t) {
    lag_[t] = delay_[t] % kLineFrames;
    fromLag_[t] = fromDelay_[t] % kLineFrames;
  }
}

float CEffectReverbs::tapRead(float const* line, int tap, float oldWeight) const {
  auto at = [&](int lag) { return line[write_ >= lag ? write_ - lag : write_ - lag + kLineFrames]; };
  float const now = at(lag_[tap]);
  if (fadeLeft_ == 0) return now;
  return now + oldWeight * (at(fromLag_[tap]) - now);
}

void CEffectReverbs::process(float (*samples)[2], int frames, float) {
  if (setupPending_.exchange(false, std::memory_order_acq_rel))
    setUpPreset(presetPending_.exchange(false, std::memory_order_relaxed));
  if (takeStateResetRequest()) emptyLines();
  if (!isRunning() || tapCount_ == 0) return;
  takeLags();
  for (int done = 0; done < frames;) {
    int const n = std::min(kPieceFrames, frames - done);
    if (steady(n)) processSteady(samples + done, n);
    else processFrames(samples + done, n);
    done += n;
  }
}

bool CEffectReverbs::steady(int frames) const {
  if (fadeLeft_ != 0) return false;
  for (int t = 0; t < tapCount_; ++t)
    if (lag_[t] < frames || lag_[t] > kLineFrames - frames) return false;
  return true;
}

// With no crossfade under way and every tap further back than the piece is long (and further
// from a whole line), the taps read only what was stored before the piece: their sums for the
// whole piece come first, then the feedback runs frame by frame. The same additions in the
// same order as processFrames.
void CEffectReverbs::processSteady(float (*samples)[2], int frames) {
  int const taps = tapCount_;
  float const* const lines[2] = {left_.data(), right_.data()};
  float* const sums[2] = {tapSumL_, tapSumR_};
  int start[kMaxTaps];
  for (int t = 0; t < taps; ++t) start[t] = write_ >= lag_[t] ? write_ - lag_[t] : write_ - lag_[t] + kLineFrames;
  // The lines are long and the taps far apart: the stretches a piece reads and writes are
  // asked for all at once rather than each waiting on memory in turn.
  for (int c = 0; c < 2; ++c) {
    for (int t = 0; t < taps; ++t) ring_prefetch::forWriting(lines[c], kLineFrames, start[t], frames);
    ring_prefetch::forWriting(lines[c], kLineFrames, write_, frames);
  }
  for (int c = 0; c < 2; ++c) {
    std::fill(sums[c], sums[c] + frames, 0.0f);
    for (int t = 0; t < taps; ++t) {
      for (int done = 0; done < frames;) {
        int const from = (start[t] + done) % kLineFrames;
        int const run = std::min(frames - done, kLineFrames - from);
        addTap(sums[c] + done, lines[c] + from, gain_[t], run);
        done += run;
      }
    }
  }
  // The feedback runs on copies of the levels, the echo states and the write position: stored
  // through the lines, the members would be written back and read again on every frame, and
  // the echo states' chains would wait on those stores.
  float* const left = left_.data();
  float* const right = right_.data();
  float const in = in_, cross = cross_, feedback = feedback_, wet = wet_;
  float echoL = echoL_, echoR = echoR_;
  int write = write_;
  for (int i = 0; i < frames; ++i) {
    float const l = samples[i][0] * in;
    float const r = samples[i][1] * in;
    echoL = (tapSumL_[i] + echoL) / 2.0f;
    left[write] = QV_utils::undenormal(std::clamp(l + cross * r + feedback * echoL, -1.0f, 1.0f));
    samples[i][0] = std::clamp(l + wet * echoL, -1.0f, 1.0f);
    echoR = (tapSumR_[i] + echoR) / 2.0f;
    right[write] = QV_utils::undenormal(std::clamp(r + cross * l + feedback * echoR, -1.0f, 1.0f));
    samples[i][1] = std::clamp(r + wet * echoR, -1.0f, 1.0f);
    write = write + 1 == kLineFrames ? 0 : write + 1;
  }
  echoL_ = echoL;
  echoR_ = echoR;
  write_ = write;
}

void CEffectReverbs::processFrames(float (*samples)[2], int frames) {
  int const taps = tapCount_;
  float* const left = left_.data();
  float* const right = right_.data();
  // What goes into a line is stored only when it is a normal number (a NaN passes the clamp):
  // one bad sample must not echo for ever.
  for (int i = 0; i < frames; ++i) {
    float const l = samples[i][0] * in_;
    float const r = samples[i][1] * in_;
    float const oldWeight = static_cast<float>(fadeLeft_) / kRetuneFadeFrames;

    float e = 0.0f;
    for (int t = 0; t < taps; ++t) e += gain_[t] * tapRead(left, t, oldWeight);
    e = (e + echoL_) / 2.0f;
    echoL_ = e;
    left[write_] = QV_utils::undenormal(std::clamp(l + cross_ * r + feedback_ * e, -1.0f, 1.0f));
    samples[i][0] = std::clamp(l + wet_ * e, -1.0f, 1.0f);

    e = 0.0f;
    for (int t = 0; t < taps; ++t) e += gain_[t] * tapRead(right, t, oldWeight);
    e = (e + echoR_) / 2.0f;
    echoR_ = e;
    right[write_] = QV_utils::undenormal(std::clamp(r + cross_ * l + feedback_ * e, -1.0f, 1.0f));
    samples[i][1] = std::clamp(r + wet_ * e, -1.0f, 1.0f);

    write_ = write_ + 1 == kLineFrames ? 0 : write_ + 1;
    if (fadeLeft_ > 0 && --fadeLeft_ == 0) {
      startNextFade();
      takeLags();
    }
  }
}

#include "dsp/effects/CEffectFlangers.h"

#include <algorithm>
#include <cmath>

#include "dsp/effects/EffectTempo.h"
#include "dsp/nreverb/nrev/QV_utils.h"

namespace {

struct FlangerPreset {
  int dry, wet, delayMs;
  float depthMs;
  bool tempoSynced;
};
constexpr FlangerPreset kFlangerPresets[6] = {
    {60, 50, 2, 3.0f, true}, {60, 50, 1, 3.0f, true}, {0, 100, 2, 3.0f, true},
    {90, 90, 3, 0.5f, false}, {0, 100, 1, 18.0f, false}, {60, 60, 20, 20.0f, false},
};

bool validPreset(int preset) { return preset >= 0 && preset <= 5; }

// A position within a line. The sweep keeps the sum of the write position and the delay
// within one line's length either way, so the division is the rare case.
int wrapToLine(int position) {
  constexpr int n = CEffectFlangers::kLineFrames;
  if (position >= 0 && position < n) return position;
  if (position >= n && position < 2 * n) return position - n;
  int const r = position % n;
  return r < 0 ? r + n : r;
}

}  // namespace

CEffectFlangers::CEffectFlangers(void* owner, QVAudioSignalSource* source)
    : CEffect(owner, source), left_(kLineFrames, 0.0f), right_(kLineFrames, 0.0f) {
  applyPreset(0);
}

void CEffectFlangers::start() {
  // The preset is set up again, with the tempo of the moment, before the next block.
  syncTempo_.store(effectSyncTempo(source()), std::memory_order_relaxed);
  presetPending_.store(true, std::memory_order_release);
  CEffect::start();
}

void CEffectFlangers::clear() { requestStateReset(); }

int CEffectFlangers::getparam(int parameter) {
  if (parameter == 1) return knob1_.load(std::memory_order_relaxed);
  if (parameter == 2) return knob2_.load(std::memory_order_relaxed);
  return 0;
}

void CEffectFlangers::setparam(int parameter, int value) {
  switch (parameter) {
    case 0:
      preset_.store(value, std::memory_order_relaxed);
      if (!validPreset(value)) return;
      syncTempo_.store(effectSyncTempo(source()), std::memory_order_relaxed);
      presetPending_.store(true, std::memory_order_release);
      break;
    case 1:
      knob1_.store(value, std::memory_order_relaxed);
      syncTempo_.store(effectSyncTempo(source()), std::memory_order_relaxed);
      stepPending_.store(true, std::memory_order_release);
      break;
    case 2:
      knob2_.store(value, std::memory_order_relaxed);
      feedbackPending_.store(true, std::memory_order_release);
      break;
    default:
      break;
  }
}

float CEffectFlangers::presetFeedback(int preset, int feedbackPercent) const {
  float const k2 = static_cast<float>(knob2_.load(std::memory_order_relaxed)) / 1000.0f;
  switch (preset) {
    case 0: return (20.0f * k2 + 20.0f) / 100.0f;
    case 1: return (60.0f * k2 + 30.0f) / 100.0f;
    case 2: return (30.0f * k2 + 65.0f) / 100.0f;
    case 3: return (20.0f * k2 + 10.0f) / 100.0f;
    default: return static_cast<float>(feedbackPercent) / 100.0f;
  }
}

void CEffectFlangers::applyPreset(int preset) {
  if (!validPreset(preset)) return;
  FlangerPreset const& p = kFlangerPresets[preset];
  float const k1 = static_cast<float>(knob1_.load(std::memory_order_relaxed)) / 1000.0f;
  float const k2 = static_cast<float>(knob2_.load(std::memory_order_relaxed)) / 1000.0f;
  float const x = (preset == 3 || preset == 5) ? k2 : k1;
  setUp(preset, p.dry, p.wet, 0, p.delayMs, p.depthMs, x * 120.0f + 30.0f);
}

void CEffectFlangers::SetEffectParams(int dry, int wet, int feedback, int delay, float depth, float value) {
  setUp(preset_.load(std::memory_order_relaxed), dry, wet, feedback, delay, depth, value);
}

void CEffectFlangers::setUp(int preset, int dry, int wet, int feedback, int delay, float depth, float value) {
  dry_ = static_cast<float>(dry) / 100.0f;
  wet_ = static_cast<float>(wet) / 100.0f;
  delayMs_ = std::min(delay, kMaxDelayMs);
  s_ = value * 0.001;
  feedback_ = presetFeedback(preset, feedback);
  feedbackRamp_.jumpTo(feedback_);  // the lines are empty: nothing to glide over
  emptyLines();
  int const d = delayMs_ * kSampleRate / 1000;
  hi_ = kLineFrames - d - 2;
  lo_ = std::max(0, static_cast<int>(lrintf(static_cast<float>(hi_) - 44.1f * depth - 0.5f)));
  D_ = (lo_ + hi_) / 2.0;
  if (validPreset(preset) && kFlangerPresets[preset].tempoSynced) applySweepStep(preset);
}

void CEffectFlangers::applySweepStep(int preset) {
  if (!validPreset(preset)) return;
  float const k1 = static_cast<float>(knob1_.load(std::memory_order_relaxed)) / 1000.0f;
  if (kFlangerPresets[preset].tempoSynced) {
    double const framesPerBeat = 2646000.0 / std::max(60.0f, syncTempo_.load(std::memory_order_relaxed));
    s_ = 2.0 * (hi_ - lo_) / (framesPerBeat * mapParamToBeats1_4__16(k1));
  } else {
    s_ = (k1 * 120.0f + 30.0f) * 0.001;
  }
}

void CEffectFlangers::emptyLines() {
  std::fill(left_.begin(), left_.end(), 0.0f);
  std::fill(right_.begin(), right_.end(), 0.0f);
  write_ = read_ = previousRead_ = 0;
}

void CEffectFlangers::process(float (*samples)[2], int frames, float) {
  int const preset = preset_.load(std::memory_order_relaxed);
  if (presetPending_.exchange(false, std::memory_order_acq_rel)) {
    stepPending_.store(false, std::memory_order_relaxed);
    feedbackPending_.store(false, std::memory_order_relaxed);
    takeStateResetRequest();  // the set-up empties the lines anyway
    applyPreset(preset);
  }
  if (takeStateResetRequest()) {
    emptyLines();
    D_ = (lo_ + hi_) / 2.0;
  }
  if (stepPending_.exchange(false, std::memory_order_acq_rel)) applySweepStep(preset);
  if (feedbackPending_.exchange(false, std::memory_order_acq_rel) && preset >= 0 && preset <= 3)
    feedback_ = presetFeedback(preset, 0);
  feedbackRamp_.glideTo(feedback_, frames);

  // The loop works on copies of the sweep and the positions: stored through the lines, the
  // members would be written back and read again on every frame.
  float* const lines[2] = {left_.data(), right_.data()};
  float const dry = dry_, wet = wet_;
  BlockRamp const feedbackRamp = feedbackRamp_;
  double D = D_, s = s_;
  int write = write_, read = read_, previousRead = previousRead_;
  // The sweep's whole part is taken once a frame: the read position after a step and the
  // fraction of the next frame both come from it.
  double whole = std::floor(D);
  for (int i = 0; i < frames; ++i) {
    float const f = static_cast<float>(D - whole);
    float const feedback = feedbackRamp.at(i);
    for (int c = 0; c < 2; ++c) {
      float* line = lines[c];
      float const tap = f * line[read] + (1.0f - f) * line[previousRead];
      float const y = samples[i][c] + feedback * tap;
      // Stored only as a normal number: a NaN or infinity would circle in the feedback for good.
      line[write] = QV_utils::undenormal(y);
      samples[i][c] = dry * y + wet * tap;
    }
    write = write + 1 == kLineFrames ? 0 : write + 1;
    D += s;
    whole = std::floor(D);
    read = wrapToLine(write + static_cast<int>(whole));
    // The sample before the read position, wrapping to the end of the line.
    previousRead = read == 0 ? kLineFrames - 1 : read - 1;
    if (D > hi_ || D < lo_) s = -s;
  }
  D_ = D;
  s_ = s;
  write_ = write;
  read_ = read;
  previousRead_ = previousRead;
}

/*
 * Runs stereo blocks through a reverb engine whose settings come from a fixed preset table.
 * Control calls only leave a pending preset or a reset request; process takes both at the start of
 * a block, then splits the samples into two channel arrays, runs the engine on them in place and
 * interleaves the result back.
 */
#include "dsp/nreverb/CEffectPlateReverb.h"

#include <exception>

#include "dsp/nreverb/nrev/QV_nrev.h"

namespace {

struct Preset {
  float room, wetDB, feedback, damp, damp2, damp3, width, preDelayMs;
};
constexpr Preset kPresetTable[CEffectPlateReverb::kPresets] = {
    {2.05f, -10.0f, 0.65f, 0.3f, 0.7f, 0.43f, 0.9f, 10.0f}, {3.05f, -15.0f, 0.6f, 0.85f, 0.85f, 0.1f, 1.0f, 15.0f},
    {1.0f, -10.0f, 0.7f, 0.4f, 0.2f, 0.25f, 0.9f, 1.0f},    {1.0f, -10.0f, 0.6f, 0.9f, 0.9f, 0.1f, 1.0f, 0.0f},
    {2.98f, -15.0f, 0.6f, 0.21f, 0.6f, 0.05f, 1.0f, 20.0f}, {1.07f, -10.0f, 0.56f, 0.9f, 0.9f, 0.2f, 1.0f, 5.0f},
};
// Shared by every preset: -2 dB is a factor of about 0.79.
constexpr float kDryDB = -2.0f;

}  // namespace

CEffectPlateReverb::CEffectPlateReverb(void* owner, QVAudioSignalSource* source)
    : CEffect(owner, source), engine_(std::make_unique<QV_nrev>()) {
  engine_->setOSFactor(1, 101);
  engine_->setSampleRate(44100.0f);
  // Sized from the oversampling factor, so that factor has to be set first.
  engine_->growWave(kMaxEffectFrames * engine_->getOSFactor());
  preset_.store(0, std::memory_order_relaxed);
  applyPreset(0);
  // From here on the engine may be set up from the audio thread: its lines wait for a flush.
  engine_->diagnostics().setDeferred(true);
}

CEffectPlateReverb::~CEffectPlateReverb() { engine_->diagnostics().flush(); }

// The reset is requested before the base class starts, so that a restarted effect does not begin
// with the tail of its last run.
void CEffectPlateReverb::start() {
  clear();
  CEffect::start();
}

void CEffectPlateReverb::stop() { CEffect::stop(); }

void CEffectPlateReverb::clear() { requestStateReset(); }

void CEffectPlateReverb::edit() {}

int CEffectPlateReverb::getparam(int parameter) { return parameter == 0 ? preset_.load(std::memory_order_relaxed) : 0; }

// Held diagnostic lines are flushed on every call, even for a parameter other than 0. An
// out-of-range preset is still stored and returned by getparam, but never becomes pending, so the
// sound stays as it was.
void CEffectPlateReverb::setparam(int parameter, int value) {
  engine_->diagnostics().flush();
  if (parameter != 0) return;
  preset_.store(value, std::memory_order_relaxed);
  if (value >= 0 && value < kPresets) pendingPreset_.store(value, std::memory_order_release);
}

void CEffectPlateReverb::setReverb(float room, float wetDB, float dryDB, float feedback, float damp, float damp2,
                                   float damp3, float width, float preDelayMs) {
  engine_->setroomsize(room);
  engine_->setwet(wetDB);
  engine_->setdry(dryDB);
  engine_->setfeedback(feedback);
  engine_->setdamp(damp);
  engine_->setdamp2(damp2);
  engine_->setdamp3(damp3);
  engine_->setwidth(width);
  engine_->setPreDelay(preDelayMs);
}

// Indexes the table unchecked: callers must pass 0 to kPresets - 1.
void CEffectPlateReverb::applyPreset(int preset) {
  Preset const& p = kPresetTable[preset];
  setReverb(p.room, p.wetDB, kDryDB, p.feedback, p.damp, p.damp2, p.damp3, p.width, p.preDelayMs);
}

void CEffectPlateReverb::process(float (*samples)[2], int frames, float) {
  // The exchange leaves -1 behind, so a preset is applied once; if several were set since the last
  // block, only the latest counts. This and the reset come before the early return, so requests
  // are consumed even while the effect is stopped.
  int const preset = pendingPreset_.exchange(-1, std::memory_order_acq_rel);
  if (preset >= 0) applyPreset(preset);
  if (takeStateResetRequest()) engine_->mute();
  if (frames > kMaxEffectFrames || frames <= 0 || !isRunning()) return;

  for (int i = 0; i < frames; ++i) {
    left_[i] = samples[i][0];
    right_[i] = samples[i][1];
  }
  try {
    engine_->processreplace(left_, right_, left_, right_, frames);
  } catch (std::exception const&) {
    // The work slots were sized at construction, so this is not expected; should the engine
    // ever fail, the block goes out as it came in rather than the failure crossing the
    // audio callback.
    return;
  }
  for (int i = 0; i < frames; ++i) {
    samples[i][0] = left_[i];
    samples[i][1] = right_[i];
  }
}

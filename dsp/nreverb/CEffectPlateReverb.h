// "Reverb": a stereo plate reverberation over the NRev engine, in six presets chosen by
// parameter 0. The block the effect hands back holds the dry signal at the preset's dry level
// plus the reverberation; the strip's dry/wet mix blends on top of that.
//
// Threads: setparam comes from GUI threads. It stores the preset and leaves it pending; the
// audio thread applies it at the start of its next block. Applying a preset rewrites levels
// and feedbacks and resizes the pre-delay lines within the capacity they were given at
// construction, so the audio thread never allocates; the engine's diagnostic lines from that
// are held back and printed by the next setparam on a control thread. The engine's work slots
// are sized for kMaxEffectFrames at construction; larger blocks pass through untouched.
// Ownership: the effect owns its engine.
#pragma once

#include <atomic>
#include <memory>

#include "dsp/effects/CEffect.h"

class QV_nrev;

class CEffectPlateReverb : public CEffect {
 public:
  static constexpr int kPresets = 6;

  CEffectPlateReverb(void* owner, QVAudioSignalSource* source);
  ~CEffectPlateReverb() override;

  void start() override;
  void stop() override;
  void clear() override;
  void edit() override;
  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  // Sets the engine up (room in seconds, levels in dB, pre-delay in ms). Runs on the thread
  // that processes, or before processing starts.
  void setReverb(float room, float wetDB, float dryDB, float feedback, float damp, float damp2, float damp3,
                 float width, float preDelayMs);

  // The engine, for tests; only while nothing processes.
  QV_nrev& engine() { return *engine_; }

 private:
  void applyPreset(int preset);

  std::atomic<int> preset_{0};
  std::atomic<int> pendingPreset_{-1};
  std::unique_ptr<QV_nrev> engine_;
  // Audio thread: the block split into channels.
  float left_[kMaxEffectFrames] = {};
  float right_[kMaxEffectFrames] = {};
};

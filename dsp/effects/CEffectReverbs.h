// A multi-tap echo with feedback and cross-feed between the channels ("Echo"), in two
// presets: 0 three fixed taps from knob 1, 1 one tempo-synced tap of half a beat, one beat or
// two beats. Each channel has a 2 s line; the taps are read with a two-point smoothing.
//
// Threads: setparam comes from GUI threads. It stores the preset and the knobs (relaxed
// atomics), captures the source's tempo, and asks the audio thread to set the preset up again
// before its next block. A new preset starts from empty lines; a knob keeps them, so the tail
// rings on while the DJ turns it: each tap crossfades from its old delay to its new one over a
// few milliseconds, one crossfade after another while the knob keeps moving. clear (and so
// start) is a request too. The lines are allocated at construction.
// Parameters: 0 preset (0 or 1; others set nothing up), 1 and 2 the knobs (0 to 1000).
#pragma once

#include <atomic>
#include <vector>

#include "dsp/effects/CEffect.h"

class CEffectReverbs : public CEffect {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxDelayMs = 2000;
  static constexpr int kLineFrames = kSampleRate * kMaxDelayMs / 1000;  // 88200
  static constexpr int kMaxTaps = 10;
  static constexpr int kRetuneFadeFrames = 1024;  // about 23 ms

  struct TEcho {
    int delay;   // ms
    float gain;  // percent
  };

  CEffectReverbs(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  // Sets the echo up (levels in percent) and empties the lines; refuses more than kMaxTaps
  // taps. Delays above kMaxDelayMs are capped, and the cap is written back into `echoes`.
  // Runs on the thread that processes, or before processing starts.
  bool SetEffectParams(int in, int cross, int wet, int feedback, int taps, TEcho* echoes);

  // The set-up as it stands, for tests.
  int tapCount() const { return tapCount_; }
  // The delay a tap has or is crossfading to, in frames (a whole line reads where it writes: 0).
  int tapFrames(int tap) const { return target_[tap] % kLineFrames; }
  float tapGain(int tap) const { return gain_[tap]; }
  float feedback() const { return feedback_; }

 private:
  struct Setup {
    int in, cross, wet, feedback, taps;
    TEcho echoes[kMaxTaps];
  };
  // The current preset's set-up from the knobs; false for a preset that sets nothing up.
  bool presetSetup(Setup& setup) const;
  void setUpPreset(bool emptyLines);
  // Applies a set-up of the same taps to lines that keep their contents.
  void retune(Setup& setup);
  void setTaps(int taps, TEcho* echoes);
  void setLevels(int in, int cross, int wet, int feedback);
  void emptyLines();
  void startNextFade();
  // The taps' delays as distances behind the write position within a line, worked out once
  // for each set of delays rather than on every read.
  void takeLags();
  float tapRead(float const* line, int tap, float oldWeight) const;
  // Blocks go through in pieces of at most kPieceFrames: those steady() allows through
  // processSteady, the others frame by frame.
  static constexpr int kPieceFrames = 256;
  bool steady(int frames) const;
  void processSteady(float (*samples)[2], int frames);
  void processFrames(float (*samples)[2], int frames);

  std::atomic<int> preset_{0};
  std::atomic<int> knob1_{500};
  std::atomic<int> knob2_{500};
  std::atomic<float> syncTempo_{120.0f};
  std::atomic<bool> setupPending_{false};
  std::atomic<bool> presetPending_{false};

  // Audio thread (or the constructor). Delays in frames; a tap reads its line that far behind
  // the write position (a whole line reads the frame about to be overwritten).
  int tapCount_ = 0;
  int delay_[kMaxTaps] = {};      // what each tap reads now, or fades in
  int fromDelay_[kMaxTaps] = {};  // what each tap fades out while fadeLeft_ is above 0
  int target_[kMaxTaps] = {};     // the latest knob's delay, taken up by the next fade
  int fadeLeft_ = 0;
  int lag_[kMaxTaps] = {};      // delay_ and fromDelay_ within a line (set by takeLags)
  int fromLag_[kMaxTaps] = {};
  float tapSumL_[kPieceFrames] = {}, tapSumR_[kPieceFrames] = {};  // processSteady's taps
  float gain_[kMaxTaps] = {};
  float in_ = 1.0f, cross_ = 0.5f, wet_ = 0.5f, feedback_ = 0.0f;
  std::vector<float> left_, right_;
  float echoL_ = 0.0f, echoR_ = 0.0f;
  int write_ = 0;
};

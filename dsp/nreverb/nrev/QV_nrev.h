// QV_nrev: the NRev reverberation network over QV_revbase. Per side six damped combs in
// parallel feed a chain of allpass sections with a one-pole damping low-pass, a DC cut and the
// wet pre-delay line; the input is the sum of both channels through a DC cut and a damped
// input filter. The comb feedbacks follow the room size (seconds of decay to -60 dB).
//
// Threads and allocation: as QV_revbase. Sizing (setFsFactors and everything that calls it)
// allocates and belongs on a control thread; the level, feedback, damping, room-size and
// pre-delay setters only write numbers (and resize the delay lines within their capacity).
#pragma once

#include "dsp/nreverb/nrev/QV_allpass.h"
#include "dsp/nreverb/nrev/QV_comb.h"
#include "dsp/nreverb/nrev/QV_dccut.h"
#include "dsp/nreverb/nrev/QV_revbase.h"

class QV_nrev : public QV_revbase {
 public:
  static constexpr int kCombs = 6;
  static constexpr int kAllpasses = 9;
  // Delay-line sizes in samples at 25641 Hz; scaled to the running rate and made prime.
  static constexpr long combCo[kCombs] = {1433, 1601, 1867, 2053, 2251, 2399};
  static constexpr long allpassCo[kAllpasses] = {347, 113, 37, 59, 53, 43, 37, 29, 19};
  static constexpr float kBaseRate = 25641.0f;
  static constexpr long kSpread = 13;  // right-side offset, in samples at the base rate

  QV_nrev();
  ~QV_nrev() override;

  using QV_revbase::setOSFactor;
  void setOSFactor(long factor, long converter) override;
  void mute() override;
  void processreplace(float* inL, float* inR, float* outL, float* outR, long frames) override;
  // The four-output form; null rear outputs give the two-output one.
  void processreplace(float* inL, float* inR, float* outL, float* outR, float* outRL, float* outRR,
                      long frames);
  void printconfig() override;
  void growWave(long samples) override;
  void freeWave() override;
  void setFsFactors(float rate, long factor) override;

  void setroomsize(float seconds);
  float getroomsize() const { return roomSize_; }
  void setfeedback(float f);
  float getfeedback() const { return feedback_; }
  void setdamp(float d);
  float getdamp() const { return damp_; }
  void setdamp2(float d);
  float getdamp2() const { return damp2_; }
  void setdamp3(float d);
  float getdamp3() const { return damp3_; }
  void setcombfeedback(float rt, long mode);

  // The summed input through its DC cut and damping: what both comb banks are fed.
  float combInput(float l, float r);
  void processloop2(long frames, float* inL, float* inR, float* outL, float* outR);
  void processloop4(long frames, float* inL, float* inR, float* outL, float* outR, float* outRL, float* outRR);

  // For tests and diagnostics.
  QV_comb const& combL(int i) const { return combL_[i]; }
  QV_comb const& combR(int i) const { return combR_[i]; }
  QV_allpass const& allpassL(int i) const { return allpassL_[i]; }
  QV_allpass const& allpassR(int i) const { return allpassR_[i]; }

 private:
  QV_slot rear_;
  float roomSize_ = 1.0f;
  float feedback_ = 0.7f;
  float damp_ = 0.5f;
  float damp2_ = 0.5f, damp2m_ = 0.5f, damp3_ = 0.5f, damp3m_ = 0.5f;
  float rearWetDB_ = -10.0f, rearWet_ = 0.0f;
  float dcCutFreq_ = 8.0f;
  QV_allpass allpassL_[kAllpasses] = {
      QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_},
      QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}};
  QV_allpass allpassR_[kAllpasses] = {
      QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_},
      QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}, QV_allpass{&diag_}};
  QV_comb combL_[kCombs] = {QV_comb{&diag_}, QV_comb{&diag_}, QV_comb{&diag_},
                            QV_comb{&diag_}, QV_comb{&diag_}, QV_comb{&diag_}};
  QV_comb combR_[kCombs] = {QV_comb{&diag_}, QV_comb{&diag_}, QV_comb{&diag_},
                            QV_comb{&diag_}, QV_comb{&diag_}, QV_comb{&diag_}};
  QV_src srcRear_;
  QV_delay delayRL_{&diag_}, delayRR_{&diag_};
  // Every section depends only on what comes before it, so a piece of a block goes through
  // each stage of a side in turn (the comb banks, then each allpass section, in place), and
  // only the DC cuts, delay lines and output sums follow frame by frame. Longer blocks are taken
  // in pieces of kCombChunk frames.
  static constexpr long kCombChunk = 256;
  // Hints the cache with what the next `frames` frames read and write in every line.
  void prefetchLines(long frames) const;
  // Fills sideL_/sideR_ with the banks' sums for `frames` (at most kCombChunk) input frames.
  void runCombs(float const* inL, float const* inR, long frames);
  // Both sides' first four sections and damping, shared by the front and rear outputs.
  void diffuse(long frames);

  QV_dccut dcIn_, dcL_, dcR_;
  float combIn_[kCombChunk] = {};
  float sideL_[kCombChunk] = {}, sideR_[kCombChunk] = {};  // each side's piece, stage by stage
  float rearL_[kCombChunk] = {}, rearR_[kCombChunk] = {};  // the rear outputs' branches of it
  float inputState_ = 0.0f, lpL_ = 0.0f, lpR_ = 0.0f;
};

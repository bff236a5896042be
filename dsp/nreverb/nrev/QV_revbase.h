// QV_revbase: the common frame of the reverb engine: sample rate and oversampling, pre-delay
// (a positive initial delay holds back the wet path, a negative one the dry path), wet, dry
// and width levels, and the work slots the oversampled signal runs through.
//
// Threads: one thread drives an engine at a time. Set-up (rates, factors, sizes, growWave
// beyond the slots' size) allocates and prints and belongs on a control thread. processreplace,
// mute and the level, width and pre-delay setters may run on the audio thread once the owner
// has grown the slots for its largest block and switched the diagnostics to deferred: the
// four delay lines hold kDelayCapacity samples from construction, so a pre-delay within it
// resizes them without allocating.
#pragma once

#include "dsp/nreverb/nrev/QV_delay.h"
#include "dsp/nreverb/nrev/QV_diag.h"
#include "dsp/nreverb/nrev/QV_slot.h"
#include "dsp/nreverb/nrev/QV_src.h"

class QV_revbase {
 public:
  // Samples every delay line holds without allocating (about 90 ms at 44100 Hz).
  static constexpr long kDelayCapacity = 4096;

  QV_revbase();
  virtual ~QV_revbase();
  QV_revbase(QV_revbase const&) = delete;
  QV_revbase& operator=(QV_revbase const&) = delete;

  virtual void setSampleRate(float rate);
  virtual float getSampleRate() const;
  virtual void setOSFactor(long factor, long converter);
  virtual void setOSFactor(long factor);
  virtual long getOSFactor() const;
  virtual void setRSFactor(float factor);
  virtual float getRSFactor() const;
  virtual void setInitialDelay(long samples);
  virtual long getInitialDelay() const;
  virtual void setPreDelay(float ms);
  virtual float getPreDelay() const;
  virtual long getLatency() const;
  virtual void mute();
  // Inputs are read before outputs are written, frame by frame: outputs may be the inputs.
  virtual void processreplace(float* inL, float* inR, float* outL, float* outR, long frames) = 0;
  virtual void setwet(float dB);
  virtual float getwet() const;
  virtual void setwetr(float factor);
  virtual float getwetr() const;
  virtual void setdry(float dB);
  virtual float getdry() const;
  virtual void setdryr(float factor);
  virtual float getdryr() const;
  virtual void setwidth(float width);
  virtual float getwidth() const;
  virtual void setPrimeMode(bool on);
  virtual bool getPrimeMode() const;
  virtual void setMuteOnChange(bool on);
  virtual bool getMuteOnChange() const;
  virtual void printconfig();
  // Enlarges the work slots to `samples` oversampled samples when they are smaller; never
  // shrinks them. On failure prints, releases the slots and rethrows std::bad_alloc.
  virtual void growWave(long samples);
  virtual void freeWave();
  virtual void update_wet();
  virtual void setFsFactors(float rate, long factor);
  // trunc(n x x), at least 1.
  virtual long f_(long n, float x);
  // f_(n, x), raised to the next prime while prime mode is on.
  virtual long p_(long n, float x);

  float getwet1() const { return wet1_; }
  float getwet2() const { return wet2_; }
  long getWaveSize() const { return over_.getsize(); }
  // Where the diagnostic lines go; the owner defers them while it drives the engine from the
  // audio thread.
  QV_diag& diagnostics() { return diag_; }

 protected:
  QV_diag diag_;
  long initialDelay_ = 0;
  QV_delay delayL_{&diag_}, delayR_{&diag_}, delayWL_{&diag_}, delayWR_{&diag_};
  float sampleRate_ = 48000.0f;
  float rateScale_ = 1.0f;
  float preDelay_ = 0.0f;
  float wetDB_ = 0.0f, wet_ = 1.0f, wet1_ = 1.0f, wet2_ = 0.0f;
  float dryDB_ = 0.0f, dry_ = 1.0f;
  float width_ = 1.0f;
  QV_src src_;
  QV_slot over_, under_;
  bool primeMode_ = true;
  bool muteOnChange_ = false;
};

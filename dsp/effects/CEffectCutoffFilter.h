// A resonant low- or high-pass filter over CIIRFilter, in three types: 0 the bipolar deck
// filter knob (left half low-pass, centre off, right half high-pass), 1 low-pass only,
// 2 high-pass only. Parameter 0 is the amount and also the on/off control of the strip.
//
// Threads: setparam comes from GUI threads; it stores the value and raises a changed flag, and
// the audio thread works out the new frequency at the start of its next block. getparamdetails
// gives the skin's caption from the stored settings, what the filter does from that block on,
// through the same reckoning: "OFF" wherever the block passes untouched, which includes an
// amount of 0, at which the strip does not run the filter at all.
// Parameters: 0 amount (0 to 1000), 1 resonance (0 to 1000), 10 type (0, 1 or 2).
#pragma once

#include <atomic>

#include "dsp/effects/CEffect.h"
#include "dsp/filters/CIIRFilter.h"

class CEffectCutoffFilter : public CEffect {
 public:
  CEffectCutoffFilter(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  // Texts for the caption: each of the three buffers must hold at least 16 bytes.
  int getparamdetails(int parameter, char* name, char* value, char* unit) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  // The caption of a frequency: "OFF", whole Hz below 1 kHz, else kHz with one decimal.
  static void frequencyText(float hz, char* value, char* unit);

  // Where a type and an amount put the corner: Hz (-1 when the filter passes everything) and
  // 1 for low-pass, 0 for high-pass (-1 with no corner).
  struct Corner {
    float hz;
    int lowpass;
  };
  static Corner cornerFor(int type, int amount);

  // What the last applied change set: Hz (-1 when off) and 1 for low-pass, 0 for high-pass.
  float frequency() const { return frequency_.load(std::memory_order_relaxed); }
  int direction() const { return direction_.load(std::memory_order_relaxed); }

 private:
  void applyChange();

  std::atomic<int> amount_{0};
  std::atomic<int> resonance_{0};
  std::atomic<int> type_{0};
  std::atomic<bool> changed_{false};
  std::atomic<float> frequency_{-1.0f};
  std::atomic<int> direction_{0};
  CIIRFilter filter_;
};

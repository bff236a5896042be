// CQVMixerChannel: a channel strip. It wraps another source (a deck, a live input) and runs
// that source's block through a fixed set of built-in effects and the equaliser before the
// mixer takes it. A plain strip has no effects and, without a source, processes the block it
// is handed in place: that is the master-effects strip over the master bus.
//
// Threads: GetSamples and BeforeGetSamples run on the audio I/O thread and never allocate,
// lock, wait or log. The EQ, dry/wet, knob and enable controls run on GUI threads (the main
// thread, and the render thread for skin scripts): they only store values into the effects,
// which are atomics there. Starting or stopping an effect (which clears its history) is a
// request the audio thread carries out at the start of its next block, so nothing a block is
// using is reset under it. A source change is a pending pointer taken over at the start of the
// next GetSamples. The tempo, position and length getters are read from GUI threads.
//
// Ownership: the strip owns its effects (the 32 slots and the extra list); the wrapped source
// belongs to the application and must outlive the strip or be changed away first.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "dsp/mixer/QVAudioSignalSource.h"

class CEffect;
class CQVPointerList;

class CQVMixerChannel : public QVAudioSignalSource {
 public:
  static constexpr int kSlots = 32;
  static constexpr int kFullStrip = 0;   // the built-in effects and the equaliser
  static constexpr int kPlainStrip = 1;  // no effects
  static constexpr int kEqSlot = 11;
  // A kill puts the band at kKillDb; GetEq reports kKilledDb while it lasts.
  static constexpr int kKillDb = -40;
  static constexpr float kKilledDb = -90.0f;
  // Added to every sample so that the filters and delay lines never meet denormal numbers.
  static constexpr float kDenormalOffset = 1e-25f;

  CQVMixerChannel(QVAudioSignalSource* source, void* owner, int kind);
  ~CQVMixerChannel() override;
  CQVMixerChannel(CQVMixerChannel const&) = delete;
  CQVMixerChannel& operator=(CQVMixerChannel const&) = delete;

  void GetSamples(float* samples, int frames) override;
  void GetSamplesShort(short* samples, int frames) override;
  float GetCurrentBPM() override;
  int GetCurrentPos() override;
  int GetLength() override;
  void BeforeGetSamples(int pass) override;
  // Takes effect at the start of the next GetSamples; a null source is not a change.
  virtual void ChangeSource(QVAudioSignalSource* source);

  // Bands 1 low, 2 mid, 3 high. The equaliser works in whole dB; the strip keeps the value as
  // set. Other bands, and a strip without an equaliser, are ignored (GetEq answers 0).
  void SetEq(int band, float dB);
  void SetEqKill(int band, int kill);
  float GetEq(int band) const;

  // x from 0 to 1. A slot whose effect has its own dry/wet mix takes x there; the others take
  // x x 1000 as parameter 0, their on/off amount. Empty slots ignore the call and answer 0.
  void SetFxDryWet(int slot, float x);
  float GetFxDryWet(int slot) const;
  // The two knobs of a slot, x from 0 to 1 (sent as x x 1000); a slot without the knob ignores
  // the call and answers 0.
  void SetFxParam1(int slot, float x);
  void SetFxParam2(int slot, float x);
  float GetFxParam1(int slot) const;
  float GetFxParam2(int slot) const;
  // The value of one parameter as the effect shows it, then (on success) a blank when `blank`
  // and the unit, cut on a character boundary to fit textBytes (terminator included). An empty
  // slot or an effect without display details gives the value text alone, "" for most.
  // Always returns 0.
  int GetFxParamValueUnit(int slot, int parameter, char* text, size_t textBytes, bool blank) const;
  // On: dry/wet 1 when useDryWet and the slot has a dry/wet mix, else a start at the next
  // block. Off: dry/wet 0, or a stop at the next block.
  void EnableFx(int slot, int on, int useDryWet);

  int kind() const { return kind_; }
  // The effect in a slot, null when empty or out of range.
  CEffect* GetFx(int slot) const;
  // Whether the slot's effect is driven by its dry/wet mix (false for an empty slot).
  static bool SlotUsesDryWet(int slot);

 private:
  static bool validBand(int band) { return band >= 1 && band <= 3; }
  CEffect* equaliser() const;
  void setKnob(int slot, int knob, float x);
  float getKnob(int slot, int knob) const;
  void sendBand(int band) const;
  void processEffects(float* samples, int frames, float bpm);

  enum RunRequest : int { kNoRequest = 0, kStartRequest = 1, kStopRequest = 2 };

  std::unique_ptr<CEffect> slots_[kSlots];
  bool usesDryWet_[kSlots] = {};  // SlotUsesDryWet, looked up once
  std::atomic<int> runRequest_[kSlots] = {};  // the last start or stop asked for, per slot
  std::unique_ptr<CQVPointerList> extraEffects_;  // nothing in the application adds to it
  int const kind_;
  std::atomic<QVAudioSignalSource*> pendingSource_{nullptr};
  std::atomic<QVAudioSignalSource*> source_{nullptr};
  std::atomic<int> kill_[3] = {0, 0, 0};
  std::atomic<float> eqDb_[3] = {0.0f, 0.0f, 0.0f};
  void* owner_;
};

// The registry of every strip: created once at start-up before the first strip, deleted at
// shutdown after the last. A strip made while there is no registry is simply not listed.
void InitializeMixerChannels();
void DeinitializeMixerChannels();
// For tests: how many strips are listed (-1 without a registry).
int MixerChannelsCount();

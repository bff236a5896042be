// CEffect: the base of every built-in audio effect, and the two ways a channel strip drives
// one: by a dry/wet mix (processDryWet) or by an on/off amount in parameter 0 (processNormal).
//
// Threads: processDryWet, processNormal and process run on the audio I/O thread, one block at
// a time, in place on interleaved stereo float frames at 44100 Hz. A block may be of any
// length: the dry/wet path works through its scratch buffer in pieces of at most
// kMaxEffectFrames. setdrywetmix, setparam, start and stop come from GUI threads without a
// lock, so every value they share with the audio thread is a relaxed atomic, read once per
// block. Inside processing an effect never allocates, frees, locks, waits or logs.
//
// State that only the audio thread may touch (delay lines, filter states, envelopes) is
// forgotten through requestStateReset(): clear() records the request from whatever thread
// calls it and the effect honours it at the start of its next processed block, so a restarted
// effect begins silent without a control thread ever writing into state the audio thread is
// using.
//
// Ownership: the effect's owner (a channel strip or the audio output) creates and deletes it;
// the source is a plain pointer the effect only asks for the tempo.
#pragma once

#include <atomic>
#include <memory>

#include "dsp/BlockRamp.h"

class QVAudioSignalSource;

// Frames the scratch buffer holds: the largest block the engine hands an effect at once.
constexpr int kMaxEffectFrames = 4410;

class CEffect {
 public:
  CEffect(void* owner, QVAudioSignalSource* source);
  virtual ~CEffect();
  CEffect(CEffect const&) = delete;
  CEffect& operator=(CEffect const&) = delete;

  // No effect of this system has an editor; the editor slots answer "none".
  virtual void geteffectname(char* name);
  virtual int haseditor();
  virtual int geteditorvisible();
  virtual void geteditorposition(int& x, int& y);
  virtual void seteditorposition(int x, int y);
  virtual void edit();

  virtual void start();
  virtual void stop();
  virtual void clear();

  virtual void setdrywetmix(float mix);
  virtual float getdrywetmix();
  virtual int allowdrywetmix();

  // Mix w: above 0.975 the effect runs in place; otherwise w x processed + (1 - w) x dry. A
  // new mix is reached across the block, from the one the last block ended on, so a fast knob
  // never steps the sound; an effect that starts fades in from dry. At 0 the block fades to
  // dry, and the next block with the mix still at 0 stops and clears the effect and is left
  // untouched.
  virtual void processDryWet(float (*samples)[2], int frames, float bpm);
  // Parameter 0 is the on/off amount: above 0 runs the effect in place, else stops and clears.
  virtual void processNormal(float (*samples)[2], int frames, float bpm);
  // Whether processNormal runs the effect at its present amount; when not, the block is heard
  // as it came.
  bool onByAmount() { return getparam(0) > 0; }
  virtual void process(float (*samples)[2], int frames, float bpm) = 0;

  virtual int getparams();
  // Non-zero when name, value and unit were filled.
  virtual int getparamdetails(int parameter, char* name, char* value, char* unit);
  virtual int getparam(int parameter);
  virtual void setparam(int parameter, int value);

  virtual void callEditorRefreshFromIdle();
  virtual void callEditorSendMouse(int x, int y);
  virtual void callEditorRefreshRedrawAll();

  bool isRunning() const { return running_.load(std::memory_order_acquire) != 0; }
  void* owner() const { return owner_; }
  QVAudioSignalSource* source() const { return source_; }

 protected:
  // Any thread: asks the audio thread to forget the effect's history before its next block.
  void requestStateReset() { resetPending_.store(true, std::memory_order_release); }
  // Audio thread, at the start of a block: true once per request.
  bool takeStateResetRequest() {
    return resetPending_.load(std::memory_order_relaxed) && resetPending_.exchange(false, std::memory_order_acq_rel);
  }

 private:
  void* owner_;
  std::atomic<int> running_{0};
  std::atomic<float> dryWetMix_{1.0f};
  std::unique_ptr<float[][2]> scratch_;
  BlockRamp mixRamp_{0.0f};  // audio thread: the mix as heard
  QVAudioSignalSource* source_;
  std::atomic<bool> resetPending_{false};
};

// Knob (0 to 1) to a number of beats, for tempo-synced effects. Thresholds are strict.
float mapParamToBeats1_2__2(float x);   // 0.5, 1, 2
float mapParamToBeats1__16(float x);    // 1, 2, 4, 8, 16
float mapParamToBeats1_4__16(float x);  // 0.25 ... 16

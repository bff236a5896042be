// CQVMixer: turns up to 16 source channels, a microphone and the master-effects strip into
// the five output buses of one block: deck A, deck B, samplers/microphone, headphones, master.
// Channels 0 and 1 feed the deck buses, channel 2 only the headphones (the pre-listen player),
// channels 3 and up the sampler bus.
//
// Threads: GetOutputSignalForExternalMixer runs on the audio I/O thread and allocates, locks
// and logs nothing. Every setter runs on a GUI-side thread and stores atomics that the audio
// thread reads once per block; channel levels reach the program buses through a 100-frame
// multiplicative ramp, and every other level (master, monitor, microphone, balance, the
// headphones' cue and program amounts, talk-over, the direct deck gain) glides across the
// block from the value the last block ended on, so no knob steps the sound. The first block
// ever mixed starts at the levels as set. Channels are added at start-up, before
// the device runs. Meters are read and reset by the GUI without a lock (a torn pair between
// left and right is acceptable). Ownership: sources and the master-effects strip belong to
// the application; the mixer owns its channel buffers.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "dsp/BlockRamp.h"
#include "dsp/mixer/QVAudioSignalSource.h"

class CQVMixer {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kRampFrames = 100;
  static constexpr float kTalkOverFactor = 0.25118864f;  // -12 dB
  static constexpr float kMeterSilenceDb = -320.0f;
  static constexpr float kMeterFloorDb = -159.35f;
  static constexpr float kZeroGainDb = -318.7f;
  // Added to a meter's sums for every frame, so that silence measures a floor, not zero.
  static constexpr float kMeterOffset = 1e-25f;

  explicit CQVMixer(int blockFrames);
  CQVMixer(CQVMixer const&) = delete;
  CQVMixer& operator=(CQVMixer const&) = delete;

  int AddMixerChannel(QVAudioSignalSource* source);
  int AddMixerMicrophoneChannel(QVAudioSignalSource* source);
  // The strip that processes the master bus in place (a channel strip is a source too).
  void SetMasterFXChannel(QVAudioSignalSource* strip);

  void SetFadersTotalPositions(int positions);
  void SetFaderPosition(int channel, int position);
  void SetCuePFLFaderPosition(int channel, int position);
  void SetChannelGain(int channel, float db);
  float GetChannelGain(int channel) const;

  void SetMasterVolume(int position);
  void SetMonitorVolume(int position);
  void SetMicrophoneVolume(int position);
  void SetMasterGain(float db);
  void SetMonitorGain(float db);
  void SetMicrophoneGain(float db);
  float GetMasterGain() const { return master_.gainDb.load(); }
  float GetMonitorGain() const { return monitor_.gainDb.load(); }
  float GetMicrophoneGain() const { return microphone_.gainDb.load(); }

  void SetCrossfaderTotalPositions(int positions);
  void SetCrossfaderCurveStartPoint(int start, bool custom);
  void SetCrossfaderChannel(int sideA, int channel);
  void SetCrossfaderPosition(int position);
  // The position as last set: the side the listener hears, whatever a control shows.
  int GetCrossfaderPosition() const { return crossfaderPosition_.load(); }
  void SetCuePgmMixPosition(int position);
  void SetCuePFLMixPosition(int position);
  int GetCuePFLMixPosition() const { return cuePflMixPosition_.load(); }
  void SetVetoPgmMix(int channel, int veto);
  void SetEnableCrossfaderAndVolume(int on);
  void SetMonitorSplitMode(int mode);
  void SetMasterBalance(float balance);
  // Nothing in the application switches these on; they exist for the microphone path.
  void SetMicrophoneOn(int on) { microphoneOn_ = on; }
  void SetTalkOver(int on) { talkOver_ = on; }

  void VUGetMasterRms(float& left, float& right);
  void VUGetMicrophoneRms(float& left, float& right);
  void VUGetChannelRms(int channel, float& left, float& right);

  // The mix of one block. deckBuses points to the deck A and B bus pointers (either may be
  // null); samplerBus may be null unless the microphone is on; master is required. A null
  // phonesBus means nobody hears the headphones: their mix is not made, but their levels
  // still glide, so that once a bus is given again it carries what it would have all along.
  // A request above the block size is clamped to it (the device layer splits device blocks
  // so that this never happens) and the rest of each bus is silence.
  void GetOutputSignalForExternalMixer(float (**deckBuses)[2], float (*samplerBus)[2], float (*phonesBus)[2],
                                       float (*masterBus)[2], int frames);

  int blockFrames() const { return blockFrames_; }
  int channelCount() const { return channelCount_.load(std::memory_order_acquire); }
  float cueAmount() const { return cueAmount_.load(); }
  float programAmount() const { return programAmount_.load(); }
  float masterLevel() const { return master_.level.load(); }
  float leftBalance() const { return balanceLeft_.load(); }
  float rightBalance() const { return balanceRight_.load(); }
  float crossfaderLevelOf(int channel) const;
  float cueLevelOf(int channel) const;

 private:
  struct Meter {
    std::atomic<float> left{0.0f};
    std::atomic<float> right{0.0f};
    std::atomic<int> count{1};
    void add(float l, float r, int frames);
    void read(float& left, float& right);
  };

  // The ramp lives on the audio thread; setters publish the target it heads for.
  struct Ramp {
    std::atomic<double> published{1.0};
    double target = 1.0;
    double current = 1.0;
    double multiplier = 1.0;
    void follow();
    float next();
  };

  struct Channel {
    QVAudioSignalSource* source = nullptr;
    std::vector<float> buffer;
    std::atomic<float> gainFactor{1.0f};
    std::atomic<float> faderLevel{0.0f};
    std::atomic<int> faderPosition{0};
    std::atomic<float> cueLevel{0.0f};
    std::atomic<int> cuePosition{0};
    std::atomic<int> veto{0};
    std::atomic<float> crossfaderLevel{1.0f};
    std::atomic<int> crossfaderSide{-1};
    Meter meter;
    Ramp ramp;
    BlockRamp phones{0.0f};  // audio thread: cue level x gain x cue amount
    BlockRamp direct{1.0f};  // audio thread: the gain with crossfader and volume switched off
    bool silent = false;     // audio thread: this block's samples are all +0
  };

  // Master, monitor and microphone each have a position, a gain and the level they give.
  struct Level {
    std::atomic<int> position{127};
    std::atomic<float> gainDb{0.0f};
    std::atomic<float> level{1.0f};
  };

  bool validChannel(int channel) const { return channel >= 0 && channel < channelCount(); }
  void updateRampTarget(Channel& c);
  void recomputeLevel(Level& l);
  void setPosition(Level& l, int position);
  void setGain(Level& l, float db);
  void applyCrossfader();
  void applyCuePgm();

  // The block mix, in the order the buses depend on each other.
  void prepareChannels(int count);
  void mixChannel(int index, float (**deckBuses)[2], float (*samplerBus)[2], float (*masterBus)[2], int frames);
  void mixMicrophone(float (*samplerBus)[2], float (*phonesBus)[2], float (*masterBus)[2], int frames);
  void mixHeadphones(int count, float (*phonesBus)[2], float (*masterBus)[2], int frames);
  void finishMaster(float (*masterBus)[2], int frames);
  // Audio thread: a level's glide for this block (or, before the first block, its value).
  void follow(BlockRamp& ramp, float target, int frames) const;

  int blockFrames_;
  // [n]: what n frames of silence add to a meter's sums, so that a silent channel (most
  // samplers, most of the time) skips the pass that flushes and measures its block.
  std::vector<float> silentMeterSums_;
  std::array<Channel, kMaxChannels> channels_;
  std::atomic<int> channelCount_{0};

  Level master_, monitor_, microphone_;
  std::atomic<float> balance_{0.0f};
  std::atomic<float> balanceLeft_{1.0f};
  std::atomic<float> balanceRight_{1.0f};

  std::atomic<int> faderPositions_{128};
  std::atomic<double> faderK_{0.0};

  std::atomic<int> monitorSplitMode_{0};
  std::atomic<float> cueAmount_{1.0f};
  std::atomic<float> programAmount_{0.0f};
  std::atomic<int> cuePflMixPosition_{0};
  std::atomic<int> cuePgmMixPosition_{0};
  std::atomic<int> crossfaderAndVolumeOn_{1};

  std::atomic<double> crossfaderK_{0.0};
  std::atomic<int> crossfaderPositions_{128};
  std::atomic<int> crossfaderPosition_{0};
  std::atomic<int> crossfaderStart_{0};
  std::atomic<bool> customCurve_{false};
  std::array<std::array<float, 128>, 2> customCurves_{};  // nothing fills them

  Meter masterMeter_, microphoneMeter_;
  std::atomic<int> microphoneOn_{0};
  std::atomic<int> talkOver_{0};
  QVAudioSignalSource* microphoneSource_ = nullptr;
  std::vector<float> microphoneBuffer_;
  std::atomic<QVAudioSignalSource*> masterFx_{nullptr};

  // Audio thread: the levels as heard.
  bool mixedBefore_ = false;
  BlockRamp masterRamp_{1.0f};
  BlockRamp programRamp_{1.0f};  // the master level on the deck and sampler buses, with talk-over
  BlockRamp talkOverRamp_{1.0f};
  BlockRamp microphoneRamp_{1.0f};
  BlockRamp monitorRamp_{1.0f};
  BlockRamp programAmountRamp_{0.0f};
  BlockRamp balanceRamp_[2] = {BlockRamp(1.0f), BlockRamp(1.0f)};
};

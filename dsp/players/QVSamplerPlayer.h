// QVSamplerPlayer: one sample slot. A short sound (at most 30 s) is held whole in memory as
// float stereo and played once or looped at a chosen speed, optionally matched in tempo and
// beat phase to the master deck when started, through a cut-off filter. A slot can also record
// the program output into a file of its own. The application makes its slots with `create`
// and adds each as a mixer channel.
//
// Threads. Loading, closing and every setter run on GUI threads; a per-slot mutex serialises
// them with each other, and the audio thread never takes it. GetSamples and BeforeGetSamples
// run on the audio thread and never allocate, free, lock, log or wait; audioRecCallback runs
// there too, inside the recording tap.
//
// Hand-over. The sample is built complete off the audio thread and published with one atomic
// store; closing unpublishes it with an exchange and hands it to the audio retire list, which
// frees it once the callback that may still read it has ended. The GUI never writes the play
// position or the filter state the renderer owns: it posts requests (a wanted position, a
// filter clear) that the renderer takes at the start of its next block. Starting and stopping
// bump a generation count kept beside the playing bit, so a one-shot that ends in the same
// block as a restart cannot cancel the restart.
//
// Ownership: the slot owns its codec, filter, recorder and sample. Slots made by `create` are
// listed in a class-wide table read by the recording tap; a slot leaves the table when it is
// destroyed, which the application does only after the audio device has stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "codecs/QVCodecMakers.h"
#include "common/QVString.h"
#include "dsp/mixer/QVAudioSignalSource.h"
#include "dsp/players/QVSyncTarget.h"

class CIIRFilter;
class QVAudioRecorder;
class QVMasterCodec;

class QVSamplerPlayer : public QVAudioSignalSource {
 public:
  static constexpr int kMaxSamplers = 64;
  static constexpr int kMaxFrames = 1323000;  // 30 s
  static constexpr int kCodecPlayerId = 50;
  static constexpr int kReadPieceFrames = 44100;
  static constexpr float kFramesPerMinute = 2646000.0f;  // 60 s at 44100 Hz
  // A stop is never cut: the sound goes on from where it was and fades out over this many
  // frames before the rewind is taken.
  static constexpr int kStopFadeFrames = 64;

  // Called on the audio thread with (0, slot index, -1) when a one-shot sample ends.
  using EndCallback = void (*)(int, int, int);
  // The deck that leads the mix, or null (the application's master-deck choice).
  using MasterDeckProvider = QVSyncTarget* (*)();

  // Null when kMaxSamplers slots exist.
  static QVSamplerPlayer* create(int index);
  static int getTotalSamplers();
  static QVSamplerPlayer* getSampler(int tableIndex);
  static void setMasterDeckProvider(MasterDeckProvider provider);
  // Audio thread: hands the master output to every listed slot whose recorder records.
  static void audioRecCallback(float* frames, int count, int channels);

  explicit QVSamplerPlayer(int index);
  // Decodes files with `makers` instead of the build's decoders.
  QVSamplerPlayer(int index, QVCodecMakers const& makers);
  ~QVSamplerPlayer() override;
  QVSamplerPlayer(QVSamplerPlayer const&) = delete;
  QVSamplerPlayer& operator=(QVSamplerPlayer const&) = delete;

  int Open(QVString const& path);  // 1 loaded, 0 failed (the slot is then empty)
  int Open(float const* frames, int count);
  void Close();

  void SetPlaying(int on);
  int GetPlaying() const;
  void SetCurrentPos(int frame);
  void SetSpeed(double speed);
  double GetSpeed() const { return speed_.load(std::memory_order_relaxed); }
  void SetLooping(int on) { looping_.store(on, std::memory_order_relaxed); }
  void SetAutoSync(int on) { autoSync_.store(on, std::memory_order_relaxed); }
  void SetTotalBeats(int beats) { totalBeats_.store(beats, std::memory_order_relaxed); }
  void SetOnSampleEnd(EndCallback callback) { onSampleEnd_.store(callback, std::memory_order_release); }
  int GetDirection() const { return 1; }  // nothing plays a slot backwards
  int GetPitch() const { return pitch_.load(std::memory_order_relaxed); }
  int GetSlotIndex() const { return slotIndex_; }
  QVString GetName();
  // The sample's loudness for drawing: the peak of each `framesPerCell` frames, 0..1; empty
  // without a sample. GUI threads.
  std::vector<float> peakEnvelope(int framesPerCell);

  void setCutoffFilter(bool lowPass, float frequency, float resonance);

  // Tempo match with the deck and a phase request for the next callback's pass 1.
  void SyncDeckToOtherDeck(QVSyncTarget* deck);
  // Audio thread (pass 1), also usable from a GUI thread while the slot is not rendered.
  void GetNearestBeatsInfo(int& position, int& beatSize, float& phase, int& beatIndex);
  void AdvanceDeckPosition(float delta);

  bool startStopRecordingFromAudioRecCallback(bool start, QVString const& path);
  float getRecordingTime();
  QVString getRecordingFilename();

  // QVAudioSignalSource
  void GetSamples(float* samples, int frames) override;
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override;
  int GetCurrentPos() override;
  int GetLength() override;
  void BeforeGetSamples(int pass) override;

 private:
  // A sample as published to the renderer: never changed once published.
  struct Sample {
    explicit Sample(int frameCount) : length(frameCount), frames(new float[size_t(frameCount) * 2]()) {}
    int const length;
    std::unique_ptr<float[]> const frames;  // interleaved stereo
  };

  // Control word: bit 0 playing, the rest a count of starts and stops from GUI threads.
  static constexpr uint64_t kPlayingBit = 1;
  static constexpr uint64_t kGenerationStep = 2;

  void setPlayingBit(bool on);
  void requestPosition(double frame);
  void closeLocked();
  // Publishes a complete sample and resets the transport.
  void publish(std::unique_ptr<Sample> sample);
  bool readFile(QVString const& path, std::unique_ptr<Sample>& out);
  void trimToMixPoints(QVString const& path, int fileFrames, int& first, int& count) const;
  void syncLocked(QVSyncTarget* deck);
  void tryToSyncToOtherDeck();
  // Renderer side: takes the GUI's pending requests.
  void takeRequests();
  // Renders from the play position; false when a one-shot ended in the block (which then
  // stops the slot, unless `fadingOut`: the slot is already stopped).
  bool renderBlock(Sample const& sample, float* out, int frames, uint64_t control, bool fadingOut = false);
  void renderStopFade(Sample const& sample, float* out, int frames, uint64_t control);
  void endOneShot(uint64_t control, double restartAt);
  void filterBlock(float* out, int frames);

  int const slotIndex_;
  std::unique_ptr<QVMasterCodec> codec_;
  std::unique_ptr<CIIRFilter> filter_;
  std::mutex controlLock_;  // GUI threads only
  QVString name_;           // under controlLock_

  std::atomic<Sample*> sample_{nullptr};
  std::atomic<int> length_{0};
  std::atomic<uint64_t> control_{0};
  std::atomic<double> requestedPosition_;  // NaN: none
  std::atomic<double> position_{0.0};      // written by the renderer only
  std::atomic<double> speed_{1.0};
  std::atomic<double> usedSpeed_{1.0};
  std::atomic<int> looping_{0};
  std::atomic<int> autoSync_{0};
  std::atomic<int> totalBeats_{0};
  std::atomic<int> pitch_{0};
  std::atomic<int> syncRequested_{0};
  std::atomic<QVSyncTarget*> syncTarget_{nullptr};
  std::atomic<EndCallback> onSampleEnd_{nullptr};

  std::atomic<bool> filterChanged_{true};
  std::atomic<bool> filterClearRequested_{false};
  std::atomic<bool> filterLowPass_{false};
  std::atomic<float> filterFrequency_{-1.0f};
  std::atomic<float> filterResonance_{0.707f};

  std::atomic<QVAudioRecorder*> recorder_{nullptr};

  // Audio thread only: the last block sounded, and the frames of a stop's fade still to come.
  bool renderedPlaying_ = false;
  int stopFadeLeft_ = 0;
};

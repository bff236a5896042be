// QVAudioEngine: the whole audio engine, built the way the application builds it at start-up
// and taken down the way it takes it down at shutdown. The application's start-up makes one;
// tests and benchmarks make their own and open a device on it.
//
// What it holds, in the order it is built: the two decks; four deck live inputs (the first two
// tied to decks A and B) and the microphone input; the strips registry and the channel strips
// of deck A, deck B, the microphone and the master bus; the pre-listen player; the broadcast
// output; the mixer; the audio output (device, routing, master recorder and limiter); then the
// mixer set-up: deck strips on channels 0 and 1, the pre-listen player on channel 2, the
// microphone strip, the master-effects strip, and the eight samplers on channels 3 to 10.
//
// Threads: teardown and every accessor on the main thread; the build too, or on a thread of its
// own that hands the finished engine over (QVAudioEngineBuild). Each deck starts its own
// streaming thread. Opening a device on output() starts the audio I/O thread, which runs the
// mixer and everything it reads. Teardown unloads the decks (waiting for each to close its
// track), removes the recording tap and deletes the audio output before anything else, so no
// callback outlives the objects it reads. The recording tap is installed last, as the
// application does.
//
// Ownership: the engine owns every object listed above. Nothing in it keeps a GUI object: the
// main window is an opaque owner handed to the strips' effects.
#pragma once

#include <memory>

#include "common/QVString.h"

class CLiveInputSource;
class CQVMixer;
class CQVMixerChannel;
class QVAudioBroadcast;
class QVAudioMultiOutput;
class QVPreviewPlayer;
class QVSamplerPlayer;
class CSoundSource;

class QVAudioEngine {
 public:
  static constexpr int kDecks = 2;
  static constexpr int kDeckInputs = 4;
  static constexpr int kSamplers = 8;
  static constexpr int kMixerBlockFrames = 22050;
  static constexpr int kLiveInputFrames = 4410;
  static constexpr int kPreviewChannel = 2;
  static constexpr int kFirstSamplerChannel = 3;
  // Where the crossfader knob starts (0 is deck A's side).
  static constexpr int kCrossfaderStart = 63;
  // How long teardown waits for a deck to close its track.
  static constexpr int kDeckCloseWaitMs = 5000;

  QVAudioEngine(QVString const& appDataFolder, void* mainWindow);
  ~QVAudioEngine();
  QVAudioEngine(QVAudioEngine const&) = delete;
  QVAudioEngine& operator=(QVAudioEngine const&) = delete;

  // The recording tap over the master bus, before the limiter (audioVideoRecCallback).
  void installRecordingTap();
  void removeRecordingTap();

  // Unloads every deck that has a track and waits until each has closed it (at most
  // kDeckCloseWaitMs each); true when all closed in time.
  bool closeAllOpenedDecks();

  CSoundSource& deck(int index) { return *decks_[index]; }
  CQVMixer& mixer() { return *mixer_; }
  QVAudioMultiOutput& output() { return *output_; }
  CLiveInputSource& deckInput(int index) { return *deckInputs_[index]; }
  CLiveInputSource& microphoneInput() { return *microphoneInput_; }
  CQVMixerChannel& deckStrip(int deck) { return *deckStrips_[deck]; }
  CQVMixerChannel& microphoneStrip() { return *microphoneStrip_; }
  CQVMixerChannel& masterEffectsStrip() { return *masterEffectsStrip_; }
  QVPreviewPlayer& preview() { return *preview_; }
  QVSamplerPlayer& sampler(int index) { return *samplers_[index]; }
  QVAudioBroadcast& broadcast() { return *broadcast_; }

 private:
  void setUpMixer();

  std::unique_ptr<CSoundSource> decks_[kDecks];
  std::unique_ptr<CLiveInputSource> deckInputs_[kDeckInputs];
  std::unique_ptr<CLiveInputSource> microphoneInput_;
  std::unique_ptr<CQVMixerChannel> deckStrips_[kDecks];
  std::unique_ptr<CQVMixerChannel> microphoneStrip_;
  std::unique_ptr<CQVMixerChannel> masterEffectsStrip_;
  std::unique_ptr<QVPreviewPlayer> preview_;
  std::unique_ptr<QVAudioBroadcast> broadcast_;
  std::unique_ptr<CQVMixer> mixer_;
  std::unique_ptr<QVAudioMultiOutput> output_;
  std::unique_ptr<QVSamplerPlayer> samplers_[kSamplers];
};

// The recording tap (audio I/O thread, once per callback): the master bus, interleaved stereo,
// after the mix and before the limiter, goes to the broadcast output and to every sampler that
// records. user is the engine. Leaves the block as it is and returns count.
int audioVideoRecCallback(float* frames, int count, int channels, void* user);

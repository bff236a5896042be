/*
 * Builds the audio objects, wires them to the mixer and takes them down again. Sound goes from the
 * decks and live inputs through their strips into the mixer, which the audio output is built on;
 * the recording callback then passes the mixed block to the video recorder, the broadcast and the
 * samplers. Later objects are given bare pointers to earlier ones, so construction runs from the
 * sources to the output, and destruction unloads the decks, then begins with the output.
 */
#include "main_dj/engine/QVAudioEngine.h"

#include <chrono>

#include "codecs/QVAudioBroadcast.h"
#include "codecs/QVCodecBase.h"
#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "dsp/deck/CSoundSource.h"
#include "dsp/live/CLiveInputSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "dsp/players/QVPreviewPlayer.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "soundio/QVAudioMultiOutput.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppState.h"
#include "codecs/videorecorder/QVVideoRecorder.h"

namespace {

constexpr int kFullFader = 127;
constexpr int kSamplerCueFader = 110;
constexpr int kFaderPositions = 128;
constexpr int kCrossfaderPositions = 128;
constexpr int kCrossfaderCurveStart = 50;
// The path of the load request that unloads a deck.
constexpr char const* kUnloadPath = "---$";
constexpr int kCloseWaitStepMs = 5;

}  // namespace

QVAudioEngine::QVAudioEngine(QVString const& appDataFolder, void* mainWindow) {
  for (int deck = 0; deck < kDecks; ++deck) decks_[deck] = std::make_unique<CSoundSource>(deck, appDataFolder);
  // The first two live inputs can follow decks A and B by timecode; the other two have no deck.
  for (int i = 0; i < kDeckInputs; ++i)
    deckInputs_[i] = std::make_unique<CLiveInputSource>(i < kDecks ? decks_[i].get() : nullptr, kLiveInputFrames);
  microphoneInput_ = std::make_unique<CLiveInputSource>(nullptr, kLiveInputFrames);

  // Runs before the first strip is made, and DeinitializeMixerChannels runs after the last is
  // destroyed, so every strip lives between the two calls.
  InitializeMixerChannels();
  for (int deck = 0; deck < kDecks; ++deck)
    deckStrips_[deck] = std::make_unique<CQVMixerChannel>(decks_[deck].get(), mainWindow, CQVMixerChannel::kFullStrip);
  microphoneStrip_ =
      std::make_unique<CQVMixerChannel>(microphoneInput_.get(), mainWindow, CQVMixerChannel::kFullStrip);
  masterEffectsStrip_ = std::make_unique<CQVMixerChannel>(nullptr, mainWindow, CQVMixerChannel::kPlainStrip);

  preview_ = std::make_unique<QVPreviewPlayer>(0, 1, 0);
  broadcast_ = std::make_unique<QVAudioBroadcast>();
  mixer_ = std::make_unique<CQVMixer>(kMixerBlockFrames);
  CLiveInputSource* deckInputs[kDeckInputs];
  for (int i = 0; i < kDeckInputs; ++i) deckInputs[i] = deckInputs_[i].get();
  output_ = std::make_unique<QVAudioMultiOutput>(mixer_.get(), deckInputs, microphoneInput_.get(), nullptr);
  // The channels are wired before the constructor returns, so before a caller can reach output()
  // and open a device.
  setUpMixer();
}

// The fixed channel numbers used below depend on the order of the AddMixerChannel calls. A channel
// added ahead of the preview player would shift kPreviewChannel and make the settings for channels
// 0 and 1 reach the wrong source.
void QVAudioEngine::setUpMixer() {
  CQVMixer& m = *mixer_;
  m.AddMixerChannel(deckStrips_[0].get());
  m.AddMixerChannel(deckStrips_[1].get());
  m.AddMixerChannel(preview_.get());
  m.AddMixerMicrophoneChannel(microphoneStrip_.get());
  m.SetMasterFXChannel(masterEffectsStrip_.get());
  for (int i = 0; i < kSamplers; ++i) {
    samplers_[i].reset(QVSamplerPlayer::create(i));
    // The number the mixer returns is used for the sampler's settings, so they follow the sampler
    // even if the channel order changes.
    int const channel = m.AddMixerChannel(samplers_[i].get());
    m.SetVetoPgmMix(channel, 1);
    m.SetFaderPosition(channel, kFullFader);
    m.SetCuePFLFaderPosition(channel, kSamplerCueFader);
  }
  m.SetVetoPgmMix(kPreviewChannel, 1);
  m.SetFadersTotalPositions(kFaderPositions);
  m.SetCrossfaderTotalPositions(kCrossfaderPositions);
  m.SetCrossfaderCurveStartPoint(kCrossfaderCurveStart, false);
  m.SetCrossfaderChannel(1, 0);
  m.SetCrossfaderChannel(0, 1);
  m.SetCuePFLFaderPosition(kPreviewChannel, kFullFader);
  m.SetFaderPosition(0, kFullFader);
  m.SetFaderPosition(1, kFullFader);
  // With 128 positions, 0 to 127, the start value 63 is one of the two middle steps.
  m.SetCrossfaderPosition(kCrossfaderStart);
}

QVAudioEngine::~QVAudioEngine() {
  closeAllOpenedDecks();
  removeRecordingTap();
  // The device stops with the audio output: from here on nothing runs on the audio thread.
  output_.reset();
  broadcast_.reset();
  // The mixer goes before the samplers, the preview player and the strips, because it was given
  // bare pointers to all of them.
  mixer_.reset();
  for (auto& sampler : samplers_) sampler.reset();
  preview_.reset();
  for (auto& strip : deckStrips_) strip.reset();
  microphoneStrip_.reset();
  masterEffectsStrip_.reset();
  DeinitializeMixerChannels();
  microphoneInput_.reset();
  for (auto& input : deckInputs_) input.reset();
  // The decks go last, since their strips and the first two live inputs were given pointers to
  // them.
  for (auto& deck : decks_) deck.reset();
}

bool QVAudioEngine::closeAllOpenedDecks() {
  QVLOG(" - - - closeAllOpenedDecks - - - ");
  bool all = true;
  for (auto& deck : decks_) {
    // A deck without a length has no track, so there is nothing to unload or wait for.
    if (deck->GetLength() <= 0) continue;
    // The closed mark is cleared before the request is made, so the wait below sees this unload
    // and not an earlier one.
    deck->resetClosed();
    QVCodecBase::OpenStruct unload;
    unload.path = QVString(kUnloadPath);
    if (deck->OpenFileName(&unload, nullptr) == 0) {
      all = false;  // a load is already pending; the deck closes with its destructor
      continue;
    }
    // The streaming thread marks the deck closed before it has finished the unload request;
    // only once the request is gone too can the deck take the next load.
    auto const done = [&deck] {
      return deck->isClosed() && !deck->isLoadPending();
    };
    // Each deck gets a deadline of its own, so two decks that both fail to close hold the caller
    // for about 10 seconds.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeckCloseWaitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) QVThread::sleep_ms(kCloseWaitStepMs);
    // Tested once more because the deck may have finished during the last sleep before the
    // deadline.
    if (!done()) {
      QVLOG("error - deck %d did not close its track within %d ms", deck->deckIndex(), kDeckCloseWaitMs);
      all = false;
    } else {
      QVLOG("deck %d is closed", deck->deckIndex());
    }
  }
  return all;
}

void QVAudioEngine::installRecordingTap() { output_->setAudioRecordingCallback(&audioVideoRecCallback, this); }

void QVAudioEngine::removeRecordingTap() {
  // The test makes this a no-op when there is no output.
  if (output_) output_->setAudioRecordingCallback(nullptr, nullptr);
}

int audioVideoRecCallback(float* frames, int count, int channels, void* user) {
  // putAudioSamples is given no channel count, so only stereo blocks are passed to it.
  if (appState().objects.videoRecorder != nullptr && channels == 2) appState().objects.videoRecorder->putAudioSamples(frames, count);
  // A null user leaves out the broadcast alone; the recorder and the samplers still get the block.
  if (auto* engine = static_cast<QVAudioEngine*>(user)) engine->broadcast().putSamples(frames, count);
  QVSamplerPlayer::audioRecCallback(frames, count, channels);
  return count;
}

// Construction, device choice, routing tables, the limiter switch, the recording tap and the
// master recording of QVAudioMultiOutput: main thread (routes also from the render thread).
#include "soundio/QVAudioMultiOutput.h"

#include <cstring>

#include "common/QVRingBuffer.h"
#include "dsp/effects/CEffectDynamics.h"
#include "dsp/live/CLiveInputSource.h"
#include "soundio/QVAudioIO.h"
#include "soundio/QVMasterRecorder.h"

// Both sides of a route travel in one atomic, so a callback cannot pair an old left channel with a
// new right one.
static_assert(std::atomic<QVAudioMultiOutput::Route>::is_always_lock_free,
              "routes are read on the audio thread and must not take a lock");

namespace {

constexpr int kLimiterPreset = 2;

}  // namespace

// With 4 channels, route 2 gives the pair (2, 3), route 3 gives channel 0 alone and route 6
// channel 3. There is no upper limit: route 7 names channel 4, which the callbacks skip because
// the device does not reach it.
QVAudioMultiOutput::Route QVAudioMultiOutput::routeFromNumber(int route, int channels) {
  if (route < 1) return {};
  int pairs = channels / 2;
  if (route <= pairs) return {2 * route - 2, 2 * route - 1};
  int channel = route - 1 - pairs;
  return {channel, channel};
}

QVAudioMultiOutput::QVAudioMultiOutput(CQVMixer* mixer, CLiveInputSource** deckInputs,
                                       CLiveInputSource* microphoneInput, QVSimpleMixZone** zones)
    : QVAudioMultiOutput(mixer, deckInputs, microphoneInput, zones, makeMasterRecorder()) {}

QVAudioMultiOutput::QVAudioMultiOutput(CQVMixer* mixer, CLiveInputSource** deckInputs,
                                       CLiveInputSource* microphoneInput, QVSimpleMixZone** zones,
                                       std::unique_ptr<QVMasterRecorder> recorder)
    : mixer_(mixer),
      microphoneInput_(microphoneInput),
      recorder_(std::move(recorder)),
      zones_(zones),
      limiter_(std::make_unique<CEffectDynamics>(this, nullptr)) {
  // Without the array both deck inputs stay null, and fillLiveInput passes over them.
  if (deckInputs != nullptr) {
    deckInputs_[kDeckA] = deckInputs[kDeckA];
    deckInputs_[kDeckB] = deckInputs[kDeckB];
  }
  for (Bus* bus : {&deckABus_, &deckBBus_, &samplerBus_, &headphoneBus_, &masterBus_, &headphoneOut_}) {
    *bus = std::make_unique<float[][2]>(kBusFrames);
    std::memset(bus->get(), 0, sizeof(float[2]) * kBusFrames);
  }
  limiter_->setparam(0, kLimiterPreset);
  // At 8 bytes a stereo frame, 153600 bytes are 19200 frames, or two full buses.
  headphoneRing_ = std::make_unique<QVRingBuffer>(kHeadphoneRingBytes, false);
}

QVAudioMultiOutput::~QVAudioMultiOutput() {
  // The devices go first: once they are deleted no callback can touch what follows.
  headphones_.reset();
  device_.reset();
  stopRecording();
}

int QVAudioMultiOutput::updateAudioDevices(int outputIndex, int inputIndex, int frames, void* user, int force) {
  // The same index on both sides counts as no separate input.
  if (inputIndex == outputIndex) inputIndex = -1;
  if (force || outputIndex != outputIndex_ || inputIndex != inputIndex_ || frames != bufferFrames_) {
    // Replaces the remembered names and clears the lost flag, so pollDevices stops trying to bring
    // back the earlier choice.
    remember(wantedMain_, outputIndex, inputIndex, frames);
    openMainDevice(outputIndex, inputIndex, frames);
  }
  bufferFrames_ = frames;
  user_ = user;
  // The result is 1 even when the device did not open; isPlaying tells whether it did.
  return 1;
}

int QVAudioMultiOutput::reinitAudioDevices() {
  // The indexes are unchanged, so only the force flag gets past the comparison and reopens the
  // device.
  updateAudioDevices(outputIndex_, inputIndex_, bufferFrames_, user_, 1);
  return 1;
}

int QVAudioMultiOutput::getLatency() const { return device_ ? device_->getLatency() : 0; }

// The number is resolved against the channel count of the device open now. Opening another device
// does not recompute stored routes, so they have to be set again to follow a new count.
void QVAudioMultiOutput::updateRoutingForOutputDeck(int deck, int route) {
  if (deck != kDeckA && deck != kDeckB) return;
  outRoutes_[deck].store(routeFromNumber(route, outputChannels_));
  updateFullyInternal();
}

void QVAudioMultiOutput::updateRoutingForOutputSamplerMic(int route) {
  outRoutes_[kSamplerMic].store(routeFromNumber(route, outputChannels_));
  updateFullyInternal();
}

void QVAudioMultiOutput::updateRoutingForOutputHeadphones(int route) {
  // A separate headphone device has its own count: route 2 is the pair (2, 3) on 4 channels but
  // channel 0 alone on 2.
  int channels = headphonesApart_.load(std::memory_order_relaxed) ? headphoneChannels_ : outputChannels_;
  outRoutes_[kHeadphones].store(routeFromNumber(route, channels));
}

void QVAudioMultiOutput::updateRoutingForInputDeck(int deck, int route) {
  if (deck != kDeckA && deck != kDeckB) return;
  inRoutes_[deck].store(routeFromNumber(route, inputChannels_));
}

void QVAudioMultiOutput::updateRoutingForInputMic(int route) {
  inRoutes_[kMicrophone].store(routeFromNumber(route, inputChannels_));
}

void QVAudioMultiOutput::updateFullyInternal() {
  Route a = outRoutes_[kDeckA].load();
  // Routes 1, 1, 1 on a stereo device turn this on, and routeBuses then sends the master bus alone
  // to that pair. One differing route, or a shared mono one, keeps the buses separate.
  bool on = a.isStereo() && outRoutes_[kDeckB].load() == a && outRoutes_[kSamplerMic].load() == a;
  fullyInternal_.store(on ? 1 : 0, std::memory_order_relaxed);
}

void QVAudioMultiOutput::setLimiter(bool on) {
  if (on)
    limiter_->start();  // start clears the limiter's history first
  else
    limiter_->stop();
}

void QVAudioMultiOutput::setAudioRecordingCallback(RecordingCallback callback, void* user) {
  // Callback and user pointer are queued as one item, so they change together. A null callback
  // removes the tap, as renderPiece skips it.
  newTaps_.push(Tap{callback, user});
}

bool QVAudioMultiOutput::startRecording(char const* path) {
  if (!recorder_ || path == nullptr || recording_.load(std::memory_order_relaxed)) return false;
  // Cleared before recording_ is raised, so an error from the very first block is not wiped out.
  recordingError_.store(false, std::memory_order_relaxed);
  bool opened = recorder_->open(QVString(path));
  // The release pairs with the acquire in renderPiece: an audio thread that sees true also sees
  // the opened recorder.
  recording_.store(opened, std::memory_order_release);
  return opened;
}

void QVAudioMultiOutput::stopRecording() {
  if (!recorder_) return;
  // Lowered before the close: renderPiece reads the flag again when putSamples returns 0, so a
  // block caught by the stop is not reported as a write error.
  recording_.store(false, std::memory_order_release);
  recorder_->close();
}

bool QVAudioMultiOutput::canRecordMp3() const { return recorder_ && recorder_->writesMp3(); }

float QVAudioMultiOutput::getRecordingTime() { return recorder_ ? recorder_->getSeconds() : 0.0f; }

// The device callbacks of QVAudioMultiOutput: audio I/O thread only. Nothing here allocates,
// frees, locks, waits or logs.
#include <algorithm>
#include <cstring>

#include "common/QVRingBuffer.h"
#include "dsp/effects/CEffectDynamics.h"
#include "dsp/live/CLiveInputSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "soundio/QVAudioMultiOutput.h"
#include "soundio/QVMasterRecorder.h"

namespace {

bool reaches(int channel, int channels) { return channel >= 0 && channel < channels; }

// Adds a stereo bus to the device channels of its route. Routes computed for an earlier,
// wider device may name channels this one lacks; those sides are skipped.
void addRouted(float* out, int frames, int channels, QVAudioMultiOutput::Route route, float const (*bus)[2]) {
  if (route.isMono()) {
    if (!reaches(route.left, channels)) return;
    for (int f = 0; f < frames; ++f) out[f * channels + route.left] += 0.5f * (bus[f][0] + bus[f][1]);
    return;
  }
  if (reaches(route.left, channels))
    for (int f = 0; f < frames; ++f) out[f * channels + route.left] += bus[f][0];
  if (reaches(route.right, channels))
    for (int f = 0; f < frames; ++f) out[f * channels + route.right] += bus[f][1];
}

}  // namespace

int QVAudioMultiOutput::callbackSamplesToBePlayed(float* samples, int frames, int channels, void* object) {
  return static_cast<QVAudioMultiOutput*>(object)->samplesToBePlayed(samples, frames, channels);
}

int QVAudioMultiOutput::callbackSamplesRecorded(float* samples, int frames, int channels, void* object) {
  return static_cast<QVAudioMultiOutput*>(object)->samplesRecorded(samples, frames, channels);
}

int QVAudioMultiOutput::callbackHeadphonesToBePlayed(float* samples, int frames, int channels, void* object) {
  return static_cast<QVAudioMultiOutput*>(object)->headphonesToBePlayed(samples, frames, channels);
}

void QVAudioMultiOutput::takeOverNewTap() {
  // Several installs since the last callback: the latest wins.
  Tap latest;
  bool any = false;
  while (newTaps_.try_dequeue(latest)) any = true;
  if (any) tap_ = latest;
}

int QVAudioMultiOutput::samplesToBePlayed(float* out, int frames, int channels) {
  if (frames <= 0 || channels <= 0) return 0;
  std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(channels));
  // Before anything else of this callback: a tap installed while it runs waits for the next.
  takeOverNewTap();
  if (mixer_ == nullptr) return 0;
  int piece = std::min(kBusFrames, mixer_->blockFrames());
  mainBlockFrames_.store(frames, std::memory_order_relaxed);
  for (int done = 0; done < frames; done += piece)
    renderPiece(out + static_cast<size_t>(done) * channels, std::min(piece, frames - done), channels);
  return frames;
}

void QVAudioMultiOutput::renderPiece(float* out, int frames, int channels) {
  float (*master)[2] = masterBus_.get();
  float (*decks[2])[2] = {deckABus_.get(), deckBBus_.get()};
  // Headphones routed to no channel of this device, and no device of their own: the mixer
  // skips their mix, and the bus holds silence should the routing change within the block.
  Route const phones = outRoutes_[kHeadphones].load(std::memory_order_relaxed);
  bool const phonesHeard = headphonesApart_.load(std::memory_order_relaxed) || reaches(phones.left, channels) ||
                           reaches(phones.right, channels);
  if (!phonesHeard) std::memset(headphoneBus_.get(), 0, sizeof(float[2]) * static_cast<size_t>(frames));
  mixer_->GetOutputSignalForExternalMixer(decks, samplerBus_.get(), phonesHeard ? headphoneBus_.get() : nullptr,
                                          master, frames);

  // The tap and the recorder hear the master bus before the limiter.
  if (tap_.callback != nullptr) tap_.callback(&master[0][0], frames, 2, tap_.user);
  if (recording_.load(std::memory_order_acquire) && recorder_->putSamples(&master[0][0], frames) == 0 &&
      recording_.load(std::memory_order_relaxed))
    recordingError_.store(true, std::memory_order_release);

  limiter_->process(master, frames, 0.0f);
  routeBuses(out, frames, channels);
  sendHeadphones(frames);
}

void QVAudioMultiOutput::sendHeadphones(int frames) {
  if (!headphonesApart_.load(std::memory_order_relaxed)) return;
  // A full ring means the headphone device is closed or far behind: the block is dropped.
  headphoneRing_->putBlock(headphoneBus_.get(), frames * static_cast<int>(sizeof(float[2])));
}

int QVAudioMultiOutput::headphonesToBePlayed(float* out, int frames, int channels) {
  if (frames <= 0 || channels <= 0) return 0;
  std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(channels));
  frames = std::min(frames, kBusFrames);
  int const frameBytes = static_cast<int>(sizeof(float[2]));
  int available = headphoneRing_->getUsed() / frameBytes;
  // The two devices run on their own clocks: when the main one runs ahead, the backlog beyond
  // two of its blocks is dropped so the headphones stay close to the master.
  int allowed = 2 * mainBlockFrames_.load(std::memory_order_relaxed) + frames;
  if (available > allowed) {
    headphoneRing_->getBlock(nullptr, (available - allowed) * frameBytes, 0);
    available = allowed;
  }
  int taken = std::min(frames, available);
  float (*bus)[2] = headphoneOut_.get();
  // What the ring cannot give (a device starting, or the main one behind) is silence.
  headphoneRing_->getBlock(bus, taken * frameBytes, frames * frameBytes);
  addRouted(out, frames, channels, outRoutes_[kHeadphones].load(std::memory_order_relaxed), bus);
  return frames;
}

void QVAudioMultiOutput::routeBuses(float* out, int frames, int channels) {
  if (fullyInternal_.load(std::memory_order_relaxed)) {
    // One stereo pair carries everything: the master bus, with its effects, limiter and
    // balance, goes there instead of the separate deck and sampler buses.
    addRouted(out, frames, channels, outRoutes_[kDeckA].load(std::memory_order_relaxed), masterBus_.get());
  } else {
    addRouted(out, frames, channels, outRoutes_[kDeckA].load(std::memory_order_relaxed), deckABus_.get());
    addRouted(out, frames, channels, outRoutes_[kDeckB].load(std::memory_order_relaxed), deckBBus_.get());
    addRouted(out, frames, channels, outRoutes_[kSamplerMic].load(std::memory_order_relaxed), samplerBus_.get());
  }
  if (!headphonesApart_.load(std::memory_order_relaxed))
    addRouted(out, frames, channels, outRoutes_[kHeadphones].load(std::memory_order_relaxed), headphoneBus_.get());
}

int QVAudioMultiOutput::samplesRecorded(float* in, int frames, int channels) {
  CLiveInputSource* deckA = deckInputs_[kDeckA];
  CLiveInputSource* deckB = deckInputs_[kDeckB];
  if (deckA == nullptr && deckB == nullptr && microphoneInput_ == nullptr) return 0;
  if (frames <= 0) return 0;
  fillLiveInput(deckA, inRoutes_[kDeckA].load(std::memory_order_relaxed), in, frames, channels);
  fillLiveInput(deckB, inRoutes_[kDeckB].load(std::memory_order_relaxed), in, frames, channels);
  fillLiveInput(microphoneInput_, inRoutes_[kMicrophone].load(std::memory_order_relaxed), in, frames, channels);
  return frames;
}

void QVAudioMultiOutput::fillLiveInput(CLiveInputSource* input, Route route, float const* in, int frames,
                                       int channels) {
  if (input == nullptr) return;
  // The device layer never hands over more than the buffer holds; a longer block handed in
  // directly keeps its first frames rather than writing past the buffer.
  frames = std::min(frames, input->inputBufferFrames());
  float* buffer = input->inputBuffer();
  bool left = reaches(route.left, channels);
  bool right = reaches(route.right, channels);
  if (!left && !right) {
    std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  // A mono route has the same channel on both sides; a side no channel reaches is silence.
  for (int f = 0; f < frames; ++f) {
    buffer[2 * f] = left ? in[f * channels + route.left] : 0.0f;
    buffer[2 * f + 1] = right ? in[f * channels + route.right] : 0.0f;
  }
}

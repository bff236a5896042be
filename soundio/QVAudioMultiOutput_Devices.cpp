// Opening, closing and keeping the devices of QVAudioMultiOutput: the main device, the
// separate headphone device, and bringing either back after its device went away. Main thread.
#include <cstring>
#include <string>

#include "common/QVLogging.h"
#include "common/QVRingBuffer.h"
#include "common/UserNotices.h"
#include "soundio/AudioDeviceMessages.h"
#include "soundio/CADevices.h"
#include "soundio/QVAudioIO.h"
#include "soundio/QVAudioMultiOutput.h"

namespace {

char const* entryName(int index) {
  TCAdevice const* entry = audioDeviceAt(index);
  return entry != nullptr ? entry->name.c_str() : "";
}

}  // namespace

void QVAudioMultiOutput::remember(Wanted& wanted, int outputIndex, int inputIndex, int frames) {
  wanted = Wanted();
  wanted.output = entryName(outputIndex);
  wanted.input = inputIndex >= 0 ? entryName(inputIndex) : "";
  wanted.frames = frames;
}

void QVAudioMultiOutput::openMainDevice(int outputIndex, int inputIndex, int frames) {
  device_.reset();
  outputIndex_ = outputIndex;
  inputIndex_ = inputIndex;
  outputChannels_ = 0;
  inputChannels_ = 0;
  if (outputIndex < 0) return;
  device_ = std::make_unique<QVAudioIO>(outputIndex, &callbackSamplesRecorded, &callbackSamplesToBePlayed, frames,
                                        this, user_, 0, inputIndex);
  // The counts of the device actually opened (a paired device has its own), which are the
  // counts the callbacks receive.
  outputChannels_ = static_cast<int>(device_->outputChannels());
  inputChannels_ = static_cast<int>(device_->inputChannels());
}

bool QVAudioMultiOutput::isPlaying() const { return device_ != nullptr && device_->isPlaying(); }

int QVAudioMultiOutput::updateHeadphoneDevice(int deviceIndex, int frames) {
  closeHeadphoneDevice();
  if (audioDeviceAt(deviceIndex) == nullptr) {
    wantedHeadphones_ = Wanted();
    headphonesApart_.store(false, std::memory_order_relaxed);
    return 1;
  }
  remember(wantedHeadphones_, deviceIndex, -1, frames);
  openHeadphoneDevice(deviceIndex, frames);
  return headphones_->isPlaying() ? 1 : 0;
}

void QVAudioMultiOutput::openHeadphoneDevice(int deviceIndex, int frames) {
  // The device is closed, so this thread is the ring's consumer: what the main device put
  // meanwhile is stale and goes before the new device's first callback.
  headphoneRing_->getBlock(nullptr, headphoneRing_->getUsed(), 0);
  headphonesApart_.store(true, std::memory_order_relaxed);
  headphones_ = std::make_unique<QVAudioIO>(deviceIndex, nullptr, &callbackHeadphonesToBePlayed, frames, this,
                                            nullptr, 0, -1, CCAoutput::Epoch::kApart);
  headphoneChannels_ = static_cast<int>(headphones_->outputChannels());
}

void QVAudioMultiOutput::closeHeadphoneDevice() {
  headphones_.reset();
  headphoneChannels_ = 0;
}

// Logs the loss once and closes the device; true when it was lost.
bool QVAudioMultiOutput::noticeLoss(std::unique_ptr<QVAudioIO>& device, Wanted& wanted, char const* role) {
  if (!device || !device->deviceLost()) return false;
  std::string const name = device->output()->deviceName();
  QVLOG("error - the %s audio device '%s' went away: it is stopped", role, name.c_str());
  postUserNotice("The audio device \"" + name + "\" was lost. The sound comes back on it as soon as it is there again.");
  device.reset();
  wanted.lost = true;
  return true;
}

void QVAudioMultiOutput::pollDevices(std::chrono::steady_clock::time_point now) {
  if (noticeLoss(device_, wantedMain_, "main")) {
    outputChannels_ = inputChannels_ = 0;
    wantedMain_.nextTry = now;
  }
  if (noticeLoss(headphones_, wantedHeadphones_, "headphone")) {
    headphoneChannels_ = 0;
    wantedHeadphones_.nextTry = now;
  }
  bool mainDue = wantedMain_.lost && now >= wantedMain_.nextTry;
  bool headphonesDue = wantedHeadphones_.lost && now >= wantedHeadphones_.nextTry;
  if (!mainDue && !headphonesDue) return;
  // A paired device's table entry follows the counted ones, so the table is only rescanned
  // while none is open.
  if (device_ == nullptr || !device_->output()->isAggregate()) {
    AudioDeviceMessagesMuted quiet;
    rescanAudioDevices();
    // The indexes moved with the rescan; a device that plays on keeps its place by name.
    if (device_ != nullptr) outputIndex_ = findAudioDeviceByName(device_->output()->deviceName().c_str());
  }
  if (mainDue) {
    bringBackMain();
    wantedMain_.nextTry = now + kDeviceRetry;
  }
  if (headphonesDue) {
    bringBackHeadphones();
    wantedHeadphones_.nextTry = now + kDeviceRetry;
  }
}

void QVAudioMultiOutput::bringBackMain() {
  int index = findAudioDeviceByName(wantedMain_.output.c_str());
  if (index >= 0) {
    int input = wantedMain_.input.empty() ? -1 : findAudioDeviceByName(wantedMain_.input.c_str());
    openMainDevice(index, input, wantedMain_.frames);
    if (isPlaying()) {
      QVLOG("audio device '%s' is back: playing on it again", wantedMain_.output.c_str());
      wantedMain_.lost = false;
      return;
    }
  }
  if (isPlaying()) return;  // the stand-in plays on
  int standIn = standInIndex();
  openMainDevice(standIn, -1, wantedMain_.frames);
  if (isPlaying())
    QVLOG("audio device '%s' stands in until '%s' is back", entryName(standIn), wantedMain_.output.c_str());
}

// The default output device, unless it is the headphone device: the master must not go to the
// headphones. Then the first other device; -1 with none.
int QVAudioMultiOutput::standInIndex() const {
  int const count = getAudioDeviceTotal(0, 0);
  auto usable = [&](int i) { return i >= 0 && i < count && wantedHeadphones_.output != entryName(i); };
  int index = count > 0 ? getDefaultAudioDeviceIndex(true) : -1;
  if (usable(index)) return index;
  for (int i = 0; i < count; ++i)
    if (usable(i)) return i;
  return -1;
}

void QVAudioMultiOutput::bringBackHeadphones() {
  int index = findAudioDeviceByName(wantedHeadphones_.output.c_str());
  if (index < 0) return;
  openHeadphoneDevice(index, wantedHeadphones_.frames);
  if (headphones_->isPlaying()) {
    QVLOG("headphone audio device '%s' is back", wantedHeadphones_.output.c_str());
    wantedHeadphones_.lost = false;
  } else {
    closeHeadphoneDevice();
  }
}

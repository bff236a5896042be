#include "soundio/CCAoutput.h"

#include <algorithm>

#include "common/QVAudioEpoch.h"
#include "common/QVLogging.h"
#include "soundio/AudioDeviceMessages.h"
#include "soundio/CADevices.h"

CCAoutput::CCAoutput(int deviceIndex, int inputIndex, unsigned rate, unsigned& inputChannels,
                     unsigned& outputChannels, CAIOCallback inputCallback, CAIOCallback outputCallback, int frames,
                     void* object, Epoch epoch)
    : object_(object), engineRate_(static_cast<int>(rate)), inputCallback_(inputCallback),
      outputCallback_(outputCallback), countsInEpoch_(epoch == Epoch::kCounts) {
  if (TCAdevice const* output = audioDeviceAt(deviceIndex)) deviceName_ = output->name;
  device_ = chooseDevice(deviceIndex, inputIndex);
  inputChannels_ = device_.inputChannels;
  outputChannels_ = device_.outputChannels;
  inputChannels = static_cast<unsigned>(inputChannels_);
  outputChannels = static_cast<unsigned>(outputChannels_);
  open(frames);
}

// Pairs the output with a separate input device when asked; falls back to the output alone.
// An index outside the table gives an entry of no device, which opens nothing.
TCAdevice CCAoutput::chooseDevice(int deviceIndex, int inputIndex) {
  TCAdevice const* output = audioDeviceAt(deviceIndex);
  if (output == nullptr) return TCAdevice();
  TCAdevice const* input = audioDeviceAt(inputIndex);
  if (input == nullptr || inputIndex == deviceIndex) return *output;
  uint32_t aggregateId = 0;
  if (CA_CreateAggregateDevice(output->id, input->id, aggregateId) != 0) {
    audioDeviceLine("error creating aggregate audio device - using only the first initial device instead");
    return *output;
  }
  TCAdevice paired;
  if (!CA_GetDeviceDetails(aggregateId, &paired, -1)) {
    audioDeviceLine("error getting details from aggregate audio device - using only the first initial device instead");
    CA_DestroyAggregateDevice(aggregateId);
    return *output;
  }
  aggregate_ = 1;
  return paired;
}

void CCAoutput::open(int frames) {
  int wanted = std::min(std::max(frames, device_.smallestFrames), device_.largestFrames);

  openStream(wanted);
  int taken = stream_ ? stream_->frames() : wanted;
  device_.currentFrames = taken;
  if (aggregate_ == 0) CA_NoteDeviceFrames(device_.id, taken);
  latency_ = taken;

  audioDevicePrint("kAudioDevicePropertyBufferFrameSize=%d [%dms]\n", taken, taken / (engineRate_ / 1000));
  outputRate_ = stream_ ? stream_->rate() : engineRate_;
  inputRate_ = outputRate_;

  // Buffers for the largest block the device may deliver in one pass of the chunking loop. A
  // device slower than the engine gets shorter chunks, so that the engine frames of a chunk
  // still fit one engine block (and one live-input buffer).
  int chunkLimit = kEngineChunkFrames;
  if (outputRate_ > 0 && outputRate_ < engineRate_)
    chunkLimit = std::max(1, static_cast<int>((kEngineChunkFrames - 1) * outputRate_ / engineRate_));
  chunkFrames_ = std::min(chunkLimit, std::max(1, taken));
  interleaveIn_.assign(static_cast<size_t>(chunkFrames_) * std::max(1, inputChannels_), 0.0f);
  interleaveOut_.assign(static_cast<size_t>(chunkFrames_) * std::max(1, outputChannels_), 0.0f);
  if (static_cast<int>(outputRate_) != engineRate_)
    audioDevicePrint("error -- can't set the samplerate for OUTPUT (is %dHz and should've been %dHz)\n",
                     static_cast<int>(outputRate_), engineRate_);
  if (inputChannels_ > 0 && static_cast<int>(inputRate_) != engineRate_)
    audioDevicePrint("error -- can't set the samplerate for INPUT (is %dHz and should've been %dHz)\n",
                     static_cast<int>(inputRate_), engineRate_);
  if (stretching())
    stretch_.configure(outputRate_, engineRate_, std::max(1, outputChannels_), inputChannels_, chunkFrames_);

  if (startStream()) {
    audioDeviceLine("\n\nPLAY STARTED");
  } else {
    audioDeviceLine("error -- can't start playing");
  }
  if (stream_) latency_ = stream_->frames();
  audioDevicePrint("kAudioDevicePropertyBufferFrameSize=%d\n", latency_);
}

// A duplex open that fails is tried again for the output alone: a capture side that is busy,
// or will not run at the output's rate, must not cost the output. Inputs then read silence.
void CCAoutput::openStream(int frames) {
  CAResolvedDevice resolved;
  if (!CA_ResolveDevice(device_.id, resolved)) return;
  platform::AudioStreamRequest request;
  request.outputDevice = resolved.outputDevice;
  request.inputDevice = resolved.inputDevice;
  request.rate = engineRate_;
  request.frames = frames;
  request.proc = &CCAoutput::ioProc;
  request.context = this;
  stream_ = resolved.backend->open(request);
  if (stream_ || request.inputDevice < 0) return;
  request.inputDevice = -1;
  stream_ = resolved.backend->open(request);
  if (stream_ && inputChannels_ > 0) {
    inputSilent_ = true;
    QVLOG("error - the input of audio device '%s' could not be opened: it plays without, its inputs read silence",
          deviceName_.c_str());
  }
}

// The epoch counts the device as running before its first callback can come, so that nothing
// retired meanwhile is freed under that callback; a start that fails takes the count back.
bool CCAoutput::startStream() {
  if (!stream_) return false;
  if (countsInEpoch_) QVAudioEpoch::deviceStarted();
  if (stream_->start()) {
    playing_ = true;
    return true;
  }
  if (countsInEpoch_) QVAudioEpoch::deviceStopped();
  return false;
}

bool CCAoutput::isPlaying() const { return playing_ && !stream_->lost(); }

bool CCAoutput::deviceLost() const { return playing_ && stream_->lost(); }

long long CCAoutput::xruns() const { return stream_ ? stream_->xruns() : 0; }

CCAoutput::~CCAoutput() {
  if (stream_) {
    stream_->stop();
    if (playing_ && countsInEpoch_) QVAudioEpoch::deviceStopped();
    stream_.reset();
  }
  if (aggregate_) {
    CA_DestroyAggregateDevice(device_.id);
    aggregate_ = 0;
  }
}

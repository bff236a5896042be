#include "platform/audio/portaudio_device.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxChannels = 64;
constexpr int kImplausibleChannels = 64;

void silenceAlsa(char const*, int, char const*, int, char const*, ...) {}

// The buffers of one side of a stream, as pointers PortAudio hands over, one per channel.
struct ChannelBuffers {
  AudioBuffer buffers[kMaxChannels];
  AudioBufferList list{0, buffers};

  void bind(void const* paBuffers, int channels) {
    auto* const* channelData = static_cast<float* const*>(paBuffers);
    list.count = channels;
    for (int c = 0; c < channels; ++c) buffers[c] = {channelData[c], 1};
  }
};

}  // namespace

class PortAudioBackend::Stream : public AudioStream {
 public:
  Stream(double rate, int frames, int inChannels, int outChannels, AudioIOProc proc, void* context)
      : rate_(rate), frames_(frames), inChannels_(inChannels), outChannels_(outChannels), proc_(proc),
        context_(context) {}

  ~Stream() override {
    if (stream_ == nullptr) return;
    stop();
    Pa_CloseStream(stream_);
  }

  // Opens the PortAudio stream with this object as the callback's user data.
  bool openPa(PaStreamParameters const* in, PaStreamParameters const* out) {
    return Pa_OpenStream(&stream_, in, out, rate_, static_cast<unsigned long>(frames_), paClipOff, &Stream::callback,
                         this) == paNoError;
  }

  bool start() override { return Pa_StartStream(stream_) == paNoError; }
  void stop() override {
    if (Pa_IsStreamStopped(stream_) == 0) Pa_StopStream(stream_);
  }
  double rate() const override { return rate_; }
  int frames() const override { return frames_; }
  int latencyFrames() const override {
    PaStreamInfo const* info = Pa_GetStreamInfo(stream_);
    return info ? static_cast<int>(info->outputLatency * rate_ + 0.5) : frames_;
  }

  static int callback(void const* input, void* output, unsigned long frames, PaStreamCallbackTimeInfo const*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<Stream*>(user);
    if (input != nullptr) self->in_.bind(input, self->inChannels_);
    self->out_.bind(output, self->outChannels_);
    self->proc_(input != nullptr ? &self->in_.list : nullptr, &self->out_.list, static_cast<int>(frames),
                self->context_);
    return paContinue;
  }

 private:
  PaStream* stream_ = nullptr;
  double rate_;
  int frames_;
  int inChannels_, outChannels_;
  AudioIOProc proc_;
  void* context_;
  ChannelBuffers in_, out_;
};

PortAudioBackend& PortAudioBackend::instance() {
  // Never destroyed: terminating PortAudio during process exit trips its JACK host when the
  // server has already gone, and the process releases everything anyway.
  static PortAudioBackend* backend = new PortAudioBackend();
  return *backend;
}

PortAudioBackend::PortAudioBackend() {
  // Listing devices must never start an external program: libjack would start a server.
  setenv("JACK_NO_START_SERVER", "1", 1);
  snd_lib_error_set_handler(&silenceAlsa);
  initialised_ = Pa_Initialize() == paNoError;
  rescan();
}

PortAudioBackend::~PortAudioBackend() = default;

int PortAudioBackend::plausibleChannels(int reported, bool alsaHost) {
  if (reported <= 0) return 0;
  if (alsaHost && reported >= kImplausibleChannels) return 2;
  return std::min(reported, kMaxChannels);
}

std::string PortAudioBackend::uniqueName(std::string const& name, std::string const& hostApi,
                                         std::vector<std::string> const& taken) {
  auto free = [&](std::string const& n) { return std::find(taken.begin(), taken.end(), n) == taken.end(); };
  if (free(name)) return name;
  std::string withHost = name + " (" + hostApi + ")";
  if (free(withHost)) return withHost;
  for (int i = 2;; ++i) {
    std::string numbered = withHost + " " + std::to_string(i);
    if (free(numbered)) return numbered;
  }
}

void PortAudioBackend::rescan() {
  entries_.clear();
  if (!initialised_) return;
  std::vector<std::string> names;
  int count = Pa_GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    PaDeviceInfo const* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) continue;
    PaHostApiInfo const* host = Pa_GetHostApiInfo(info->hostApi);
    std::string hostName = host ? host->name : "";
    Entry e{i, uniqueName(info->name ? info->name : "", hostName, names), hostName, info->hostApi,
            host != nullptr && host->type == paALSA};
    names.push_back(e.name);
    entries_.push_back(e);
  }
}

int PortAudioBackend::deviceCount() { return static_cast<int>(entries_.size()); }

bool PortAudioBackend::describe(int index, AudioDeviceDescription& out) {
  if (index < 0 || index >= deviceCount()) return false;
  Entry const& e = entries_[index];
  PaDeviceInfo const* info = Pa_GetDeviceInfo(e.paIndex);
  if (info == nullptr) return false;
  out = AudioDeviceDescription();
  out.name = e.name;
  out.maker = e.hostApi;
  int outs = plausibleChannels(info->maxOutputChannels, e.alsa);
  int ins = plausibleChannels(info->maxInputChannels, e.alsa);
  out.outputBufferChannels.assign(static_cast<size_t>(outs), 1);
  out.inputBufferChannels.assign(static_cast<size_t>(ins), 1);
  out.nominalRate = info->defaultSampleRate;
  out.latencyFrames = static_cast<int>(info->defaultLowOutputLatency * info->defaultSampleRate + 0.5);
  out.currentFrames = 512;
  out.smallestFrames = 32;
  out.largestFrames = 4096;
  PaHostApiInfo const* host = Pa_GetHostApiInfo(e.hostApiIndex);
  PaDeviceIndex defIn = Pa_GetDefaultInputDevice();
  PaDeviceIndex defOut = Pa_GetDefaultOutputDevice();
  out.hasDefaultInput = defIn != paNoDevice;
  out.hasDefaultOutput = defOut != paNoDevice;
  out.defaultInput = e.paIndex == defIn || (host && host->defaultInputDevice == e.paIndex && ins > 0 && defIn == paNoDevice);
  out.defaultOutput = e.paIndex == defOut;
  return true;
}

bool PortAudioBackend::supportsRate(int index, double rate) {
  if (index < 0 || index >= deviceCount()) return false;
  Entry const& e = entries_[index];
  PaDeviceInfo const* info = Pa_GetDeviceInfo(e.paIndex);
  if (info == nullptr || info->maxOutputChannels <= 0) return false;
  PaStreamParameters p{};
  p.device = e.paIndex;
  p.channelCount = std::min(2, info->maxOutputChannels);
  p.sampleFormat = paFloat32 | paNonInterleaved;
  p.suggestedLatency = info->defaultLowOutputLatency;
  return Pa_IsFormatSupported(nullptr, &p, rate) == paFormatIsSupported;
}

bool PortAudioBackend::canPair(int outputDevice, int inputDevice) {
  if (outputDevice < 0 || outputDevice >= deviceCount() || inputDevice < 0 || inputDevice >= deviceCount())
    return false;
  // One stream drives both devices only within one host API.
  return entries_[outputDevice].hostApiIndex == entries_[inputDevice].hostApiIndex;
}

std::unique_ptr<AudioStream> PortAudioBackend::open(AudioStreamRequest const& request) {
  if (request.outputDevice < 0 || request.outputDevice >= deviceCount()) return nullptr;
  AudioDeviceDescription outDesc;
  if (!describe(request.outputDevice, outDesc)) return nullptr;
  PaStreamParameters out{};
  out.device = entries_[request.outputDevice].paIndex;
  out.channelCount = static_cast<int>(outDesc.outputBufferChannels.size());
  out.sampleFormat = paFloat32 | paNonInterleaved;
  out.suggestedLatency = static_cast<double>(request.frames) / request.rate;

  PaStreamParameters in{};
  PaStreamParameters* inPtr = nullptr;
  if (request.inputDevice >= 0 && request.inputDevice < deviceCount()) {
    AudioDeviceDescription inDesc;
    if (describe(request.inputDevice, inDesc) && !inDesc.inputBufferChannels.empty()) {
      in.device = entries_[request.inputDevice].paIndex;
      in.channelCount = static_cast<int>(inDesc.inputBufferChannels.size());
      in.sampleFormat = paFloat32 | paNonInterleaved;
      in.suggestedLatency = out.suggestedLatency;
      inPtr = &in;
    }
  }
  if (out.channelCount <= 0) return nullptr;

  double rate = request.rate;
  if (Pa_IsFormatSupported(inPtr, &out, rate) != paFormatIsSupported) rate = outDesc.nominalRate;
  auto stream = std::make_unique<Stream>(rate, request.frames, inPtr ? in.channelCount : 0, out.channelCount,
                                         request.proc, request.context);
  if (!stream->openPa(inPtr, &out)) return nullptr;
  return stream;
}

}  // namespace platform

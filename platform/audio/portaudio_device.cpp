#include "platform/audio/portaudio_device.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// Wide enough for the large hardware interfaces (MADI, network audio) a stream may carry.
constexpr int kMaxPortAudioChannels = 256;
constexpr int kImplausibleChannels = 64;
// The block size asked for when a device does not say which it prefers.
constexpr int kPreferredFrames = 512;

void silenceAlsa(char const*, int, char const*, int, char const*, ...) {}

// The period sizes the ALSA device accepts for playback; false when it cannot be asked (busy,
// or gone).
bool alsaPeriodRange(std::string const& pcmName, int& smallest, int& largest) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_uframes_t low = 0, high = 0;
  int dir = 0;
  bool ok = snd_pcm_hw_params_malloc(&params) == 0 && snd_pcm_hw_params_any(pcm, params) >= 0 &&
            snd_pcm_hw_params_get_period_size_min(params, &low, &dir) >= 0 &&
            snd_pcm_hw_params_get_period_size_max(params, &high, &dir) >= 0 && low > 0 && high >= low;
  if (params != nullptr) snd_pcm_hw_params_free(params);
  snd_pcm_close(pcm);
  if (!ok) return false;
  constexpr snd_pcm_uframes_t kLargest = 1 << 20;
  smallest = static_cast<int>(std::min(low, kLargest));
  largest = static_cast<int>(std::min(high, kLargest));
  return true;
}

// Initialises PortAudio without its JACK host: JACK has a backend of its own, and PortAudio's
// JACK host, once its server has gone, asserts when terminated and waits ten minutes to stop
// a stream. Its client finds no server under a name nobody uses.
bool initialisePortAudio() {
  char const* server = std::getenv("JACK_DEFAULT_SERVER");
  std::string const saved = server != nullptr ? server : "";
  setenv("JACK_DEFAULT_SERVER", "velmorant-portaudio-keeps-off-jack", 1);
  bool ok = Pa_Initialize() == paNoError;
  if (server != nullptr)
    setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
  return ok;
}

// The buffers of one side of a stream, as pointers PortAudio hands over, one per channel.
struct ChannelBuffers {
  AudioBuffer buffers[kMaxPortAudioChannels];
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
  Stream(PortAudioBackend& owner, double rate, int frames, int inChannels, int outChannels, AudioIOProc proc,
         void* context)
      : owner_(owner), rate_(rate), frames_(frames), inChannels_(inChannels), outChannels_(outChannels), proc_(proc),
        context_(context) {
    ++owner_.openStreams_;
  }

  ~Stream() override {
    if (stream_ != nullptr) {
      stop();
      Pa_CloseStream(stream_);
    }
    --owner_.openStreams_;
  }

  // Opens the PortAudio stream with this object as the callback's user data. Clipping stays on
  // for the converters PortAudio may put between our floats and an integer device, though the
  // device layer already keeps every sample within full scale.
  bool openPa(PaStreamParameters const* in, PaStreamParameters const* out) {
    if (Pa_OpenStream(&stream_, in, out, rate_, static_cast<unsigned long>(frames_), paNoFlag, &Stream::callback,
                      this) != paNoError) {
      stream_ = nullptr;
      return false;
    }
    Pa_SetStreamFinishedCallback(stream_, &Stream::finished);
    return true;
  }

  bool start() override {
    finished_.store(false, std::memory_order_relaxed);
    started_ = Pa_StartStream(stream_) == paNoError;
    return started_;
  }
  void stop() override {
    started_ = false;
    if (Pa_IsStreamStopped(stream_) == 0) Pa_StopStream(stream_);
  }
  // The ALSA host ends its thread and calls finished when the card goes away; the stream is
  // inactive from then on.
  bool lost() const override {
    return started_ && (finished_.load(std::memory_order_acquire) || Pa_IsStreamActive(stream_) != 1);
  }
  long long xruns() const override { return xruns_.load(std::memory_order_relaxed); }
  double rate() const override { return rate_; }
  int frames() const override { return frames_; }
  int latencyFrames() const override {
    PaStreamInfo const* info = Pa_GetStreamInfo(stream_);
    return info ? static_cast<int>(info->outputLatency * rate_ + 0.5) : frames_;
  }

  static int callback(void const* input, void* output, unsigned long frames, PaStreamCallbackTimeInfo const*,
                      PaStreamCallbackFlags status, void* user) {
    auto* self = static_cast<Stream*>(user);
    if (status & (paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow))
      self->xruns_.fetch_add(1, std::memory_order_relaxed);
    if (input != nullptr) self->in_.bind(input, self->inChannels_);
    self->out_.bind(output, self->outChannels_);
    self->proc_(input != nullptr ? &self->in_.list : nullptr, &self->out_.list, static_cast<int>(frames),
                self->context_);
    return paContinue;
  }

  // Called when the stream ends, whether stopped or not; lost() tells the two apart.
  static void finished(void* user) { static_cast<Stream*>(user)->finished_.store(true, std::memory_order_release); }

 private:
  PortAudioBackend& owner_;
  PaStream* stream_ = nullptr;
  bool started_ = false;  // main thread
  std::atomic<bool> finished_{false};
  std::atomic<long long> xruns_{0};
  double rate_;
  int frames_;
  int inChannels_, outChannels_;
  AudioIOProc proc_;
  void* context_;
  ChannelBuffers in_, out_;
};

PortAudioBackend& PortAudioBackend::instance() {
  // Never destroyed: the process releases everything at exit anyway, and terminating a sound
  // system from a static destructor is asking for trouble.
  static PortAudioBackend* backend = new PortAudioBackend();
  return *backend;
}

PortAudioBackend::PortAudioBackend() {
  // Listing devices must never start an external program: libjack would start a server.
  setenv("JACK_NO_START_SERVER", "1", 1);
  snd_lib_error_set_handler(&silenceAlsa);
  initialised_ = initialisePortAudio();
  rescan();
}

PortAudioBackend::~PortAudioBackend() = default;

void PortAudioBackend::refresh() {
  // PortAudio meets new devices, and a sound server that came back, only when initialised
  // again, which would close every open stream.
  if (openStreams_ == 0) {
    if (initialised_) Pa_Terminate();
    initialised_ = initialisePortAudio();
  }
  rescan();
}

std::string PortAudioBackend::alsaPcmName(std::string const& name) {
  size_t open = name.rfind("(hw:");
  size_t close = name.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return name;
  return name.substr(open + 1, close - open - 1);
}

bool PortAudioBackend::isVirtualPlugin(std::string const& name) {
  return name == "default" || name == "pulse" || name == "pipewire";
}

int PortAudioBackend::plausibleChannels(int reported, bool alsaHost, std::string const& name) {
  if (reported <= 0) return 0;
  // The sound-server plugins report what their server could mix, not channels of a device.
  if (alsaHost && isVirtualPlugin(name) && reported >= kImplausibleChannels) return 2;
  return std::min(reported, kMaxPortAudioChannels);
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
    // JACK has a backend of its own (jack_device.h).
    if (host != nullptr && host->type == paJACK) continue;
    std::string hostName = host ? host->name : "";
    Entry e;
    e.paIndex = i;
    e.rawName = info->name ? info->name : "";
    e.name = uniqueName(e.rawName, hostName, names);
    e.hostApi = hostName;
    e.hostApiIndex = info->hostApi;
    e.alsa = host != nullptr && host->type == paALSA;
    if (e.alsa && info->maxOutputChannels > 0) {
      alsaPeriodRange(alsaPcmName(e.rawName), e.smallestFrames, e.largestFrames);
    }
    if (e.smallestFrames == 0) defaultPeriodRange(*info, e);
    if (e.currentFrames == 0) e.currentFrames = std::clamp(kPreferredFrames, e.smallestFrames, e.largestFrames);
    names.push_back(e.name);
    entries_.push_back(e);
  }
}

// A device that cannot be asked (busy, or a host that does not tell) is described by the
// latencies PortAudio suggests for it.
void PortAudioBackend::defaultPeriodRange(PaDeviceInfo const& info, Entry& e) {
  double rate = info.defaultSampleRate > 0 ? info.defaultSampleRate : 44100.0;
  int low = static_cast<int>(std::lround(info.defaultLowOutputLatency * rate));
  int high = static_cast<int>(std::lround(info.defaultHighOutputLatency * rate));
  e.smallestFrames = std::max(1, std::min(low, kPreferredFrames));
  e.largestFrames = std::max({e.smallestFrames, high, kPreferredFrames});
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
  int outs = plausibleChannels(info->maxOutputChannels, e.alsa, e.rawName);
  int ins = plausibleChannels(info->maxInputChannels, e.alsa, e.rawName);
  out.outputBufferChannels.assign(static_cast<size_t>(outs), 1);
  out.inputBufferChannels.assign(static_cast<size_t>(ins), 1);
  out.nominalRate = info->defaultSampleRate;
  out.latencyFrames = static_cast<int>(info->defaultLowOutputLatency * info->defaultSampleRate + 0.5);
  out.currentFrames = e.currentFrames;
  out.smallestFrames = e.smallestFrames;
  out.largestFrames = e.largestFrames;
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

  // The rate is the output's choice: an input that cannot follow fails the open, and the
  // device layer then opens the output alone rather than moving the output off the rate.
  double rate = request.rate;
  if (Pa_IsFormatSupported(nullptr, &out, rate) != paFormatIsSupported) rate = outDesc.nominalRate;
  auto stream = std::make_unique<Stream>(*this, rate, request.frames, inPtr ? in.channelCount : 0, out.channelCount,
                                         request.proc, request.context);
  if (!stream->openPa(inPtr, &out)) return nullptr;
  return stream;
}

}  // namespace platform

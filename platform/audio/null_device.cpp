#include "platform/audio/null_device.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/system/PlatformThread.h"

namespace platform {

namespace {

constexpr size_t kMaxNullDevices = 8;

bool environmentEnables() {
  char const* v = std::getenv("VELMORANT_NULL_AUDIO");
  return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

// One side of a stream: the buffers a device block is delivered in.
struct Side {
  std::vector<std::vector<float>> storage;
  std::vector<AudioBuffer> buffers;
  AudioBufferList list;
  int channels = 0;

  void allocate(int totalChannels, bool oneBufferPerChannel, int frames) {
    channels = totalChannels;
    int count = oneBufferPerChannel ? totalChannels : (totalChannels > 0 ? 1 : 0);
    int perBuffer = oneBufferPerChannel ? 1 : totalChannels;
    storage.assign(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames * perBuffer), 0.0f));
    buffers.resize(static_cast<size_t>(count));
    for (int b = 0; b < count; ++b) buffers[b] = {storage[b].data(), perBuffer};
    list = {count, buffers.data()};
  }

  // Interleaved sample (frame f, channel c) across the buffers.
  float& at(int f, int c) {
    for (auto& b : buffers) {
      if (c < b.channels) return b.data[f * b.channels + c];
      c -= b.channels;
    }
    return buffers.front().data[0];  // unreachable for valid c
  }
};

}  // namespace

class NullAudioBackend::Stream : public AudioStream {
 public:
  Stream(NullAudioBackend& owner, NullAudioDeviceConfig const& output, NullAudioDeviceConfig const* input,
         AudioStreamRequest const& request)
      : owner_(owner), config_(output), frames_(request.frames), proc_(request.proc), context_(request.context) {
    rate_ = request.rate == output.rate ? request.rate : output.rate;
    out_.allocate(output.outputChannels, output.oneBufferPerChannel, frames_);
    if (input != nullptr) {
      inputConfig_ = *input;
      hasInput_ = true;
      in_.allocate(input->inputChannels, input->oneBufferPerChannel, frames_);
      scratch_.assign(static_cast<size_t>(frames_ * std::max(1, input->inputChannels)), 0.0f);
    }
    if (output.captureFrames > 0) capture_.assign(static_cast<size_t>(output.captureFrames) * output.outputChannels, 0.0f);
  }

  ~Stream() override {
    stop();
    // Kept for reading after a paced stream has stopped: while it plays, its thread writes
    // the capture.
    if (!capture_.empty()) owner_.lastCapture_ = captured();
    if (owner_.openStream_ == this) owner_.openStream_ = nullptr;
  }

  bool start() override {
    if (running_) return true;
    running_ = true;
    blocks_ = 0;
    if (config_.paced) thread_ = std::thread([this] { paceLoop(); });
    return true;
  }

  void stop() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  double rate() const override { return rate_; }
  int frames() const override { return frames_; }
  int latencyFrames() const override { return frames_; }

  int step(int blocks) {
    if (!running_ || config_.paced) return 0;
    for (int i = 0; i < blocks; ++i) runBlock();
    return blocks;
  }

  std::vector<float> captured() const {
    std::vector<float> out;
    if (capture_.empty()) return out;
    size_t size = capture_.size();
    size_t filled = std::min(captureWritten_, size);
    out.reserve(filled);
    size_t start = captureWritten_ > size ? captureWritten_ % size : 0;
    for (size_t i = 0; i < filled; ++i) out.push_back(capture_[(start + i) % size]);
    return out;
  }

  long long blocks() const { return blocks_.load(); }

 private:
  void paceLoop() {
    requestRealtimeScheduling(pthread_self());  // refused for ordinary users: runs on regardless
    long long periodNs = static_cast<long long>(1e9 * frames_ / rate_);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (running_) {
      next.tv_nsec += periodNs;
      while (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      if (!running_) break;
      runBlock();
    }
  }

  void runBlock() {
    if (hasInput_) {
      int channels = inputConfig_.inputChannels;
      if (inputConfig_.inputGenerator) {
        inputConfig_.inputGenerator(scratch_.data(), frames_, channels, inputPosition_);
      } else {
        std::fill(scratch_.begin(), scratch_.end(), 0.0f);
      }
      for (int f = 0; f < frames_; ++f)
        for (int c = 0; c < channels; ++c) in_.at(f, c) = scratch_[static_cast<size_t>(f * channels + c)];
      inputPosition_ += frames_;
    }
    if (proc_ != nullptr) proc_(hasInput_ ? &in_.list : nullptr, &out_.list, frames_, context_);
    captureBlock();
    ++blocks_;
  }

  void captureBlock() {
    if (capture_.empty()) return;
    size_t size = capture_.size();
    for (int f = 0; f < frames_; ++f)
      for (int c = 0; c < out_.channels; ++c) capture_[captureWritten_++ % size] = out_.at(f, c);
  }

  NullAudioBackend& owner_;
  NullAudioDeviceConfig config_;
  NullAudioDeviceConfig inputConfig_;
  bool hasInput_ = false;
  double rate_;
  int frames_;
  AudioIOProc proc_;
  void* context_;
  Side out_, in_;
  std::vector<float> scratch_;
  std::vector<float> capture_;
  size_t captureWritten_ = 0;
  long long inputPosition_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<long long> blocks_{0};
  std::thread thread_;
};

NullAudioBackend& NullAudioBackend::instance() {
  static NullAudioBackend backend;
  return backend;
}

NullAudioBackend::NullAudioBackend() : devices_(1), enabled_(environmentEnables()) {}

void NullAudioBackend::configure(std::vector<NullAudioDeviceConfig> devices) {
  if (devices.size() > kMaxNullDevices) devices.resize(kMaxNullDevices);
  devices_ = std::move(devices);
}

void NullAudioBackend::setEnabled(bool enabled) { enabled_ = enabled; }

bool NullAudioBackend::enabled() const { return enabled_; }

int NullAudioBackend::step(int blocks) { return openStream_ ? openStream_->step(blocks) : 0; }

std::vector<float> NullAudioBackend::capturedOutput() const {
  return openStream_ ? openStream_->captured() : lastCapture_;
}

long long NullAudioBackend::blocksDelivered() const { return openStream_ ? openStream_->blocks() : 0; }

int NullAudioBackend::deviceCount() { return static_cast<int>(devices_.size()); }

bool NullAudioBackend::describe(int index, AudioDeviceDescription& out) {
  if (index < 0 || index >= deviceCount()) return false;
  NullAudioDeviceConfig const& d = devices_[index];
  out = AudioDeviceDescription();
  out.name = d.name;
  out.maker = "Velmorant";
  auto layout = [&](int channels) {
    if (channels <= 0) return std::vector<int>();
    return d.oneBufferPerChannel ? std::vector<int>(static_cast<size_t>(channels), 1) : std::vector<int>{channels};
  };
  out.outputBufferChannels = layout(d.outputChannels);
  out.inputBufferChannels = layout(d.inputChannels);
  out.nominalRate = d.rate;
  out.latencyFrames = 0;
  out.currentFrames = d.frames;
  out.smallestFrames = d.smallestFrames;
  out.largestFrames = d.largestFrames;
  out.defaultInput = d.defaultDevice && d.inputChannels > 0;
  out.defaultOutput = d.defaultDevice && d.outputChannels > 0;
  return true;
}

bool NullAudioBackend::supportsRate(int index, double rate) {
  return index >= 0 && index < deviceCount() && devices_[index].rate == rate;
}

bool NullAudioBackend::canPair(int outputDevice, int inputDevice) {
  return outputDevice >= 0 && outputDevice < deviceCount() && inputDevice >= 0 && inputDevice < deviceCount() &&
         devices_[outputDevice].rate == devices_[inputDevice].rate;
}

std::unique_ptr<AudioStream> NullAudioBackend::open(AudioStreamRequest const& request) {
  if (request.outputDevice < 0 || request.outputDevice >= deviceCount() || openStream_ != nullptr) return nullptr;
  NullAudioDeviceConfig const* input = nullptr;
  if (request.inputDevice >= 0) {
    if (request.inputDevice >= deviceCount()) return nullptr;
    input = &devices_[request.inputDevice];
  }
  auto stream = std::make_unique<Stream>(*this, devices_[request.outputDevice], input, request);
  openStream_ = stream.get();
  return stream;
}

}  // namespace platform

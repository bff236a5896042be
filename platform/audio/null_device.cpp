/*
 * Imitates sound hardware: each block generates input, calls the I/O procedure and records what it
 * wrote. Callers' listing indexes count only plugged-in devices; configured turns them into slots
 * of devices_, which also index unplugged_, open_ and lastCapture_. A stream either paces itself
 * on a thread of its own against a clock, or waits for step to run its blocks on the caller's
 * thread. open enters the stream in open_, and its destructor clears that entry and leaves the
 * recording with the backend, so the backend must outlive its streams.
 */
#include "platform/audio/null_device.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/system/PlatformThread.h"

namespace platform {

namespace {

class MonotonicClock : public NullAudioClock {
 public:
  long long nowNs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
  }
  void sleepUntilNs(long long dueNs) override {
    timespec const due{static_cast<time_t>(dueNs / 1000000000LL), static_cast<long>(dueNs % 1000000000LL)};
    // Sleeping until an absolute time, not for a duration, keeps the time spent before the call
    // from adding to the period.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
  }
};

NullAudioClock& monotonicClock() {
  static MonotonicClock clock;
  return clock;
}

// Unset, empty and exactly "0" leave the device off; any other text, even "false", turns it on.
bool environmentEnables() {
  char const* v = std::getenv("VELMORANT_NULL_AUDIO");
  return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

// One side of a stream: the buffers a device block is delivered in.
struct NullSide {
  std::vector<std::vector<float>> storage;
  std::vector<AudioBuffer> buffers;
  AudioBufferList list;
  int channels = 0;

  // For 2 channels and 512 frames this makes either one buffer of 1024 floats or two of 512. Zero
  // channels give an empty list. The list points into buffers and those into storage, so a side
  // must not be copied after this.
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
    // c counts down past each buffer: with one channel per buffer, channel 1 skips the first and
    // becomes channel 0 of the second.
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
  Stream(NullAudioBackend& owner, int device, NullAudioDeviceConfig const& output, NullAudioDeviceConfig const* input,
         AudioStreamRequest const& request)
      : owner_(owner), device_(device), config_(output), frames_(request.frames), proc_(request.proc),
        context_(request.context) {
    // The stream always runs at the device's configured rate; a caller that asked for another
    // learns it from rate().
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
    if (!capture_.empty()) {
      owner_.lastCapture_[device_] = captured();
      owner_.lastCaptured_ = device_;
      // Only slot 0 is written to a file, and only when a path was set.
      if (device_ == 0 && !owner_.wavPath_.empty())
        owner_.writeCaptureWav(owner_.lastCapture_[device_], out_.channels, rate_);
    }
    if (owner_.open_[device_] == this) owner_.open_[device_] = nullptr;
  }

  bool start() override {
    if (running_) return true;
    if (lost_ || config_.startFails) return false;
    // Set before the thread is made, because paceLoop would otherwise find it false and end at
    // once.
    running_ = true;
    blocks_ = 0;
    // Runs on the caller's thread, before start returns and before the pacing thread exists, so
    // the two never run a block at the same time.
    if (config_.firstBlockInStart) runBlock();
    if (config_.paced) thread_ = std::thread([this] { paceLoop(); });
    return true;
  }

  void stop() override {
    // Cleared before the join, so the thread leaves its loop after the sleep or block it is in.
    // Once stop returns, the pacing thread makes no further call.
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  double rate() const override { return rate_; }
  int frames() const override { return frames_; }
  int latencyFrames() const override { return frames_; }
  bool lost() const override { return lost_.load(std::memory_order_acquire); }
  long long xruns() const override { return 0; }

  // The device went away: no further call, as when a sound server stops.
  void loseDevice() { lost_.store(true, std::memory_order_release); }

  // Paced streams are left out so that step never runs a block beside the pacing thread.
  bool steppable() const { return running_ && !config_.paced && !lost(); }
  void step() { runBlock(); }

  // Returns the recording oldest sample first. With room for 8 samples and 11 written, reading
  // starts at 11 % 8 = 3 and goes through 3 to 7, then 0 to 2.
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
    NullAudioClock& clock = config_.clock != nullptr ? *config_.clock : monotonicClock();
    // 512 frames at 44100 Hz give 11609977 ns, the fraction being dropped.
    long long const periodNs = static_cast<long long>(1e9 * frames_ / rate_);
    long long next = clock.nowNs();
    while (running_) {
      // Counted from the previous due time and not from now, so one slow block does not shift the
      // schedule: the following sleeps are shorter until the stream has caught up.
      next += periodNs;
      clock.sleepUntilNs(next);
      // Tested again because stop may have come during the sleep.
      if (!running_) break;
      if (lost()) continue;  // the thread idles until stopped, as a dead server's client does
      noteLateness(clock.nowNs() - next);
      runBlock();
    }
  }

  void noteLateness(long long lateNs) {
    long long longest = owner_.longestLatenessNs_.load(std::memory_order_relaxed);
    // A failed exchange reloads longest, so the loop ends as soon as another stream has stored a
    // larger value. Waking early gives a negative number, which never beats the initial 0.
    while (lateNs > longest && !owner_.longestLatenessNs_.compare_exchange_weak(longest, lateNs)) {
    }
  }

  // The order matters: input is ready before the call, and conversion comes before the recording,
  // so the capture holds what a 16-bit device would play. Output buffers are not cleared between
  // blocks, so samples the procedure leaves alone keep their previous value.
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
    if (config_.int16) convertToInt16();
    captureBlock();
    ++blocks_;
  }

  // What an unclipped float-to-16-bit converter makes of the block: the product is truncated
  // to an integer and only its low 16 bits are kept, so 1.5 becomes a large negative sample.
  void convertToInt16() {
    for (int f = 0; f < frames_; ++f)
      for (int c = 0; c < out_.channels; ++c) {
        float& sample = out_.at(f, c);
        // Bounded first only to keep the conversion to int defined; the wrap is what matters.
        auto wide = static_cast<int32_t>(std::clamp(sample, -60000.0f, 60000.0f) * 32767.0f);
        // 1.5 * 32767 is cut to 49150, whose low 16 bits read as 49150 - 65536 = -16386, or about
        // -0.5 after the division.
        auto narrow = static_cast<int16_t>(static_cast<uint16_t>(wide & 0xFFFF));
        sample = static_cast<float>(narrow) / 32768.0f;
      }
  }

  void captureBlock() {
    if (capture_.empty()) return;
    size_t size = capture_.size();
    for (int f = 0; f < frames_; ++f)
      for (int c = 0; c < out_.channels; ++c) capture_[captureWritten_++ % size] = out_.at(f, c);
  }

  NullAudioBackend& owner_;
  int device_;
  // A copy, so configure can replace the device table without changing a stream that is already
  // open.
  NullAudioDeviceConfig config_;
  NullAudioDeviceConfig inputConfig_;
  bool hasInput_ = false;
  double rate_;
  int frames_;
  AudioIOProc proc_;
  void* context_;
  NullSide out_, in_;
  std::vector<float> scratch_;
  std::vector<float> capture_;
  // Counts all samples written and never wraps to the ring's size; captured compares it with the
  // size to tell whether old samples were overwritten.
  size_t captureWritten_ = 0;
  long long inputPosition_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> lost_{false};
  std::atomic<long long> blocks_{0};
  std::thread thread_;
};

NullAudioBackend& NullAudioBackend::instance() {
  static NullAudioBackend backend;
  return backend;
}

NullAudioBackend::NullAudioBackend() : devices_(1), enabled_(environmentEnables()) { captureToWavFromEnvironment(); }

// The table is cut because its positions also index the fixed per-slot arrays. Every slot counts
// as plugged in afterwards.
void NullAudioBackend::configure(std::vector<NullAudioDeviceConfig> devices) {
  if (devices.size() > static_cast<size_t>(kMaxDevices)) devices.resize(kMaxDevices);
  devices_ = std::move(devices);
  for (bool& u : unplugged_) u = false;
}

void NullAudioBackend::setEnabled(bool enabled) { enabled_ = enabled; }

bool NullAudioBackend::enabled() const { return enabled_; }

// Takes a slot of the table, not a listing index. The device leaves the listing, later ones move
// up by one, and its open stream stops calling.
void NullAudioBackend::unplug(int device) {
  if (device < 0 || device >= kMaxDevices) return;
  unplugged_[device] = true;
  if (open_[device] != nullptr) open_[device]->loseDevice();
}

// Only lists the device again: a stream lost by unplug stays lost and has to be opened anew.
void NullAudioBackend::plugIn(int device) {
  if (device >= 0 && device < kMaxDevices) unplugged_[device] = false;
}

// With three devices and slot 0 unplugged, index 0 gives slot 1, index 1 gives slot 2 and index 2
// gives -1.
int NullAudioBackend::configured(int index) const {
  if (index < 0) return -1;
  for (int d = 0; d < static_cast<int>(devices_.size()); ++d) {
    if (unplugged_[d]) continue;
    if (index-- == 0) return d;
  }
  return -1;
}

NullAudioBackend::Stream* NullAudioBackend::firstOpen() const {
  for (Stream* s : open_)
    if (s != nullptr) return s;
  return nullptr;
}

// Streams advance in turn, one block each per round, so several devices stay in step. Returns 0
// when no stream could be stepped at the start.
int NullAudioBackend::step(int blocks) {
  bool any = false;
  for (Stream* s : open_) any = any || (s != nullptr && s->steppable());
  if (!any) return 0;
  for (int i = 0; i < blocks; ++i)
    for (Stream* s : open_)
      if (s != nullptr && s->steppable()) s->step();
  return blocks;
}

// A negative device means the first open stream or, with none open, the one closed last. A closed
// device answers with the recording its last stream left.
std::vector<float> NullAudioBackend::capturedOutput(int device) const {
  if (device < 0) {
    if (Stream* s = firstOpen()) return s->captured();
    return lastCaptured_ >= 0 ? lastCapture_[lastCaptured_] : std::vector<float>();
  }
  if (device >= kMaxDevices) return {};
  return open_[device] ? open_[device]->captured() : lastCapture_[device];
}

double NullAudioBackend::longestLatenessSeconds() const { return double(longestLatenessNs_.load()) / 1e9; }

void NullAudioBackend::resetLongestLateness() { longestLatenessNs_.store(0); }

// Counts since the stream's last start and, unlike the recording, falls back to 0 once the stream
// is destroyed.
long long NullAudioBackend::blocksDelivered(int device) const {
  Stream* s = device < 0 ? firstOpen() : (device < kMaxDevices ? open_[device] : nullptr);
  return s ? s->blocks() : 0;
}

int NullAudioBackend::deviceCount() {
  int count = 0;
  for (int d = 0; d < static_cast<int>(devices_.size()); ++d) count += unplugged_[d] ? 0 : 1;
  return count;
}

bool NullAudioBackend::describe(int index, AudioDeviceDescription& out) {
  int device = configured(index);
  if (device < 0) return false;
  NullAudioDeviceConfig const& d = devices_[device];
  out = AudioDeviceDescription();
  out.name = d.name;
  out.maker = "Velmorant";
  // Two channels give {1, 1} or {2}; none gives an empty list, which anyOutputDevice reads as no
  // output.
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
  int device = configured(index);
  return device >= 0 && devices_[device].rate == rate;
}

bool NullAudioBackend::canPair(int outputDevice, int inputDevice) {
  int out = configured(outputDevice), in = configured(inputDevice);
  // Both sides of a stream share one block length and one clock, so their rates must be equal.
  return out >= 0 && in >= 0 && devices_[out].rate == devices_[in].rate;
}

std::unique_ptr<AudioStream> NullAudioBackend::open(AudioStreamRequest const& request) {
  int device = configured(request.outputDevice);
  // A slot stays taken until its stream is destroyed; stopping it is not enough to open the device
  // again.
  if (device < 0 || open_[device] != nullptr) return nullptr;
  NullAudioDeviceConfig const* input = nullptr;
  if (request.inputDevice >= 0) {
    int inputDevice = configured(request.inputDevice);
    // Unlike with JACK, an input that cannot be had fails the whole open. Only a negative
    // inputDevice asks for output alone.
    if (inputDevice < 0 || devices_[inputDevice].inputFails) return nullptr;
    input = &devices_[inputDevice];
  }
  auto stream = std::make_unique<Stream>(*this, device, devices_[device], input, request);
  open_[device] = stream.get();
  return stream;
}

}  // namespace platform

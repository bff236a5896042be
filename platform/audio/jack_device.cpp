/*
 * Plays through a JACK server by keeping a snapshot of its clients as devices and opening one
 * client of our own per stream. refresh fills the snapshot; describe, supportsRate, canPair and
 * open read it by index, so an index holds only until the next refresh. open registers the ports,
 * start activates the client and then connects them, and from then on process runs the request's
 * procedure on JACK's thread. Streams enter their names in ownClients_, which refresh reads to
 * leave them out.
 */
#include "platform/audio/jack_device.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace platform {

namespace {

// describe and addPorts both cut at this limit, so the channels reported match the ports
// registered and the fixed array in Side is never overrun.
constexpr int kMaxChannels = 256;
constexpr char const* kMaker = "JACK Audio Connection Kit";
constexpr std::chrono::milliseconds kLostCloseWait{500};

// libjack reports a missing server on standard error at every look for one; a server that is
// not there is an answer here, not an error.
void quiet(char const*) {}

// JackNoStartServer keeps a mere look for devices from launching a server. JACK may alter a name
// that is already taken, which is why callers read the real one back with jack_get_client_name.
jack_client_t* openClient(char const* name) {
  jack_status_t status{};
  return jack_client_open(name, JackNoStartServer, &status);
}

// The JACK buffers of one side, handed to the I/O procedure one per channel.
struct Side {
  std::vector<jack_port_t*> ports;
  AudioBuffer buffers[kMaxChannels];
  // Points into this same object, so a Side must not be copied or moved: the copy's list would
  // still name the original's buffers.
  AudioBufferList list{0, buffers};

  // Runs in every process cycle, because a port's buffer address is only valid for the cycle it
  // was fetched in.
  bool bind(jack_nframes_t frames) {
    list.count = static_cast<int>(ports.size());
    for (size_t c = 0; c < ports.size(); ++c) {
      buffers[c] = {static_cast<float*>(jack_port_get_buffer(ports[c], frames)), 1};
      if (buffers[c].data == nullptr) return false;
    }
    return true;
  }
};

}  // namespace

// Owns one JACK client. Its address is the argument of the JACK callbacks, so the object must stay
// in place while the client is active.
class JackAudioBackend::Stream : public AudioStream {
 public:
  // The callbacks are set here, before start, because JACK takes them only while the client is
  // inactive. Rate and block size are the server's, whatever the request asked for.
  Stream(JackAudioBackend& owner, jack_client_t* client, AudioStreamRequest const& request)
      : owner_(owner), client_(client), request_(request), name_(jack_get_client_name(client)) {
    owner_.ownClients_.push_back(name_);
    rate_ = jack_get_sample_rate(client_);
    frames_ = static_cast<int>(jack_get_buffer_size(client_));
    jack_set_process_callback(client_, &Stream::process, this);
    jack_set_xrun_callback(client_, &Stream::xrun, this);
    jack_on_shutdown(client_, &Stream::shutdown, this);
  }

  ~Stream() override {
    stop();
    close();
    auto& own = owner_.ownClients_;
    own.erase(std::remove(own.begin(), own.end(), name_), own.end());
  }

  // Registers `count` ports named prefix_1.. on one side and remembers whom to connect to.
  bool addPorts(Side& side, char const* prefix, unsigned long flags, std::vector<std::string> const& peers,
                int count) {
    for (int c = 0; c < count && c < kMaxChannels; ++c) {
      char portName[32];
      std::snprintf(portName, sizeof portName, "%s_%d", prefix, c + 1);
      jack_port_t* port = jack_port_register(client_, portName, JACK_DEFAULT_AUDIO_TYPE, flags, 0);
      // Ports registered so far need no undoing here: they belong to the client and go when open
      // drops the stream.
      if (port == nullptr) return false;
      side.ports.push_back(port);
    }
    (flags & JackPortIsOutput ? outputPeers_ : inputPeers_) = peers;
    return true;
  }

  bool start() override {
    if (lost()) return false;
    if (!running_ && jack_activate(client_) != 0) return false;
    running_ = true;
    // Connecting comes after activation, since JACK refuses connections to the ports of an
    // inactive client. A second start skips the activation but tries the connections again.
    connect(output_, outputPeers_, true);
    connect(input_, inputPeers_, false);
    return true;
  }

  // Deactivating returns once the process callback has ended for good.
  void stop() override {
    if (!running_) return;
    running_ = false;
    // With the server gone there is nobody to answer a deactivation, so a lost client is left for
    // close to deal with.
    if (!lost()) jack_deactivate(client_);
  }

  double rate() const override { return rate_; }
  int frames() const override { return frames_; }
  int latencyFrames() const override { return frames_; }
  bool lost() const override { return lost_.load(std::memory_order_acquire); }
  long long xruns() const override { return xruns_.load(std::memory_order_relaxed); }

  Side output_, input_;

 private:
  void connect(Side const& side, std::vector<std::string> const& peers, bool outgoing) {
    // Pairs ports by position and leaves extra ones unconnected. Results are ignored, so a peer
    // port that vanished since the listing costs its channel but does not fail the start.
    for (size_t c = 0; c < side.ports.size() && c < peers.size(); ++c) {
      char const* ours = jack_port_name(side.ports[c]);
      // jack_connect takes the source port first, so our name goes first for output and second for
      // input.
      if (outgoing)
        jack_connect(client_, ours, peers[c].c_str());
      else
        jack_connect(client_, peers[c].c_str(), ours);
    }
  }

  // A client whose server died can hang in libjack's close: the client's own thread may have
  // ended holding the lock the close takes. Such a client is closed on a thread of its own, and
  // the caller (the device poll on the main thread) waits for it only a moment.
  void close() {
    if (!lost()) {
      jack_client_close(client_);
      return;
    }
    // Shared with the detached thread, which may set the promise long after the wait ran out and
    // this stream is gone. For the same reason the thread captures the client by value and not
    // this.
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::thread([client = client_, closed] {
      jack_client_close(client);
      closed->set_value();
    }).detach();
    done.wait_for(kLostCloseWait);
  }

  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Stream*>(arg);
    // A cycle without buffers is skipped but still returns 0, since any other value would report
    // the client as failed to JACK.
    if (!self->output_.bind(frames) || (!self->input_.ports.empty() && !self->input_.bind(frames))) return 0;
    self->request_.proc(self->input_.ports.empty() ? nullptr : &self->input_.list, &self->output_.list,
                        static_cast<int>(frames), self->request_.context);
    return 0;
  }

  static int xrun(void* arg) {
    static_cast<Stream*>(arg)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }

  static void shutdown(void* arg) { static_cast<Stream*>(arg)->lost_.store(true, std::memory_order_release); }

  JackAudioBackend& owner_;
  jack_client_t* client_;
  AudioStreamRequest request_;
  // A copy, because the destructor needs the name after the client has been closed.
  std::string name_;
  double rate_ = 0.0;
  int frames_ = 0;
  bool running_ = false;  // main thread
  std::vector<std::string> outputPeers_, inputPeers_;
  std::atomic<bool> lost_{false};
  std::atomic<long long> xruns_{0};
};

JackAudioBackend& JackAudioBackend::instance() {
  static JackAudioBackend backend;
  return backend;
}

// The handlers are installed before refresh, whose first look for a server would otherwise already
// print.
JackAudioBackend::JackAudioBackend() {
  jack_set_error_function(&quiet);
  jack_set_info_function(&quiet);
  refresh();
}

void JackAudioBackend::refresh() {
  // Emptied before the look, so with no server running the backend simply has no devices.
  devices_.clear();
  rate_ = 0.0;
  periodFrames_ = 0;
  jack_client_t* client = openClient("velmorant-list");
  if (client == nullptr) return;
  rate_ = jack_get_sample_rate(client);
  periodFrames_ = static_cast<int>(jack_get_buffer_size(client));
  std::string const self = jack_get_client_name(client);
  if (char const** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0)) {
    for (char const** p = ports; *p != nullptr; ++p) {
      std::string const full = *p;
      // JACK names ports client:port, so system:playback_1 belongs to the client system.
      std::string const owner = full.substr(0, full.find(':'));
      // Our own clients (the lister, and open streams) are not devices to play on.
      if (owner == self || std::find(ownClients_.begin(), ownClients_.end(), owner) != ownClients_.end()) continue;
      auto device = std::find_if(devices_.begin(), devices_.end(), [&](Device const& d) { return d.client == owner; });
      // Devices are numbered in the order their first port appears. The iterator is taken anew
      // from insert, because growing the vector invalidates the old one.
      if (device == devices_.end()) device = devices_.insert(devices_.end(), Device{owner, {}, {}});
      int flags = jack_port_flags(jack_port_by_name(client, *p));
      (flags & JackPortIsInput ? device->playbackPorts : device->capturePorts).push_back(full);
    }
    jack_free(ports);
  }
  jack_client_close(client);
}

int JackAudioBackend::deviceCount() { return static_cast<int>(devices_.size()); }

bool JackAudioBackend::describe(int index, AudioDeviceDescription& out) {
  if (index < 0 || index >= deviceCount()) return false;
  Device const& d = devices_[index];
  out = AudioDeviceDescription();
  out.name = d.client;
  out.maker = kMaker;
  // One entry of 1 per port: a client with two playback ports gives {1, 1}, matching the
  // one-channel buffers that bind hands over.
  out.outputBufferChannels.assign(std::min<size_t>(d.playbackPorts.size(), kMaxChannels), 1);
  out.inputBufferChannels.assign(std::min<size_t>(d.capturePorts.size(), kMaxChannels), 1);
  out.nominalRate = rate_;
  // The server's period is the only block size its clients get.
  out.latencyFrames = out.currentFrames = out.smallestFrames = out.largestFrames = periodFrames_;
  // Like the sound card itself, the first client with ports of each kind is the default.
  auto firstWith = [&](bool playback) {
    for (int i = 0; i < deviceCount(); ++i)
      if (!(playback ? devices_[i].playbackPorts : devices_[i].capturePorts).empty()) return i;
    // Equals no valid index, so without such a client no device is called the default.
    return -1;
  };
  out.defaultOutput = firstWith(true) == index;
  out.defaultInput = firstWith(false) == index;
  return true;
}

bool JackAudioBackend::supportsRate(int index, double rate) {
  // The exact comparison works because rate_ comes from a whole number of hertz, such as 48000.
  return index >= 0 && index < deviceCount() && !devices_[index].playbackPorts.empty() && rate == rate_;
}

bool JackAudioBackend::canPair(int outputDevice, int inputDevice) {
  // Any two listed clients pair, since one client of ours can be connected to both.
  return outputDevice >= 0 && outputDevice < deviceCount() && inputDevice >= 0 && inputDevice < deviceCount();
}

std::unique_ptr<AudioStream> JackAudioBackend::open(AudioStreamRequest const& request) {
  if (request.outputDevice < 0 || request.outputDevice >= deviceCount()) return nullptr;
  Device const& output = devices_[request.outputDevice];
  if (output.playbackPorts.empty()) return nullptr;
  // An input that is out of range or has no capture ports does not fail the open; the stream
  // becomes output only.
  Device const* input = request.inputDevice >= 0 && request.inputDevice < deviceCount() &&
                                !devices_[request.inputDevice].capturePorts.empty()
                            ? &devices_[request.inputDevice]
                            : nullptr;
  jack_client_t* client = openClient("velmorant");
  if (client == nullptr) return nullptr;
  auto stream = std::make_unique<Stream>(*this, client, request);
  // Returning null destroys the stream, and its destructor closes the client and takes its name
  // off the list.
  if (!stream->addPorts(stream->output_, "out", JackPortIsOutput, output.playbackPorts,
                        static_cast<int>(output.playbackPorts.size())))
    return nullptr;
  if (input != nullptr && !stream->addPorts(stream->input_, "in", JackPortIsInput, input->capturePorts,
                                            static_cast<int>(input->capturePorts.size())))
    return nullptr;
  return stream;
}

}  // namespace platform

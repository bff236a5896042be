// Records two output ports of a JACK server's client, from inside the test process: a client of
// the test's own, whose process callback copies into buffers sized up front. The recording ends
// when those are full (waitForEnd) or when the test stops it (stopAndWrite): a test whose steps
// take longer on a loaded machine stops it after its last step rather than guess a length.
// When the recording does not complete, describe() tells how far it got (connected or not,
// frames heard, cycles called), so a failure says whether the server stopped cycling, the ports
// never came, or the client was starved.
//
// The recording is written as a 32-bit float WAV for the test's artefacts.
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class JackPortRecorder {
 public:
  // `left` and `right` are full port names ("velmorant:out_1"); the recording starts once both
  // are connected.
  JackPortRecorder(std::string const& server, std::string const& left, std::string const& right, double seconds) {
    jack_status_t status{};
    client_ = jack_client_open("velmorant-test-recorder",
                               static_cast<jack_options_t>(JackServerName | JackNoStartServer | JackUseExactName),
                               &status, server.c_str());
    if (client_ == nullptr) {
      problem_ = "the recorder could not open a client (status " + std::to_string(status) + ")";
      return;
    }
    rate_ = static_cast<int>(jack_get_sample_rate(client_));
    wanted_ = static_cast<size_t>(seconds * rate_);
    for (auto& channel : channels_) channel.resize(wanted_);
    ports_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (ports_[0] == nullptr || ports_[1] == nullptr ||
        jack_set_process_callback(client_, &JackPortRecorder::process, this) != 0 || jack_activate(client_) != 0) {
      problem_ = "the recorder could not register its ports or activate";
      return;
    }
    active_ = true;
    if (jack_connect(client_, left.c_str(), jack_port_name(ports_[0])) != 0 ||
        jack_connect(client_, right.c_str(), jack_port_name(ports_[1])) != 0) {
      problem_ = "the recorder could not connect to " + left + " and " + right;
      return;
    }
    recording_.store(true, std::memory_order_release);
  }
  ~JackPortRecorder() {
    if (client_ == nullptr) return;
    deactivate();
    jack_client_close(client_);
  }
  JackPortRecorder(JackPortRecorder const&) = delete;
  JackPortRecorder& operator=(JackPortRecorder const&) = delete;

  // True once every frame asked for was recorded; the WAV is then written to `path`.
  bool waitForEnd(std::chrono::milliseconds timeout, std::string const& path) {
    if (!problem_.empty()) return false;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (recorded_.load(std::memory_order_acquire) < wanted_) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    writeWav(path);
    return true;
  }

  // Ends the recording where it is and writes what was heard to `path`. False when the buffers
  // filled before the stop: the end of what the test wanted heard is then missing.
  bool stopAndWrite(std::string const& path) {
    if (!problem_.empty()) return false;
    deactivate();  // returns once the process callback is no longer running
    if (recorded_.load(std::memory_order_acquire) >= wanted_) {
      problem_ = "the recording filled its " + std::to_string(wanted_ / static_cast<size_t>(rate_)) +
                 " s before it was stopped";
      return false;
    }
    writeWav(path);
    return true;
  }

  std::string describe() const {
    if (!problem_.empty()) return problem_;
    return "recorded " + std::to_string(recorded_.load()) + " of " + std::to_string(wanted_) + " frames at " +
           std::to_string(rate_) + " Hz in " + std::to_string(cycles_.load()) + " cycles of the recorder";
  }

 private:
  static int process(jack_nframes_t frames, void* self) {
    auto* recorder = static_cast<JackPortRecorder*>(self);
    recorder->cycles_.fetch_add(1, std::memory_order_relaxed);
    if (!recorder->recording_.load(std::memory_order_acquire)) return 0;
    size_t const at = recorder->recorded_.load(std::memory_order_relaxed);
    size_t const n = std::min<size_t>(frames, recorder->wanted_ - at);
    for (int c = 0; c < 2; ++c) {
      auto const* in = static_cast<float const*>(jack_port_get_buffer(recorder->ports_[c], frames));
      std::copy(in, in + n, recorder->channels_[c].begin() + static_cast<std::ptrdiff_t>(at));
    }
    recorder->recorded_.store(at + n, std::memory_order_release);
    return 0;
  }

  void deactivate() {
    if (active_) jack_deactivate(client_);
    active_ = false;
  }

  void writeWav(std::string const& path) const {
    size_t const frames = recorded_.load(std::memory_order_acquire);
    std::ofstream out(path, std::ios::binary);
    auto le = [&out](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    uint32_t const data = static_cast<uint32_t>(frames * 2 * sizeof(float));
    out << "RIFF";
    le(36 + data, 4);
    out << "WAVEfmt ";
    le(16, 4), le(3, 2), le(2, 2), le(static_cast<uint32_t>(rate_), 4), le(static_cast<uint32_t>(rate_) * 8, 4);
    le(8, 2), le(32, 2);
    out << "data";
    le(data, 4);
    for (size_t f = 0; f < frames; ++f)
      for (auto const& channel : channels_) out.write(reinterpret_cast<char const*>(&channel[f]), sizeof(float));
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::vector<float> channels_[2];
  int rate_ = 0;
  size_t wanted_ = 0;
  bool active_ = false;
  std::atomic<bool> recording_{false};
  std::atomic<size_t> recorded_{0};
  std::atomic<long> cycles_{0};
  std::string problem_;
};

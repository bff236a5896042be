// The null device's output as a WAV file, so that a test driving the whole application from
// outside can hear what it played.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio/null_device.h"

namespace platform {

namespace {

// Long enough for a scripted session; the capture is a ring, so a longer one keeps its end.
constexpr double kWavCaptureSeconds = 180.0;

void putLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void NullAudioBackend::captureToWavFromEnvironment() {
  char const* path = std::getenv("VELMORANT_NULL_AUDIO_WAV");
  if (path == nullptr || path[0] == '\0' || devices_.empty()) return;
  wavPath_ = path;
  devices_[0].captureFrames = static_cast<int>(kWavCaptureSeconds * devices_[0].rate);
}

// 32-bit float WAV (format 3), written to a temporary name and renamed.
void NullAudioBackend::writeCaptureWav(std::vector<float> const& interleaved, int channels, double rate) const {
  if (channels <= 0) return;
  uint32_t const dataBytes = static_cast<uint32_t>(interleaved.size() * sizeof(float));
  uint32_t const sampleRate = static_cast<uint32_t>(rate);
  std::string header = "RIFF";
  putLe(header, 36 + dataBytes, 4);
  header += "WAVEfmt ";
  putLe(header, 16, 4);
  putLe(header, 3, 2);
  putLe(header, static_cast<uint32_t>(channels), 2);
  putLe(header, sampleRate, 4);
  putLe(header, sampleRate * static_cast<uint32_t>(channels) * 4, 4);
  putLe(header, static_cast<uint32_t>(channels) * 4, 2);
  putLe(header, 32, 2);
  header += "data";
  putLe(header, dataBytes, 4);
  std::string const temporary = wavPath_ + ".part";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "null audio: cannot write the capture to %s\n", temporary.c_str());
    return;
  }
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  ok = ok && std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), file) == interleaved.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), wavPath_.c_str()) != 0) {
    std::fprintf(stderr, "null audio: writing the capture to %s failed\n", wavPath_.c_str());
    std::remove(temporary.c_str());
  }
}

}  // namespace platform

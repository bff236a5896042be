// Plain audio file input and output for the benchmarks: PCM 16-bit and float 32-bit WAV, or
// anything else as raw mono float32 at 44.1 kHz. Decoding real formats is the codecs' job.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench_wav {

struct Audio {
  int rate = 44100;
  int channels = 1;
  std::vector<float> interleaved;  // full scale 1.0
};

inline uint32_t readLE(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Walks the RIFF chunks; false when the bytes are not a WAV file we can take.
inline bool parseWav(const std::vector<unsigned char>& bytes, Audio& audio) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) return false;
  uint32_t format = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const unsigned char* chunk = bytes.data() + at;
    size_t length = std::min<size_t>(readLE(chunk + 4, 4), bytes.size() - at - 8);
    const unsigned char* body = chunk + 8;
    if (!std::memcmp(chunk, "fmt ", 4) && length >= 16) {
      format = readLE(body, 2);
      audio.channels = static_cast<int>(readLE(body + 2, 2));
      audio.rate = static_cast<int>(readLE(body + 4, 4));
      bits = readLE(body + 14, 2);
    } else if (!std::memcmp(chunk, "data", 4)) {
      if (format == 1 && bits == 16) {
        audio.interleaved.resize(length / 2);
        for (size_t i = 0; i < audio.interleaved.size(); ++i)
          audio.interleaved[i] = static_cast<int16_t>(readLE(body + 2 * i, 2)) / 32768.0f;
      } else if (format == 3 && bits == 32) {
        audio.interleaved.resize(length / 4);
        std::memcpy(audio.interleaved.data(), body, audio.interleaved.size() * 4);
      } else {
        return false;
      }
      return audio.channels > 0;
    }
    at += 8 + length + (length & 1);
  }
  return false;
}

inline bool readAudio(const std::string& path, Audio& audio) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return false;
  if (parseWav(bytes, audio)) return true;
  audio = Audio();
  audio.interleaved.resize(bytes.size() / 4);
  std::memcpy(audio.interleaved.data(), bytes.data(), audio.interleaved.size() * 4);
  return !audio.interleaved.empty();
}

// A 16-bit PCM WAV file read block by block, the way a decoder hands audio to the analysis,
// so that a benchmark never holds the whole file.
class Pcm16Stream {
 public:
  // False unless the file is a 16-bit PCM WAV.
  bool open(const std::string& path) {
    file_.open(path, std::ios::binary);
    unsigned char header[12];
    if (!file_.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) ||
        std::memcmp(header + 8, "WAVE", 4))
      return false;
    uint32_t format = 0, bits = 0;
    unsigned char chunk[8];
    while (file_.read(reinterpret_cast<char*>(chunk), 8)) {
      uint32_t const length = readLE(chunk + 4, 4);
      if (!std::memcmp(chunk, "data", 4)) {
        frames_ = channels_ > 0 ? static_cast<long>(length / 2 / static_cast<uint32_t>(channels_)) : 0;
        return format == 1 && bits == 16 && channels_ > 0;
      }
      std::vector<unsigned char> body(length + (length & 1));
      if (!file_.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()))) return false;
      if (!std::memcmp(chunk, "fmt ", 4) && length >= 16) {
        format = readLE(body.data(), 2);
        channels_ = static_cast<int>(readLE(body.data() + 2, 2));
        rate_ = static_cast<int>(readLE(body.data() + 4, 4));
        bits = readLE(body.data() + 14, 2);
      }
    }
    return false;
  }
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  long frames() const { return frames_; }
  // Up to `frames` interleaved frames (little-endian hosts); the number read.
  int read(short* out, int frames) {
    long const left = frames_ - position_;
    int const wanted = static_cast<int>(std::min<long>(frames, left));
    file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(wanted) * channels_ * 2);
    int const got = static_cast<int>(file_.gcount() / 2 / channels_);
    position_ += got;
    return got;
  }

 private:
  std::ifstream file_;
  int rate_ = 0;
  int channels_ = 0;
  long frames_ = 0;
  long position_ = 0;
};

// 16-bit PCM of interleaved samples (full scale 1.0), written to a temporary name and renamed.
inline bool writeWav16(const std::string& path, const std::vector<float>& interleaved, int rate, int channels = 1) {
  std::vector<unsigned char> out;
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto const dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put(36 + dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(static_cast<uint32_t>(channels), 2);
  put(static_cast<uint32_t>(rate), 4);
  put(static_cast<uint32_t>(rate * channels) * 2, 4);
  put(static_cast<uint32_t>(channels) * 2, 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(dataBytes, 4);
  for (float v : interleaved) {
    float const clamped = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
    put(static_cast<uint16_t>(static_cast<int16_t>(clamped * 32767.0f)), 2);
  }
  std::string const temporary = path + ".tmp";
  std::ofstream file(temporary, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  file.close();
  return file.good() && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Raw mono float32, as some peer tools read it.
inline bool writeRawFloat(const std::string& path, const std::vector<float>& mono) {
  std::string const temporary = path + ".tmp";
  std::ofstream file(temporary, std::ios::binary);
  file.write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(mono.size() * sizeof(float)));
  file.close();
  return file.good() && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace bench_wav

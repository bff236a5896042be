// Test audio and file helpers shared by the recorder and MP3 encoder tests.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

using Bytes = std::vector<unsigned char>;

inline Bytes readBytes(std::string const& path) {
  std::string text = readFileText(path);
  return Bytes(text.begin(), text.end());
}

// A tone with a slow sweep and a little noise, so that a VBR encoder has something to vary
// on: `frames` interleaved frames of 16-bit samples.
inline std::vector<int16_t> musicPcm(int frames, int channels) {
  std::vector<int16_t> pcm(size_t(frames) * size_t(channels));
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    double t = double(i) / 44100.0;
    double tone = 0.4 * std::sin(2.0 * M_PI * (220.0 + 200.0 * t) * t);
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      double hiss = (double(noise >> 16) / 65536.0 - 0.5) * 0.05;
      pcm[size_t(i) * size_t(channels) + size_t(c)] = int16_t(20000.0 * (tone + hiss) * (c == 0 ? 1.0 : 0.8));
    }
  }
  return pcm;
}

// Log lines written while the object lives.
class CapturedLog {
 public:
  explicit CapturedLog(TempDir const& dir) : path_(dir.file("log.txt")) {
    QVLogging::getInstance()->openLogFile(path_.c_str());
  }
  ~CapturedLog() { QVLogging::getInstance()->closeLogFile(); }
  std::string text() const { return readFileText(path_); }
  size_t count(std::string const& line) const {
    std::string all = text();
    size_t n = 0;
    for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
    return n;
  }

 private:
  std::string path_;
};

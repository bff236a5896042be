// A PCM WAV file whose header declares what the test asks, however absurd (thousands of
// channels, rates of 4 GHz), over 16-bit stereo samples: a square wave of amplitude 8000 and a
// period of 100 frames. The library's and the decoders' tests read such files.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/TempDir.h"

inline void writeDeclaredWav(std::string const& path, int frames, uint32_t channels = 2, uint32_t rate = 44100,
                             uint32_t bits = 16) {
  auto le = [](std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  uint32_t const dataBytes = uint32_t(frames) * 4;
  std::string wav = "RIFF";
  le(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  le(wav, 16, 4);
  le(wav, 1, 2);
  le(wav, channels, 2);
  le(wav, rate, 4);
  le(wav, uint64_t(rate) * channels * bits / 8, 4);
  le(wav, channels * bits / 8, 2);
  le(wav, bits, 2);
  wav += "data";
  le(wav, dataBytes, 4);
  for (int i = 0; i < frames * 2; ++i) le(wav, (i / 2) % 100 < 50 ? 8000 : uint16_t(-8000), 2);
  writeFileText(path, wav);
}

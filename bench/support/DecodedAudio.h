// A file decoded through the application's own decoder, the way the whole-file analysis reads
// it: any format the application plays (WAV, AIFF, FLAC, Ogg, MP3, M4A, ...), 16-bit stereo at
// 44.1 kHz, one second at a time. The decode's CPU time is measured apart from what follows.
#pragma once

#include "bench/support/ProcessStats.h"
#include "codecs/QVMasterCodec.h"
#include "dsp/analysis/QVBatchAudioDetection.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace bench_decode {

using bench_process::cpuSeconds;

struct Decoded {
  std::vector<short> interleaved;  // stereo
  int frames = 0;
  double cpuSeconds = 0.0;  // the decode alone
  bool ok = false;

  double seconds() const { return frames / 44100.0; }
  // Full scale 1.0, for writing the audio out for the peer tools.
  std::vector<float> stereoFloats() const {
    std::vector<float> out(interleaved.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = interleaved[i] / 32768.0f;
    return out;
  }
  std::vector<float> monoFloats() const {
    std::vector<float> out(static_cast<size_t>(frames));
    for (size_t i = 0; i < out.size(); ++i) out[i] = (interleaved[2 * i] + interleaved[2 * i + 1]) / 65536.0f;
    return out;
  }
};

inline Decoded decodeFile(const std::string& path) {
  Decoded d;
  double const start = cpuSeconds();
  QVMasterCodec codec(QVBatchAudioDetection::CODEC_CALLER_ID);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.format = {44100, 2, 32, 32, 0, 0};
  if (!codec.openFileOrStream(&request, QVBatchAudioDetection::OPEN_MAX_FRAMES)) return d;
  d.frames = std::max(request.format.frames, 0);
  // The whole track's array is this benchmark's, not the decoder's: made (and its pages touched)
  // off the clock.
  double const opened = cpuSeconds();
  d.interleaved.resize(static_cast<size_t>(d.frames) * 2);
  double const made = cpuSeconds();
  constexpr int block = QVBatchAudioDetection::BLOCK_FRAMES;
  std::vector<short> buffer(static_cast<size_t>(block) * 2);
  for (int at = 0; at < d.frames; at += block) {
    int const wanted = std::min(block, d.frames - at);
    int const got = std::clamp(codec.getSamplesShort(buffer.data(), std::max(wanted, QVMasterCodec::kMinReadFrames), at),
                               0, wanted);
    std::copy_n(buffer.begin(), 2 * got, d.interleaved.begin() + 2L * at);
  }
  codec.close();
  d.cpuSeconds = cpuSeconds() - start - (made - opened);
  d.ok = d.frames > 0;
  return d;
}

}  // namespace bench_decode

// One whole-track analysis (onset curve, envelope, attack envelope, loudness, tempo and beats,
// and on request the musical key over the whole track, which the application leaves off) of
// decoded audio the way the whole-file analysis runs it: 16-bit stereo blocks of one second
// into the caller's per-hop arrays, then the finish. The arrays are the caller's and are made
// before the clock starts; everything the analyser does is timed, in CPU seconds. As in the
// application, one analyser serves track after track (a deck's, the whole-file analysis's): its
// buffers are made once, not per track.
#pragma once

#include "bench/support/DecodedAudio.h"
#include "dsp/analysis/QVAudioDetection.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace bench_analysis {

struct Result {
  float bpm = 0.0f;
  std::vector<int> beats;   // hop indices of the beat marks
  double blocksCpu = 0.0;   // feeding the blocks
  double finishCpu = 0.0;   // the finish
  double cpu() const { return blocksCpu + finishCpu; }
};

// The analyser of each kind, kept for the whole run.
inline QVAudioDetection& analyser(bool older) {
  static std::unique_ptr<QVAudioDetection> kept[2];
  auto& d = kept[older ? 1 : 0];
  if (!d) {
    d.reset(QVAudioDetection::create(true, older));
    d->setMarkValues(55.0f, 65.0f);
  }
  return *d;
}

inline Result analyse(const bench_decode::Decoded& audio, bool older, bool withKey = false) {
  Result r;
  QVAudioDetection* detector = &analyser(older);
  constexpr int block = QVAudioDetection::MAX_BLOCK_FRAMES;
  int const blocks = (audio.frames + block - 1) / block;
  size_t const count = static_cast<size_t>(blocks) * QVAudioDetection::HOPS_PER_SECOND;
  std::vector<float> onset(count + 1, 0.0f), second(count + 1, 0.0f), marks(count + 1, 0.0f);
  double const start = bench_decode::cpuSeconds();
  detector->resetAndStartProcessing(audio.frames, withKey ? -1 : 0);
  for (int b = 0; b < blocks; ++b) {
    int const n = std::min(block, audio.frames - b * block);
    size_t const at = static_cast<size_t>(b) * QVAudioDetection::HOPS_PER_SECOND;
    // Every block belongs to the key's stretch when the key is asked for: without the flag the
    // detector would be started but never fed, and its cost would go unmeasured.
    detector->process(const_cast<short*>(audio.interleaved.data()) + 2L * b * block, n, 2, &onset[at], &second[at],
                      nullptr, withKey ? 1 : 0);
  }
  double const fed = bench_decode::cpuSeconds();
  detector->detectAudioFeatures(onset.data(), second.data(), nullptr, static_cast<int>(count), -1, marks.data());
  double const finished = bench_decode::cpuSeconds();
  r.blocksCpu = fed - start;
  r.finishCpu = finished - fed;
  r.bpm = detector->getAverageBPM();
  for (size_t i = 0; i < count; ++i)
    if (marks[i] >= 50.0f && !(marks[i] > 60.0f && marks[i] < 70.0f)) r.beats.push_back(static_cast<int>(i));
  return r;
}

// The cheapest of `times` runs: the machine's other load only ever adds to a run's cost.
inline Result cheapestOf(int times, const bench_decode::Decoded& audio, bool older, bool withKey = false) {
  Result best = analyse(audio, older, withKey);
  for (int i = 1; i < times; ++i) {
    Result r = analyse(audio, older, withKey);
    if (r.cpu() < best.cpu()) best = std::move(r);
  }
  return best;
}

}  // namespace bench_analysis

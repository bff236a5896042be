// Signals and drivers for effect tests: interleaved stereo buffers, running a long signal
// through an effect in blocks of a given size, and a source with a settable tempo.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "dsp/effects/CEffect.h"
#include "dsp/mixer/QVAudioSignalSource.h"

using Signal = std::vector<float>;

inline float (*framesOf(Signal& s))[2] { return reinterpret_cast<float(*)[2]>(s.data()); }
inline int frameCount(Signal const& s) { return static_cast<int>(s.size() / 2); }

// Frame i gets left(i) and right(i).
inline Signal stereoSignal(int frames, std::function<float(int)> const& left, std::function<float(int)> const& right) {
  Signal s(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    s[2 * i] = left(i);
    s[2 * i + 1] = right(i);
  }
  return s;
}

inline Signal constantSignal(int frames, float v) {
  return stereoSignal(frames, [v](int) { return v; }, [v](int) { return v; });
}

inline Signal sineSignal(int frames, double hz, float amplitude = 0.5f) {
  auto f = [=](int i) { return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / 44100.0)); };
  return stereoSignal(frames, f, f);
}

// Channel c of a stereo signal.
inline std::vector<float> channelOf(Signal const& s, int c) {
  std::vector<float> out(s.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = s[2 * i + static_cast<size_t>(c)];
  return out;
}

enum class Drive { Process, DryWet, Normal };

// Runs the whole signal through the effect in blocks of `block` frames.
inline void runBlocks(CEffect& fx, Signal& s, int block, float bpm = 120.0f, Drive drive = Drive::Process) {
  int const total = frameCount(s);
  for (int done = 0; done < total; done += block) {
    int const n = std::min(block, total - done);
    switch (drive) {
      case Drive::Process: fx.process(framesOf(s) + done, n, bpm); break;
      case Drive::DryWet: fx.processDryWet(framesOf(s) + done, n, bpm); break;
      case Drive::Normal: fx.processNormal(framesOf(s) + done, n, bpm); break;
    }
  }
}

inline double rms(std::vector<float> const& v, size_t from = 0) {
  double e = 0.0;
  for (size_t i = from; i < v.size(); ++i) e += double(v[i]) * v[i];
  return v.size() > from ? std::sqrt(e / double(v.size() - from)) : 0.0;
}

// The block sizes where block boundaries matter: small, usual, large and odd.
inline constexpr int kBlockSizes[] = {64, 512, 1024, 333};

class TempoSource : public QVAudioSignalSource {
 public:
  explicit TempoSource(float bpm) : bpm_(bpm) {}
  void GetSamples(float* samples, int frames) override { std::fill(samples, samples + 2 * frames, 0.0f); }
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return bpm_; }
  int GetCurrentPos() override { return 0; }
  int GetLength() override { return 0; }
  void BeforeGetSamples(int) override {}

 private:
  float bpm_;
};

// Applies pending settings the way the audio thread does: at the start of a block.
inline void applyPendingSettings(CEffect& fx) {
  float none[1][2] = {{0.0f, 0.0f}};
  fx.process(none, 0, 120.0f);
}

// Plays a burst of NaN and infinite samples through the running effect, then clean audio: a
// delay line that kept the burst would go on putting it out. Returns the clean part as heard.
inline Signal afterNonFiniteBurst(CEffect& fx, int cleanFrames, int block = 512) {
  Signal burst = constantSignal(64, std::numeric_limits<float>::quiet_NaN());
  for (size_t i = 0; i < burst.size(); i += 3) burst[i] = std::numeric_limits<float>::infinity();
  runBlocks(fx, burst, block);
  Signal clean = sineSignal(cleanFrames, 440.0);
  runBlocks(fx, clean, block);
  return clean;
}

// Plays `before` with the dry/wet mix up, then two blocks with the mix at 0 (the first fades
// the effect out, the second stops and clears it), then turns the mix up again: what is played
// next is heard from a restarted effect, fading in over its first block.
inline void playThenSwitchOffAndOn(CEffect& fx, Signal& before) {
  fx.setdrywetmix(1.0f);
  runBlocks(fx, before, 512, 120.0f, Drive::DryWet);
  fx.setdrywetmix(0.0f);
  Signal idle = constantSignal(2 * 512, 0.0f);
  runBlocks(fx, idle, 512, 120.0f, Drive::DryWet);
  fx.setdrywetmix(1.0f);
}

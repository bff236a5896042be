// Sounds for the whole-engine test and benchmark: a click track at a known tempo and plain
// tones, written as float stereo WAV through the codecs' own writer so that the decks and the
// pre-listen player load them like any track; loading a track whole onto a deck; and a reader
// for 16-bit recordings. Also the
// measurements a listener would make: where the clicks fall and how loud a tone is.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codecs/QVDecoderWav.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"

namespace enginesounds {

constexpr int kRate = 44100;
constexpr int kClickFrames = 441;     // 10 ms
constexpr double kClickHz = 2000.0;

inline int beatFrames(double bpm) { return static_cast<int>(std::lround(2646000.0 / bpm)); }

// A 10 ms burst of 2 kHz under a Hann window at the start of every beat, silence between.
inline float clickTrack(int frame, int beat, float amplitude) {
  int const at = frame % beat;
  if (at >= kClickFrames) return 0.0f;
  double const window = 0.5 - 0.5 * std::cos(2.0 * M_PI * at / kClickFrames);
  return static_cast<float>(amplitude * window * std::sin(2.0 * M_PI * kClickHz * at / kRate));
}

inline float tone(int frame, double hz, float amplitude) {
  return static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * frame / kRate));
}

// Writes `frames` frames of sample(frame) on both channels as a 32-bit float WAV.
inline bool writeWav(std::string const& path, int frames, std::function<float(int)> const& sample) {
  QVDecoderWav writer(1);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.forWriting = true;
  request.format = TDSPAudioFormat{kRate, 2, 32, 32, 0, 0};
  if (!writer.open(&request)) return false;
  std::vector<float> piece(2 * kRate);
  for (int done = 0; done < frames;) {
    int const n = std::min(kRate, frames - done);
    for (int i = 0; i < n; ++i) piece[2 * size_t(i)] = piece[2 * size_t(i) + 1] = sample(done + i);
    if (writer.putSamples(reinterpret_cast<char const*>(piece.data()), n) != n) return false;
    done += n;
  }
  writer.close();
  return true;
}

// Loads a track on a deck and waits (at most `seconds`) until the deck holds all of it, so that
// playing never waits for the streaming thread. False when the load was refused or too slow.
inline bool loadWholeTrack(CSoundSource& deck, std::string const& path, int seconds = 30) {
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  if (deck.OpenFileName(&request, nullptr) != 1) return false;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int const length = deck.GetLength();
    bool whole = length > 0;
    for (int b = 0; whole && b * CSoundSource::kBlockFrames < length; ++b) whole = DeckProbe(deck).isBlockPresent(b);
    if (whole) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A 16-bit stereo WAV (the master recorder's format) as interleaved floats; false when the
// file cannot be read as one.
inline bool readWav16(std::string const& path, std::vector<float>& interleaved, TDSPAudioFormat& format) {
  QVDecoderWav reader(1);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  if (!reader.open(&request)) return false;
  format = request.format;
  if (format.channels != 2 || format.bitsPerSample != 16) return false;
  std::vector<int16_t> raw(2 * size_t(kRate));
  interleaved.clear();
  for (int got; (got = reader.getSamples(reinterpret_cast<char*>(raw.data()), kRate, -1)) > 0;)
    for (int i = 0; i < 2 * got; ++i) interleaved.push_back(raw[size_t(i)] / 32768.0f);
  reader.close();
  return true;
}

// The frames where a click starts: a sample of channel `channel` of `channels` above the
// threshold after at least `quietFrames` frames below it.
inline std::vector<long> clickStarts(std::vector<float> const& interleaved, int channels, int channel,
                                     float threshold, int quietFrames = 2000) {
  std::vector<long> starts;
  long lastLoud = -quietFrames - 1;
  long const frames = static_cast<long>(interleaved.size() / size_t(channels));
  for (long f = 0; f < frames; ++f) {
    if (std::fabs(interleaved[size_t(f * channels + channel)]) <= threshold) continue;
    if (f - lastLoud > quietFrames) starts.push_back(f);
    lastLoud = f;
  }
  return starts;
}

// The amplitude of the hz component of one channel over [from, from + count) frames.
inline double toneAmplitude(std::vector<float> const& interleaved, int channels, int channel, long from, long count,
                            double hz) {
  double re = 0.0, im = 0.0;
  for (long i = 0; i < count; ++i) {
    double const x = interleaved[size_t((from + i) * channels + channel)];
    double const phase = 2.0 * M_PI * hz * double(from + i) / kRate;
    re += x * std::cos(phase);
    im += x * std::sin(phase);
  }
  return 2.0 * std::sqrt(re * re + im * im) / double(count);
}

// The amplitude of the hz component in the loudest tenth of a second of one channel from frame
// `from` on, stepping by half that: where a streamed sound may have gaps, its level where it
// sounds.
inline double loudestToneAmplitude(std::vector<float> const& interleaved, int channels, int channel, long from,
                                   double hz) {
  long const frames = long(interleaved.size()) / channels;
  double most = 0.0;
  for (long at = from; at + kRate / 10 <= frames; at += kRate / 20)
    most = std::max(most, toneAmplitude(interleaved, channels, channel, at, kRate / 10, hz));
  return most;
}

}  // namespace enginesounds

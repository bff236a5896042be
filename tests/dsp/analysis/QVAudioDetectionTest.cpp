#include "dsp/analysis/QVAudioDetection.h"

#include "dsp/analysis/QVAudioDetectionTevuk.h"
#include "dsp/analysis/QVAudioDetectionTevukNew2.h"
#include "dsp/base/PitchKeyNames.h"
#include "tests/support/DrumPatterns.h"
#include "tests/support/LoudnessSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A detector that records what the base hands it.
class StubDetector : public QVAudioDetection {
 public:
  StubDetector() : QVAudioDetection(true) {}
  float getAverageBPM() override { return 0.0f; }
  float getBPM(int) override { return 0.0f; }
  int blocks = 0;
  int finishes = 0;
  std::vector<float> lastMono;
  int storedKeyFrames() const { return keyFrames; }
  bool keyEnabled() const { return keyDetectionEnabled != 0; }

 protected:
  void resetInternal() override {}
  void processInternal(float* mono, int frames, float* onsetOut, float*) override {
    ++blocks;
    lastMono.assign(mono, mono + frames);
    if (onsetOut && frames > 0) onsetOut[0] = 1.0f;
  }
  int detectAudioFeaturesInternal(float*, float*, int, int, float*) override {
    ++finishes;
    return 1;
  }
};

std::vector<float> detectionTone(int frames, double hz, float amplitude) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 44100));
  return v;
}

struct Loudness {
  bool valid;
  float gainDb;
};

// One whole analysis of interleaved samples in one-second blocks, as the callers feed it.
template <typename Sample>
Loudness loudnessOf(std::vector<Sample> samples, int channels) {
  StubDetector d;
  int const frames = static_cast<int>(samples.size()) / channels;
  d.resetAndStartProcessing(frames, 0);
  for (int at = 0; at < frames; at += QVAudioDetection::MAX_BLOCK_FRAMES) {
    int const n = std::min(QVAudioDetection::MAX_BLOCK_FRAMES, frames - at);
    d.process(samples.data() + static_cast<size_t>(at) * channels, n, channels, nullptr, nullptr, nullptr, 0);
  }
  d.detectAudioFeatures(nullptr, nullptr, nullptr, 0, -1, nullptr);
  return {d.isAutoGainValid(), d.getAutoGain()};
}

std::vector<short> interleaved16(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<short> out;
  for (size_t i = 0; i < left.size(); ++i) {
    out.push_back(static_cast<short>(left[i]));
    out.push_back(static_cast<short>(right[i]));
  }
  return out;
}

// Everything one whole analysis leaves for its caller.
struct WholeAnalysis {
  float bpm, gain, peak;
  bool gainValid;
  std::vector<float> onset, envelope, marks;
  std::string key;
};

// A generated groove with a chord under it, as 16-bit stereo (the right channel a little
// quieter), analysed the way the whole-file analysis does: one-second blocks, key and loudness on.
WholeAnalysis analyseWhole(QVAudioDetection& d, drum_patterns::Pattern const& pattern, double chordRoot, int extraFrames) {
  std::vector<float> mono = drum_patterns::generate(pattern).samples;
  mono.resize(mono.size() + static_cast<size_t>(extraFrames), 0.0f);
  for (double ratio : {1.0, 1.25992, 1.49831}) {
    auto const chord = detectionTone(static_cast<int>(mono.size()), chordRoot * ratio, 0.1f);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] += chord[i];
  }
  int const frames = static_cast<int>(mono.size());
  std::vector<short> stereo;
  for (float s : mono) {
    stereo.push_back(static_cast<short>(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    stereo.push_back(static_cast<short>(std::clamp(s, -1.0f, 1.0f) * 26000.0f));
  }
  constexpr int block = QVAudioDetection::MAX_BLOCK_FRAMES;
  int const blocks = (frames + block - 1) / block;
  size_t const count = static_cast<size_t>(blocks) * QVAudioDetection::HOPS_PER_SECOND;
  WholeAnalysis r{};
  r.onset.assign(count, 0.0f);
  r.envelope.assign(count, 0.0f);
  r.marks.assign(count, 0.0f);
  std::vector<float> second(count, 0.0f);
  d.resetAndStartProcessing(frames, -1);
  for (int b = 0; b < blocks; ++b) {
    size_t const at = static_cast<size_t>(b) * QVAudioDetection::HOPS_PER_SECOND;
    d.process(stereo.data() + 2L * b * block, std::min(block, frames - b * block), 2, &r.onset[at], &second[at],
              &r.envelope[at], 1);
  }
  d.detectAudioFeatures(r.onset.data(), second.data(), r.envelope.data(), static_cast<int>(count), -1, r.marks.data());
  r.bpm = d.getAverageBPM();
  r.gain = d.getAutoGain();
  r.gainValid = d.isAutoGainValid();
  r.peak = d.getPeak();
  char key[QVAudioDetection::KEY_NAME_BYTES];
  d.getPitchKeyName(key);
  r.key = key;
  return r;
}

}  // namespace

TEST(QVAudioDetectionTest, ATrackReadsTheSameWhateverWasAnalysedBefore) {
  // The first track is loud to its last sample and ends in an odd partial block, so that every
  // stage that could carry something over (sample history, decimator, band filters, flux
  // magnitudes, envelopes, loudness windows, key segments) has something to carry.
  drum_patterns::Pattern before;
  before.bpm = 97.0;
  before.seconds = 21.0;
  before.groove = drum_patterns::Groove::FourOnTheFloor;
  before.noise = 0.05;
  drum_patterns::Pattern track;
  track.bpm = 128.0;
  track.seconds = 16.0;
  track.groove = drum_patterns::Groove::Backbeat;
  track.leadSilence = 0.5;
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older detector" : "current detector");
    std::unique_ptr<QVAudioDetection> alone(QVAudioDetection::create(true, older));
    std::unique_ptr<QVAudioDetection> second(QVAudioDetection::create(true, older));
    alone->setMarkValues(55.0f, 65.0f);
    second->setMarkValues(55.0f, 65.0f);
    WholeAnalysis const expected = analyseWhole(*alone, track, 196.0, 0);
    analyseWhole(*second, before, 233.08, 12345);
    WholeAnalysis const got = analyseWhole(*second, track, 196.0, 0);
    ASSERT_GT(expected.bpm, 0.0f);
    ASSERT_TRUE(expected.gainValid);
    ASSERT_FALSE(expected.key.empty());
    EXPECT_EQ(got.bpm, expected.bpm);
    EXPECT_EQ(got.onset, expected.onset);
    EXPECT_EQ(got.envelope, expected.envelope);
    EXPECT_EQ(got.marks, expected.marks);
    EXPECT_EQ(got.gainValid, expected.gainValid);
    EXPECT_EQ(got.gain, expected.gain);
    EXPECT_EQ(got.peak, expected.peak);
    EXPECT_EQ(got.key, expected.key);
  }
}

TEST(QVAudioDetectionTest, OversizedBlockChangesNothing) {
  StubDetector d;
  d.resetAndStartProcessing(44100 * 3, 0);
  std::vector<float> samples(44101, 0.5f);
  std::vector<float> onset(442, -1.0f), envelope(442, -1.0f);
  d.process(samples.data(), 44101, 1, onset.data(), nullptr, envelope.data(), 0);
  std::vector<short> shorts(44101, 1000);
  d.process(shorts.data(), 44101, 1, onset.data(), nullptr, envelope.data(), 0);
  EXPECT_EQ(d.blocks, 0);
  EXPECT_EQ(d.featuresProcessed, 0);
  for (size_t i = 0; i < onset.size(); ++i) {
    ASSERT_EQ(onset[i], -1.0f);
    ASSERT_EQ(envelope[i], -1.0f);
  }
  // The smoothed RMS did not move either: the next block starts from 0.
  std::vector<float> block(100, 0.5f);
  d.process(block.data(), 100, 1, onset.data(), nullptr, envelope.data(), 0);
  EXPECT_NEAR(envelope[0], 0.05f * 0.5f, 1e-6f);
}

TEST(QVAudioDetectionTest, MixdownFactorsByChannelCount) {
  struct Row {
    int channels;
    float floatFactor;
    float shortFactor;
  };
  const Row rows[] = {{1, 1.0f, 3.052e-5f},    {2, 0.5f, 1.526e-5f},     {3, 0.33334f, 1.018e-5f},
                      {4, 0.25f, 7.63e-6f},    {5, 0.2f, 6.11e-6f},      {6, 0.16667f, 5.09e-6f},
                      {7, 0.14286f, 4.36e-6f}, {8, 0.125f, 3.82e-6f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.channels);
    StubDetector d;
    d.resetAndStartProcessing(44100, 0);
    std::vector<float> floats(static_cast<size_t>(10 * row.channels), 0.25f);
    d.process(floats.data(), 10, row.channels, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(d.lastMono.size(), 10u);
    EXPECT_FLOAT_EQ(d.lastMono[3], 0.25f * row.channels * row.floatFactor);
    std::vector<short> shorts(static_cast<size_t>(10 * row.channels), 1000);
    d.process(shorts.data(), 10, row.channels, nullptr, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(d.lastMono[3], 1000.0f * row.channels * row.shortFactor);
  }
}

TEST(QVAudioDetectionTest, NineChannelsGiveSilenceButCountAsProcessed) {
  StubDetector d;
  d.resetAndStartProcessing(44100, 0);
  std::vector<float> samples(9 * 44100, 0.5f);
  std::vector<float> envelope(441, -1.0f);
  d.process(samples.data(), 44100, 9, nullptr, nullptr, envelope.data(), 0);
  EXPECT_EQ(d.featuresProcessed, 1);
  for (float m : d.lastMono) ASSERT_EQ(m, 0.0f);
  EXPECT_EQ(envelope[0], 0.0f);
  EXPECT_EQ(envelope[440], 0.0f);
  // Loudness was fed: a second of digital silence, which is no measurement.
  d.detectAudioFeatures(nullptr, nullptr, nullptr, 0, -1, nullptr);
  EXPECT_EQ(d.getAutoGain(), PerceptualGain::GAIN_SILENCE);
  EXPECT_FALSE(d.isAutoGainValid());
}

TEST(QVAudioDetectionTest, RmsPerHundredFramesWithSmoothingAcrossBlocks) {
  StubDetector d;
  d.resetAndStartProcessing(44100, 0);
  std::vector<float> envelope(8, -1.0f);
  std::vector<float> block(250, 0.5f);
  d.process(block.data(), 99, 1, nullptr, nullptr, envelope.data(), 0);
  EXPECT_EQ(envelope[0], -1.0f);  // fewer than 100 frames: nothing

  d.process(block.data(), 250, 1, nullptr, nullptr, envelope.data(), 0);
  float const first = 0.05f * 0.5f;
  float const second = 0.05f * 0.5f + 0.95f * first;
  EXPECT_NEAR(envelope[0], first, 1e-6f);
  EXPECT_NEAR(envelope[1], second, 1e-6f);
  EXPECT_EQ(envelope[2], -1.0f);  // the 50-frame remainder is dropped

  d.process(block.data(), 100, 1, nullptr, nullptr, envelope.data() + 4, 0);
  EXPECT_NEAR(envelope[4], 0.05f * 0.5f + 0.95f * second, 1e-6f);

  // Without smoothing the plain RMS is stored.
  class Plain : public StubDetector {
   public:
    Plain() { smoothRMS = false; }
  } plain;
  plain.resetAndStartProcessing(44100, 0);
  plain.process(block.data(), 100, 1, nullptr, nullptr, envelope.data(), 0);
  EXPECT_NEAR(envelope[0], 0.5f, 1e-6f);
}

TEST(QVAudioDetectionTest, FinishNormalisesEnvelopeAndTakesGainOnlyOnce) {
  StubDetector d;
  d.resetAndStartProcessing(44100, 0);
  auto signal = detectionTone(44100, 1000.0, 0.5f);
  std::vector<float> onset(441, 0.0f), envelope(441, 0.0f);
  d.process(signal.data(), 44100, 1, onset.data(), nullptr, envelope.data(), 0);
  EXPECT_EQ(d.detectAudioFeatures(onset.data(), nullptr, envelope.data(), 441, -1, onset.data()), 1);
  float peak = 0.0f;
  for (float e : envelope) peak = std::max(peak, e);
  EXPECT_NEAR(peak, 0.9f, 1e-5f);
  EXPECT_TRUE(d.isAutoGainValid());
  EXPECT_NE(d.getAutoGain(), 0.0f);

  // A second finish without a reset reports no gain, and says so.
  d.detectAudioFeatures(onset.data(), nullptr, envelope.data(), 441, -1, onset.data());
  EXPECT_EQ(d.getAutoGain(), 0.0f);
  EXPECT_FALSE(d.isAutoGainValid());

  // A finish without blocks, and one after only 10 ms of audio, are not measurements either.
  d.resetAndStartProcessing(44100, 0);
  d.detectAudioFeatures(nullptr, nullptr, nullptr, 0, -1, nullptr);
  EXPECT_EQ(d.getAutoGain(), 0.0f);
  EXPECT_FALSE(d.isAutoGainValid());
  d.resetAndStartProcessing(441, 0);
  d.process(signal.data(), 441, 1, nullptr, nullptr, nullptr, 0);
  d.detectAudioFeatures(nullptr, nullptr, nullptr, 0, -1, nullptr);
  EXPECT_FALSE(d.isAutoGainValid());
  EXPECT_EQ(d.getAutoGain(), PerceptualGain::GAIN_NOT_ENOUGH_SAMPLES);

  // A near-silent envelope is divided by at least 0.01, so it is not blown up.
  std::vector<float> quiet(10, 0.001f);
  d.detectAudioFeatures(nullptr, nullptr, quiet.data(), 10, -1, nullptr);
  EXPECT_NEAR(quiet[0], 0.09f, 1e-6f);
}

TEST(QVAudioDetectionTest, StereoLoudnessWeighsBothChannelsAndSilenceIsNotMeasured) {
  namespace ls = loudness_signals;
  // A wide pair (two unrelated noises at -20 dBFS) is as loud as one of them played alone; its
  // mid would read 3 dB quieter. The pair's windows vary less than one noise's, which moves
  // their loudest 5 % by a little over a tenth of a dB.
  auto const left = ls::quantised(ls::noise(-20, 4.0, 21));
  auto const right = ls::quantised(ls::noise(-20, 4.0, 22));
  Loudness const wide = loudnessOf(interleaved16(left, right), 2);
  std::vector<short> mono(left.begin(), left.end());
  Loudness const alone = loudnessOf(mono, 1);
  ASSERT_TRUE(wide.valid);
  ASSERT_TRUE(alone.valid);
  EXPECT_NEAR(wide.gainDb, alone.gainDb, 0.25);
  // The float path measures the same pair alike.
  std::vector<float> floats;
  for (short v : interleaved16(left, right)) floats.push_back(v / 32768.0f);
  EXPECT_NEAR(loudnessOf(floats, 2).gainDb, wide.gainDb, 0.02);
  // The pair gives what the loudness measurement itself gives for its two channels.
  PerceptualGain reference;
  reference.AnalyzeSamples(left.data(), right.data(), left.size(), 2);
  EXPECT_NEAR(wide.gainDb, reference.GetTitleGain(), 0.02);

  // Digital silence, stereo or mono, is not a measurement (and never +64.82 dB).
  for (int channels : {1, 2}) {
    Loudness const silent = loudnessOf(std::vector<short>(static_cast<size_t>(44100 * 3 * channels), 0), channels);
    EXPECT_FALSE(silent.valid) << channels;
    EXPECT_FALSE(PerceptualGain::isMeasuredGain(silent.gainDb)) << channels;
  }
}

TEST(QVAudioDetectionTest, KeyNameIdleAndActive) {
  StubDetector d;
  char name[QVAudioDetection::KEY_NAME_BYTES];
  d.resetAndStartProcessing(44100 * 4, 0);
  EXPECT_FALSE(d.keyEnabled());
  auto chord = detectionTone(44100, 220.0, 0.3f);
  auto third = detectionTone(44100, 277.18, 0.3f);
  auto fifth = detectionTone(44100, 329.63, 0.3f);
  for (size_t i = 0; i < chord.size(); ++i) chord[i] += third[i] + fifth[i];
  for (int b = 0; b < 4; ++b) d.process(chord.data(), 44100, 1, nullptr, nullptr, nullptr, 1);
  d.detectAudioFeatures(nullptr, nullptr, nullptr, 0, -1, nullptr);
  std::memset(name, 'x', sizeof name);
  d.getPitchKeyName(name);
  EXPECT_STREQ(name, "");

  // Negative key frames mean the whole track; the name comes back in the numbered naming.
  d.resetAndStartProcessing(44100 * 4, -1);
  EXPECT_EQ(d.storedKeyFrames(), 44100 * 4);
  for (int b = 0; b < 4; ++b) d.process(chord.data(), 44100, 1, nullptr, nullptr, nullptr, 1);
  d.detectAudioFeatures(nullptr, nullptr, nullptr, 0, -1, nullptr);
  d.getPitchKeyName(name);
  int const index = getPitchKeyIndex(name);
  ASSERT_GE(index, 1) << name;
  EXPECT_STREQ(name, pitchKeyNamesSharp[index]);
  d.getPitchKeyName(nullptr);  // allowed, does nothing

  // Silence finds no key: the name stays empty rather than becoming the blank of key 0.
  std::vector<float> silence(44100, 0.0f);
  d.resetAndStartProcessing(44100 * 4, -1);
  for (int b = 0; b < 4; ++b) d.process(silence.data(), 44100, 1, nullptr, nullptr, nullptr, 1);
  d.detectAudioFeatures(nullptr, nullptr, nullptr, 0, -1, nullptr);
  d.getPitchKeyName(name);
  EXPECT_STREQ(name, "");
}

TEST(QVAudioDetectionTest, ClearMarkedBeatsTakesLargerMarkFirst) {
  StubDetector d;
  d.setMarkValues(55.0f, 65.0f);
  struct Row {
    float in, out;
  };
  const Row rows[] = {{120.3f, 0.3f}, {65.2f, 0.2f}, {55.4f, 0.4f}, {0.7f, 0.7f}, {60.0f, 5.0f}};
  std::vector<float> values;
  for (const Row& r : rows) values.push_back(r.in);
  d.clearMarkedBeats(values.data(), static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], rows[i].out, 1e-4f) << rows[i].in;
  // Mark values given the other way round behave the same.
  d.setMarkValues(65.0f, 55.0f);
  float v = 120.3f;
  d.clearMarkedBeats(&v, 1);
  EXPECT_NEAR(v, 0.3f, 1e-4f);
}

TEST(QVAudioDetectionTest, FactoryPicksDetector) {
  std::unique_ptr<QVAudioDetection> older(QVAudioDetection::create(true, true));
  std::unique_ptr<QVAudioDetection> current(QVAudioDetection::create(true, false));
  EXPECT_NE(dynamic_cast<QVAudioDetectionTevuk*>(older.get()), nullptr);
  EXPECT_NE(dynamic_cast<QVAudioDetectionTevukNew2*>(current.get()), nullptr);
  EXPECT_EQ(current->getAverageBPM(), 0.0f);
}

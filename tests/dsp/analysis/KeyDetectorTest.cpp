#include "dsp/analysis/KeyDetector.h"

#include "common/QVLogging.h"
#include "dsp/analysis/Key.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int RATE = 44100;
const char* const PITCH_NAMES[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

double noteHz(double semitonesAboveA3) { return 220.0 * std::pow(2.0, semitonesAboveA3 / 12.0); }

// Adds a note with four harmonics and a gentle decay, in the 16-bit range.
void addNote(std::vector<float>& out, double startSeconds, double seconds, double hz, double level,
             double phase) {
  size_t from = static_cast<size_t>(startSeconds * RATE);
  size_t count = static_cast<size_t>(seconds * RATE);
  for (size_t i = 0; i < count && from + i < out.size(); ++i) {
    double t = static_cast<double>(i) / RATE;
    double env = std::min(1.0, t * 50.0) * std::exp(-t * 1.5);
    double v = 0.0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2.0 * std::numbers::pi * hz * h * t + phase * h) / h;
    out[from + i] += static_cast<float>(level * env * v * 32768.0);
  }
}

// Cadences I-IV-V-I (minor: i-iv-V-i, with the leading tone) over a bass line, with the
// scale played above them: what a listener would hear as clearly in that key.
std::vector<float> keyMaterial(int tonic, bool minor, double seconds) {
  std::vector<float> x(static_cast<size_t>(seconds * RATE), 0.0f);
  const int third = minor ? 3 : 4;
  const int chords[4][3] = {{0, third, 7}, {5, minor ? 8 : 9, 12}, {7, 11, 14}, {0, third, 7}};
  const int majorScale[8] = {0, 2, 4, 5, 7, 9, 11, 12};
  const int minorScale[8] = {0, 2, 3, 5, 7, 8, 10, 12};
  const int* scale = minor ? minorScale : majorScale;
  int step = 0;
  for (double t = 0.0; t < seconds; t += 1.0, ++step) {
    const int* chord = chords[step % 4];
    addNote(x, t, 1.0, noteHz(tonic + chord[0] - 12), 0.2, step * 0.7);
    for (int n = 0; n < 3; ++n) addNote(x, t, 1.0, noteHz(tonic + chord[n]), 0.12, step * 1.3 + n);
    for (int q = 0; q < 4; ++q)
      addNote(x, t + q * 0.25, 0.25, noteHz(tonic + 12 + scale[(step * 4 + q) % 8]), 0.06, q * 0.4);
  }
  return x;
}

std::string expectedName(int tonic, bool minor) {
  return std::string(PITCH_NAMES[((tonic % 12) + 12) % 12]) + (minor ? "m" : "");
}

std::string detect(const std::vector<float>& x, int blockFrames = 4096, bool verbose = false) {
  KeyDetector d;
  d.startProcessing(static_cast<int>(x.size()), RATE);
  for (size_t i = 0; i < x.size(); i += blockFrames)
    d.processFloat(&x[i], static_cast<int>(std::min<size_t>(blockFrames, x.size() - i)), 1);
  std::string key;
  EXPECT_EQ(1, d.finishProcessingAndGetKey(key, verbose));
  return key;
}

TEST(KeyDetectorTest, DetectsMostOfTheTwentyFourKeys) {
  int right = 0;
  std::string misses;
  for (int minor = 0; minor < 2; ++minor)
    for (int tonic = 0; tonic < 12; ++tonic) {
      std::string got = detect(keyMaterial(tonic, minor, 12.0));
      std::string want = expectedName(tonic, minor);
      if (got == want) ++right;
      else misses += " " + want + "->" + got;
    }
  std::printf("key detection: %d of 24 keys right;%s\n", right, misses.c_str());
  EXPECT_GE(right, 20) << misses;
}

TEST(KeyDetectorTest, OnlyTheSecondHalfDecides) {
  std::vector<float> x = keyMaterial(3, false, 10.0);  // C major
  std::vector<float> y = keyMaterial(7, true, 10.0);   // E minor
  std::vector<float> both = x;
  both.insert(both.end(), y.begin(), y.end());
  EXPECT_EQ("Em", detect(both));
  std::vector<float> reversed = y;
  reversed.insert(reversed.end(), x.begin(), x.end());
  EXPECT_EQ("C", detect(reversed));
}

TEST(KeyDetectorTest, BlockSizeAndChannelLayoutDoNotMatter) {
  std::vector<float> x = keyMaterial(5, false, 8.0);  // D major
  std::string reference = detect(x, 4096, true);
  EXPECT_EQ(0u, reference.find("[key: D->, accuracy: ")) << reference;
  // Longer than the detector's own buffer in one call, and an odd size.
  EXPECT_EQ(reference, detect(x, static_cast<int>(x.size()), true));
  EXPECT_EQ(reference, detect(x, 1001, true));

  // Only the first channel of interleaved audio counts.
  std::vector<float> other = keyMaterial(0, true, 8.0);
  std::vector<float> stereo(2 * x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    stereo[2 * i] = x[i];
    stereo[2 * i + 1] = other[i];
  }
  KeyDetector d;
  d.startProcessing(static_cast<int>(x.size()), RATE);
  for (size_t i = 0; i < x.size(); i += 3000) {
    int n = static_cast<int>(std::min<size_t>(3000, x.size() - i));
    EXPECT_EQ(n, d.processFloat(&stereo[2 * i], n, 2));
  }
  std::string key;
  ASSERT_EQ(1, d.finishProcessingAndGetKey(key, true));
  EXPECT_EQ(reference, key);
}

TEST(KeyDetectorTest, NothingOrTooLittleAudioGivesNoKey) {
  KeyDetector d;
  std::string key = "stale";
  // Never started, and started without any audio.
  EXPECT_EQ(0, d.finishProcessingAndGetKey(key, false));
  EXPECT_EQ("", key);
  d.startProcessing(RATE * 10, RATE);
  key = "stale";
  EXPECT_EQ(0, d.finishProcessingAndGetKey(key, false));
  EXPECT_EQ("", key);

  // Less than one segment: fed, but the filters saw nothing.
  std::vector<float> x = keyMaterial(0, false, 8191.0 / RATE);
  d.startProcessing(RATE * 10, RATE);
  d.processFloat(x.data(), static_cast<int>(x.size()), 1);
  ASSERT_EQ(1, d.finishProcessingAndGetKey(key, true));
  EXPECT_EQ("[key: ->, accuracy: 0.010000]", key);

  // Digital silence: whole segments, but no pitch anywhere.
  std::vector<float> silence(RATE * 2, 0.0f);
  d.startProcessing(static_cast<int>(silence.size()), RATE);
  d.processFloat(silence.data(), static_cast<int>(silence.size()), 1);
  ASSERT_EQ(1, d.finishProcessingAndGetKey(key, false));
  EXPECT_EQ("", key);

  // A finished analysis cannot be finished twice.
  EXPECT_EQ(0, d.finishProcessingAndGetKey(key, false));
}

// A tone centred on the kernels' middle sample, applied to 44.1 kHz audio, lights the pitch
// class and octave it belongs to: the 22.05 kHz kernels put octave 0's A at 27.5 Hz.
TEST(KeyDetectorTest, KernelsAnswerToTheirPitchAndOctave) {
  const KeyDetectionMatrix& m = KeyDetector::getMatrix(RATE / 2);
  EXPECT_EQ(RATE / 2, m.rate());
  const struct {
    int octave;
    int pitchClass;
  } cases[] = {{0, 0}, {2, 3}, {4, 0}, {5, 7}, {7, 11}};
  for (const auto& c : cases) {
    double hz = 27.5 * std::pow(2.0, c.octave + c.pitchClass / 12.0);
    double energy[12] = {};
    for (int k = 0; k < KeyDetectionMatrix::SEGMENT_SAMPLES; ++k) {
      double x = std::cos(2.0 * std::numbers::pi * hz * (k - 4096) / RATE);
      for (int l = 0; l < 12; ++l) energy[l] += m.weights(c.octave, k)[l] * x;
    }
    int best = 0;
    for (int l = 1; l < 12; ++l)
      if (std::fabs(energy[l]) > std::fabs(energy[best])) best = l;
    EXPECT_EQ(c.pitchClass, best) << hz << " Hz";
  }
}

TEST(KeyDetectorTest, MatrixIsBuiltOnceUnderConcurrentFirstUse) {
  constexpr int THREADS = 4;
  std::vector<const KeyDetectionMatrix*> seen(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) threads.emplace_back([t, &seen] { seen[t] = &KeyDetector::getMatrix(24000); });
  for (auto& th : threads) th.join();
  for (int t = 1; t < THREADS; ++t) EXPECT_EQ(seen[0], seen[t]);
  EXPECT_EQ(24000, seen[0]->rate());
}

}  // namespace

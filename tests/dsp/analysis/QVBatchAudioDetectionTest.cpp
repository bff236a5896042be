// The whole-file analysis, driven directly: what it reads, what it hands the analyser, and what
// ends up in a track's record of a temporary database. Fake decoders report any length without
// the audio behind it; one run goes through a real generated MP3 and the real decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/QVMasterCodec.h"
#include "database/QVDatabase.h"
#include "dsp/analysis/AutoGainHeadroom.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/analysis/QVBatchAudioDetection.h"
#include "tests/codecs/DecodeTestSupport.h"
#include "tests/codecs/FakeCodec.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/GeneratedDrumMp3.h"
#include "tests/support/DrumPatterns.h"
#include "tests/support/TempDir.h"

namespace {

// Records how the analysis is driven; the loudness stage of the base class still runs, so the
// gain and its validity are the real ones unless a test overrides the gain.
class SpyDetector : public QVAudioDetection {
 public:
  struct Block {
    int frames, channels;
    std::ptrdiff_t onsetHop, secondHop;  // filled in at the finish, against its arrays
    bool envelope;
    int keyBlock;
    float const* onset;
    float const* second;
  };
  struct Finish {
    int count = -1;
    int bpmMode = 0;
    bool marksIntoOnset = false;
    bool envelope = true;
  };

  SpyDetector() : QVAudioDetection(true) {}

  void resetAndStartProcessing(int total, int key) override {
    startedTotal = total;
    startedKey = key;
    blocks.clear();
    finish = Finish();
    QVAudioDetection::resetAndStartProcessing(total, key);
  }
  void process(short* samples, int frames, int channels, float* onsetOut, float* secondOut, float* envelopeOut,
               int keyBlock) override {
    blocks.push_back({frames, channels, 0, 0, envelopeOut != nullptr, keyBlock, onsetOut, secondOut});
    QVAudioDetection::process(samples, frames, channels, onsetOut, secondOut, envelopeOut, keyBlock);
  }
  int detectAudioFeatures(float* onset, float* second, float* envelope, int count, int bpmMode,
                          float* marks) override {
    finish = {count, bpmMode, marks == onset, envelope != nullptr};
    for (Block& b : blocks) {
      b.onsetHop = b.onset - onset;
      b.secondHop = b.second - second;
    }
    return QVAudioDetection::detectAudioFeatures(onset, second, envelope, count, bpmMode, marks);
  }
  float getAutoGain() override { return gainOverride ? *gainOverride : QVAudioDetection::getAutoGain(); }
  float getAverageBPM() override { return bpm; }
  float getBPM(int) override { return bpm; }
  void getPitchKeyName(char* out) override {
    QVAudioDetection::getPitchKeyName(out);
    if (!keyName.empty()) std::snprintf(out, KEY_NAME_BYTES, "%s", keyName.c_str());
  }

  int startedTotal = -1, startedKey = -1;
  std::vector<Block> blocks;
  Finish finish;
  int result = 1;
  float bpm = 0.0f;
  std::optional<float> gainOverride;
  std::string keyName;

 protected:
  void resetInternal() override {}
  void processInternal(float*, int, float*, float*) override {}
  int detectAudioFeaturesInternal(float*, float*, int, int, float*) override { return result; }
};

// A fake decoder whose reads fail (a negative count) from a given frame on.
class FailingCodec : public FakeCodec {
 public:
  FailingCodec(int id, FakeSource source, int failFrom) : FakeCodec(id, "failing", std::move(source)), failFrom_(failFrom) {}
  int getSamples(char* buffer, int frames, int startFrame) override {
    if (startFrame >= failFrom_) return -1;
    return FakeCodec::getSamples(buffer, frames, startFrame);
  }

 private:
  int failFrom_;
};

// A 16-bit stereo source of `frames` frames whose audio is the given mono track (silence past
// its end); a loud sawtooth when none is given.
FakeSource sourceOf(int frames, std::vector<float> const* mono = nullptr) {
  FakeSource s;
  s.format = {44100, 2, 16, 16, 0, frames};
  if (mono) {
    s.sample = [mono](int frame, int) {
      float v = size_t(frame) < mono->size() ? (*mono)[size_t(frame)] : 0.0f;
      return uint32_t(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    };
  }
  return s;
}

class QVBatchAudioDetectionTest : public ::testing::Test {
 protected:
  // The values a record holds before its analysis: anything the analysis leaves alone keeps them.
  static constexpr float kOldBpm = 99.0f;
  static constexpr int kOldLengthMs = 1234;
  static constexpr float kOldGain = -7.5f;
  static constexpr int kOldKey = 5;

  // A file to open (the master codec wants one to exist) with a record for it.
  std::string addTrack(std::string const& name) {
    std::string path = dir.file(name);
    if (!std::filesystem::exists(path)) writeFileText(path, "x");
    TQVDatabaseTrack record = librarytest::makeTrack(path);
    record.bpm = kOldBpm;
    record.duration_ms = kOldLengthMs;
    record.pgain = kOldGain;
    record.pgainValid = true;
    record.pitch_key = kOldKey;
    db.addOrUpdate(&record);
    return path;
  }
  TQVDatabaseTrack stored(std::string const& path) {
    TQVDatabaseTrack record;
    EXPECT_TRUE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(path), &record));
    return record;
  }
  void expectUnchanged(std::string const& path) {
    TQVDatabaseTrack r = stored(path);
    EXPECT_EQ(r.bpm, kOldBpm);
    EXPECT_EQ(r.duration_ms, kOldLengthMs);
    EXPECT_EQ(r.pgain, kOldGain);
    EXPECT_TRUE(r.pgainValid);
    EXPECT_EQ(r.pitch_key, kOldKey);
  }

  // An analyser over a spy and one fake decoder, which `decoder` then points at.
  std::unique_ptr<QVBatchAudioDetection> spyAnalyser(FakeSource source) {
    QVCodecMakers makers;
    makers.audio = [this, source](int id) {
      auto codec = std::make_unique<FakeCodec>(id, "audio", source);
      decoder = codec.get();
      return codec;
    };
    auto detector = std::make_unique<SpyDetector>();
    spy = detector.get();
    return std::make_unique<QVBatchAudioDetection>(std::move(detector), makers, &db);
  }

  TempDir dir;
  QVDatabase db;
  SpyDetector* spy = nullptr;
  FakeCodec* decoder = nullptr;
};

TEST_F(QVBatchAudioDetectionTest, TheTrackIsReadInOneSecondBlocksIntoPerHopArraysOfTheWholeLength) {
  struct Case {
    int frames;
    int blocks;
    int lastBlockFrames;
    int hops;
  } const cases[] = {
      {463050, 11, 22050, 4851},        // 10.5 s
      {44100, 1, 44100, 441},           // one whole block
      {44200, 2, 100, 882},             // a last block below the codec's smallest read
      {52964099, 1201, 44099, 529641},  // one frame under 1201 s: the longest track analysed
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.frames);
    // The decoder delivers at most a tenth of a block per read, which keeps the longest track
    // quick; the analyser must pass on what came, not what it asked for.
    FakeSource source = sourceOf(c.frames);
    source.maxFramesPerRead = 4410;
    auto analyser = spyAnalyser(source);
    analyser->setDetectMusicalKey(true);
    std::string path = addTrack("track.wav");
    analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 12345);

    EXPECT_EQ(spy->startedTotal, c.frames);
    EXPECT_EQ(spy->startedKey, 0) << "key detection is never switched on";
    ASSERT_EQ(int(decoder->reads.size()), c.blocks);
    ASSERT_EQ(int(spy->blocks.size()), c.blocks);
    for (int i = 0; i < c.blocks; ++i) {
      int wanted = i + 1 < c.blocks ? 44100 : c.lastBlockFrames;
      EXPECT_EQ(decoder->reads[size_t(i)].startFrame, 44100 * i);
      EXPECT_EQ(decoder->reads[size_t(i)].frames, std::max(wanted, QVMasterCodec::kMinReadFrames));
      SpyDetector::Block const& b = spy->blocks[size_t(i)];
      EXPECT_EQ(b.frames, std::min(wanted, 4410));
      EXPECT_EQ(b.channels, 2);
      EXPECT_EQ(b.onsetHop, 441 * i);
      EXPECT_EQ(b.secondHop, 441 * i);
      EXPECT_FALSE(b.envelope);
      EXPECT_EQ(b.keyBlock, 0);
      if (HasFailure()) break;
    }
    EXPECT_EQ(spy->finish.count, c.hops);
    EXPECT_EQ(spy->finish.bpmMode, -1);
    EXPECT_TRUE(spy->finish.marksIntoOnset);
    EXPECT_FALSE(spy->finish.envelope);
    EXPECT_EQ(decoder->closes, 1);
    EXPECT_EQ(stored(path).duration_ms, int(std::lrint(c.frames / 44.1)));
    EXPECT_EQ(stored(path).duration_ms, c.frames == 52964099 ? 1201000 : c.frames * 10 / 441);
  }
}

TEST_F(QVBatchAudioDetectionTest, TracksOf1201SecondsOrMoreAndEmptyOnesAreClosedUnread) {
  for (int frames : {52964100, 60000000, INT_MAX, 0}) {
    SCOPED_TRACE(frames);
    auto analyser = spyAnalyser(sourceOf(frames));
    std::string path = addTrack("long.wav");
    analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
    EXPECT_TRUE(decoder->reads.empty());
    EXPECT_EQ(decoder->closes, 1);
    EXPECT_EQ(spy->startedTotal, -1) << "no analysis was started";
    expectUnchanged(path);
  }
}

TEST_F(QVBatchAudioDetectionTest, AFileThatCannotBeOpenedOrDecodedIsLoggedAndChangesNothing) {
  LogCapture log(dir);
  // Garbage under an audio name, through the real decoders.
  std::string garbage = addTrack("garbage.mp3");
  writeFileText(garbage, std::string(5000, '\x5a'));
  // A path with a record but no file.
  std::string missing = addTrack("missing.mp3");
  std::filesystem::remove(missing);
  QVBatchAudioDetection real(std::unique_ptr<QVAudioDetection>(QVAudioDetection::create(true, false)),
                             defaultCodecMakers(), &db);
  for (std::string const& path : {garbage, missing}) {
    real.analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
    expectUnchanged(path);
    EXPECT_EQ(log.count("cannot open '" + path + "'"), 1) << log.text();
  }

  // A decoder that reports a length and then delivers nothing.
  FakeSource silent = sourceOf(441000);
  silent.maxFramesPerRead = 0;
  auto analyser = spyAnalyser(silent);
  std::string empty = addTrack("empty.wav");
  analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(empty), 0);
  EXPECT_TRUE(spy->blocks.empty());
  EXPECT_EQ(spy->finish.count, -1) << "nothing to finish";
  EXPECT_EQ(decoder->closes, 1);
  expectUnchanged(empty);
  EXPECT_EQ(log.count("nothing could be decoded from '" + empty + "'"), 1) << log.text();
}

TEST_F(QVBatchAudioDetectionTest, NegativeReadCountsAreEmptyBlocks) {
  struct Case {
    int failFrom;    // first frame whose read fails
    int goodBlocks;  // blocks that reach the analyser
  } const cases[] = {{0, 0}, {44100 * 3, 3}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.failFrom);
    QVCodecMakers makers;
    makers.audio = [&c](int id) { return std::make_unique<FailingCodec>(id, sourceOf(44100 * 12), c.failFrom); };
    auto detector = std::make_unique<SpyDetector>();
    SpyDetector* seen = detector.get();
    QVBatchAudioDetection analyser(std::move(detector), makers, &db);
    std::string path = addTrack("failing.wav");
    analyser.analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
    ASSERT_EQ(int(seen->blocks.size()), c.goodBlocks);
    for (auto const& b : seen->blocks) EXPECT_EQ(b.frames, 44100);
    if (c.goodBlocks == 0) {
      expectUnchanged(path);
    } else {
      EXPECT_EQ(seen->finish.count, 12 * 441);
      EXPECT_EQ(stored(path).duration_ms, 12000);
    }
  }
}

TEST_F(QVBatchAudioDetectionTest, OnlyAMeasuredGainIsStored) {
  struct Case {
    float gain;
    bool stored;
  } const cases[] = {{-24601.0f, false}, {-100.0f, false}, {-99.5f, true}, {0.0f, true}, {12.25f, true}};
  // A quiet track (peak -26 dBFS), so that no gain here is lowered to keep its peak in range.
  std::vector<float> quiet(44100 * 3);
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = 0.05f * float(int(i % 100) - 50) / 50.0f;
  auto analyser = spyAnalyser(sourceOf(44100 * 3, &quiet));
  for (Case const& c : cases) {
    SCOPED_TRACE(c.gain);
    spy->gainOverride = c.gain;
    std::string path = addTrack("gain.wav");
    analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
    EXPECT_EQ(stored(path).pgain, c.stored ? c.gain : kOldGain);
    EXPECT_TRUE(stored(path).pgainValid);
    EXPECT_EQ(stored(path).duration_ms, 3000);
  }

  // Too little audio for one loudness window: the analyser's own gain is not a measurement.
  auto tiny = spyAnalyser(sourceOf(2000));
  std::string path = addTrack("tiny.wav");
  tiny->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
  EXPECT_EQ(stored(path).pgain, kOldGain);
  EXPECT_EQ(stored(path).duration_ms, 45);
}

// A quiet track with loud transients: its loudness asks for a large lift, which would put the
// transients far over full scale. The stored gain is lowered so that the gain a deck applies
// from it lifts the peak to full scale at most; a quiet track without such peaks keeps its
// loudness gain.
TEST_F(QVBatchAudioDetectionTest, TheStoredGainNeverLiftsThePeakOverFullScale) {
  struct Case {
    char const* name;
    float clickLevel;  // 0: none
    bool limited;
  } const cases[] = {{"clicks.wav", 0.98f, true}, {"plain.wav", 0.0f, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> mono(44100 * 10);
    for (size_t i = 0; i < mono.size(); ++i) {
      mono[i] = 0.01f * float(std::sin(2 * 3.14159265358979 * 440.0 * double(i) / 44100.0));
      if (c.clickLevel > 0 && i % 44100 == 22050) mono[i] = c.clickLevel;
    }
    auto analyser = spyAnalyser(sourceOf(int(mono.size()), &mono));
    std::string const path = addTrack(c.name);
    analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
    TQVDatabaseTrack const r = stored(path);
    ASSERT_TRUE(r.pgainValid);
    float const loudnessGain = spy->getAutoGain();
    float const peak = spy->getPeak();
    float const appliedPeakDb = 20.0f * std::log10(peak) + r.pgain + kAutoGainAppliedOverStoredDb;
    EXPECT_LE(appliedPeakDb, 0.001f) << "gain " << r.pgain << " dB, peak " << peak;
    if (c.limited) {
      EXPECT_NEAR(peak, c.clickLevel, 1e-3f);
      EXPECT_GT(loudnessGain, r.pgain + 20.0f) << "the loudness alone would lift the clicks by 20 dB more";
      EXPECT_NEAR(appliedPeakDb, 0.0f, 0.01f);
    } else {
      EXPECT_FLOAT_EQ(r.pgain, loudnessGain);
    }
  }
}

TEST_F(QVBatchAudioDetectionTest, AnAnalysisReportingFailureStoresNothing) {
  LogCapture log(dir);
  auto analyser = spyAnalyser(sourceOf(44100 * 12));
  spy->result = 0;
  spy->bpm = 120.0f;
  std::string path = addTrack("fails.wav");
  analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
  expectUnchanged(path);
  EXPECT_EQ(log.count("batch ended1"), 1) << log.text();
}

TEST_F(QVBatchAudioDetectionTest, WhatTheAnalyserFindsGoesThroughTheDatabaseRules) {
  // A tempo of 0 and an empty key keep what the record had; a found tempo and key replace it.
  auto analyser = spyAnalyser(sourceOf(44100 * 4));
  std::string path = addTrack("rules.wav");
  analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
  EXPECT_EQ(stored(path).bpm, kOldBpm);
  EXPECT_EQ(stored(path).pitch_key, kOldKey);
  spy->bpm = 123.5f;
  spy->keyName = "Am";
  analyser->analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
  EXPECT_FLOAT_EQ(stored(path).bpm, 123.5f);
  EXPECT_NE(stored(path).pitch_key, kOldKey);

  // Without a database the analysis still runs and stores nothing anywhere.
  auto detector = std::make_unique<SpyDetector>();
  SpyDetector* seen = detector.get();
  QVBatchAudioDetection noDatabase(std::move(detector), fakeMakers(sourceOf(44100)), nullptr);
  noDatabase.analyzeFileAndUpdateDatabase(QVString::fromUtf8(addTrack("nodb.wav")), 0);
  EXPECT_EQ(seen->finish.count, 441);
}

TEST_F(QVBatchAudioDetectionTest, TracksUnderTenSecondsGetLengthAndGainButNoTempo) {
  for (bool old : {false, true}) {
    for (double seconds : {5.0, 9.9}) {
      SCOPED_TRACE(testing::Message() << (old ? "older detector " : "current detector ") << seconds << " s");
      drum_patterns::Pattern pattern;
      pattern.seconds = seconds;
      std::vector<float> const mono = drum_patterns::generate(pattern).samples;
      int const frames = int(mono.size());
      QVBatchAudioDetection analyser(std::unique_ptr<QVAudioDetection>(QVAudioDetection::create(true, old)),
                                     fakeMakers(sourceOf(frames, &mono)), &db);
      std::string path = addTrack("short.wav");
      analyser.analyzeFileAndUpdateDatabase(QVString::fromUtf8(path), 0);
      TQVDatabaseTrack r = stored(path);
      EXPECT_EQ(r.bpm, kOldBpm);
      EXPECT_EQ(r.duration_ms, int(std::lrint(frames / 44.1)));
      EXPECT_TRUE(r.pgainValid);
      EXPECT_NE(r.pgain, kOldGain);
      EXPECT_GT(r.pgain, -30.0f);
      EXPECT_LT(r.pgain, 30.0f);
    }
  }
}

// Through the real decoders and both tempo detectors, with key detection asked for: tempo,
// length and gain arrive, and the key the record had stays although the track has one to find.
TEST_F(QVBatchAudioDetectionTest, AGeneratedMp3StoresTempoLengthAndGain) {
  drum_patterns::Pattern pattern;
  pattern.bpm = 124.0;
  pattern.seconds = 30.0;
  pattern.noise = 0.02;
  std::vector<float> const mono = drum_mp3::drumsWithChord(pattern);
  std::string mp3 = dir.file("drums.mp3");
  if (!drum_mp3::writeMp3(mp3, mono)) GTEST_SKIP() << "the LAME library is not installed";

  // The chord is there to be found once key detection runs.
  std::unique_ptr<QVAudioDetection> keyed(QVAudioDetection::create(true, false));
  keyed->resetAndStartProcessing(int(mono.size()), -1);
  std::vector<float> hops(mono.size() / 100 + 442, 0.0f), second(hops.size(), 0.0f);
  for (size_t at = 0; at < mono.size(); at += 44100) {
    int n = int(std::min<size_t>(44100, mono.size() - at));
    keyed->process(const_cast<float*>(mono.data() + at), n, 1, &hops[at / 100], &second[at / 100], nullptr, 1);
  }
  keyed->detectAudioFeatures(hops.data(), second.data(), nullptr, int(mono.size() / 100), -1, hops.data());
  char key[QVAudioDetection::KEY_NAME_BYTES];
  keyed->getPitchKeyName(key);
  ASSERT_NE(key[0], '\0');

  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "older detector" : "current detector");
    TQVDatabaseTrack record = librarytest::makeTrack(mp3);
    record.id = -1;
    record.pitch_key = kOldKey;
    db.addOrUpdate(&record);
    QVBatchAudioDetection analyser(std::unique_ptr<QVAudioDetection>(QVAudioDetection::create(true, old)),
                                   defaultCodecMakers(), &db);
    analyser.setDetectMusicalKey(true);
    analyser.analyzeFileAndUpdateDatabase(QVString::fromUtf8(mp3), record.id);
    TQVDatabaseTrack r = stored(mp3);
    EXPECT_NEAR(r.bpm, 124.0f, 0.5f);
    EXPECT_NEAR(r.duration_ms, 30000, 60);
    EXPECT_TRUE(r.pgainValid);
    EXPECT_GT(r.pgain, -20.0f);
    EXPECT_LT(r.pgain, 20.0f);
    EXPECT_EQ(r.pitch_key, kOldKey);
  }
}

}  // namespace

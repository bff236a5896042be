// Decoding generated files of every accepted kind: what comes out against what went in, the
// length, positioned reads against sequential ones, large reads, the end of the source, and
// files that are broken.
#include "codecs/QVFFMpegAudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "tests/codecs/AudioFixtures.h"
#include "tests/codecs/DecodeTestSupport.h"

namespace {

constexpr int kFrames = 2 * 44100 + 777;  // not a whole number of any codec's blocks

struct FormatCase {
  char const* name;
  char const* file;
  AudioFixtureSpec spec;
  bool lossless;
  // Frames the declared length may miss by: an MP3's counts the encoder's delay and padding.
  int maxLengthError;
  double maxRelativeRms;
};

// Every kind of file a deck loads, generated with the same signal.
std::vector<FormatCase> const& formatCases() {
  static std::vector<FormatCase> const cases = {
      {"wav16", "a.wav", {"wav", "pcm_s16le", 44100, 2, kFrames}, true, 0, 0.0},
      {"wav24", "a.wav", {"wav", "pcm_s24le", 44100, 2, kFrames}, true, 0, 0.0},
      {"mp3cbr", "a.mp3", {"mp3", "libmp3lame", 44100, 2, kFrames, 192000}, false, 2400, 0.1},
      {"mp3vbr", "a.mp3", {"mp3", "libmp3lame", 44100, 2, kFrames, 0, 2}, false, 2400, 0.1},
      {"flac", "a.flac", {"flac", "flac", 44100, 2, kFrames}, true, 0, 0.0},
      {"vorbis", "a.ogg", {"ogg", "libvorbis", 44100, 2, kFrames, 160000}, false, 1152, 0.1},
      {"aac", "a.m4a", {"ipod", "aac", 44100, 2, kFrames, 192000}, false, 1152, 0.1},
      {"mono22k", "m.mp3", {"mp3", "libmp3lame", 22050, 1, kFrames / 2, 96000}, false, 2400, 0.1},
      {"flac48k", "b.flac", {"flac", "flac", 48000, 2, kFrames}, true, 0, 0.0},
      {"flac48k51", "c.flac", {"flac", "flac", 48000, 6, kFrames}, true, 0, 0.0},
      {"wav96k", "d.wav", {"wav", "pcm_s16le", 96000, 2, 2 * kFrames}, true, 0, 0.0},
  };
  return cases;
}

class QVFFMpegAudioTest : public ::testing::Test {
 protected:
  std::string make(FormatCase const& c) {
    std::string path = dir_.file(std::string(c.name) + "_" + c.file);
    EXPECT_TRUE(writeAudioFixture(path, c.spec)) << c.name;
    return path;
  }
  TempDir dir_;
};

TEST_F(QVFFMpegAudioTest, DecodesEveryFormatAsGenerated) {
  for (FormatCase const& c : formatCases()) {
    SCOPED_TRACE(c.name);
    std::string path = make(c);
    QVFFMpegAudio audio;
    TDSPAudioFormat format;
    ASSERT_TRUE(audio.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    int const ch = c.spec.channels;
    EXPECT_EQ(format.sampleRate, c.spec.sampleRate);
    EXPECT_EQ(format.channels, ch);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_NEAR(format.frames, c.spec.frames, c.maxLengthError);

    int const frames = c.spec.frames;
    std::vector<int16_t> got = readSequentially(audio, ch, frames + 3000, 4093);
    std::vector<int16_t> want = fixtureSamples16(ch, frames, c.spec.sampleRate);
    size_t const n = want.size();
    if (c.lossless) {
      EXPECT_LE(maxAbsError(got.data(), want.data(), n), c.spec.encoder == std::string("pcm_s24le") ? 2 : 0);
    } else {
      double rms = relativeRmsError(got.data(), want.data(), n);
      int lag = bestLag(got.data(), want.data(), ch, frames, 64);
      EXPECT_LT(rms, c.maxRelativeRms);
      EXPECT_EQ(lag, 0);
    }
    // Nothing after the end but silence.
    int tailPeak = 0;
    for (size_t i = n + size_t(ch) * 1200; i < got.size(); ++i) tailPeak = std::max(tailPeak, std::abs(int(got[i])));
    EXPECT_EQ(tailPeak, 0);
  }
}

// A read from a position must be the same stretch a sequential read gives: bit-exact where
// decoding is deterministic from any point, and never shifted in time for lossy codecs, whose
// demuxers land before the target by up to a packet or a page.
TEST_F(QVFFMpegAudioTest, PositionedReadEqualsSequentialRead) {
  constexpr int kRead = 4410;
  for (FormatCase const& c : formatCases()) {
    SCOPED_TRACE(c.name);
    std::string path = make(c);
    int const ch = c.spec.channels;
    int const frames = c.spec.frames;
    QVFFMpegAudio sequential;
    TDSPAudioFormat format;
    ASSERT_TRUE(sequential.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    std::vector<int16_t> whole = readSequentially(sequential, ch, frames + kRead, 8192);

    std::mt19937 random(7);
    std::vector<int> starts = {1000, 5000, 0, 2304, 3456, 1151, frames - kRead, frames / 2};
    for (int i = 0; i < 8; ++i) starts.push_back(int(random() % unsigned(frames - kRead)));
    QVFFMpegAudio positioned;
    ASSERT_TRUE(positioned.openAudioStream(QVString::fromUtf8(path), nullptr, &format));
    std::vector<int16_t> got(size_t(kRead) * ch);
    for (int start : starts) {
      SCOPED_TRACE(start);
      ASSERT_EQ(positioned.getSamples(reinterpret_cast<char*>(got.data()), kRead, start), kRead);
      int16_t const* want = whole.data() + size_t(start) * ch;
      if (c.lossless) {
        EXPECT_EQ(maxAbsError(got.data(), want, got.size()), 0);
      } else {
        EXPECT_EQ(bestLag(got.data(), want, ch, kRead, 64), 0);
        double rms = relativeRmsError(got.data(), want, got.size());
        EXPECT_LT(rms, 0.02);
      }
    }
  }
}

}  // namespace

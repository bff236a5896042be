// The MP3 encoder over the system's LAME library, checked on the frames of the files it
// writes: whole frames end to end, the tag frame first, and the exact length it announces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "codecs/QVEncoderLame.h"
#include "tests/codecs/Mp3Frames.h"
#include "tests/codecs/RecordingSignals.h"

namespace {

// Drives the encoder through its cycle of open, putSamples and close, then parses what landed on
// disk. The encode helper runs that cycle for whole takes, while the tests about open time,
// refused formats and failing writes make the calls by hand to look at single results. The fixture
// shares one encoder among the takes of a test, so they also check that close leaves it fit for
// the next open.
QVCodecBase::OpenStruct mp3Request(std::string const& path, int channels, int rate = 44100, int bits = 16) {
  QVCodecBase::OpenStruct r;
  r.path = QVString::fromUtf8(path);
  r.forWriting = true;
  r.format = {rate, channels, bits, bits, 0, 0};
  return r;
}

// Encodes `frames` frames of test music in blocks of `blockFrames` and closes.
Mp3Stream encode(QVEncoderLame& lame, std::string const& path, int channels, int frames, int blockFrames = 4410) {
  auto request = mp3Request(path, channels);
  EXPECT_TRUE(lame.open(&request));
  std::vector<int16_t> pcm = musicPcm(frames, channels);
  // Counts are in frames, while the pcm offset is in samples, hence the factor of channels. The
  // last block is the remainder: 50000 frames make 11 blocks of 4410 and one of 1490. With zero
  // frames the loop is skipped and the file is just opened and closed.
  for (int done = 0; done < frames; done += blockFrames) {
    int n = std::min(blockFrames, frames - done);
    EXPECT_EQ(lame.putSamples(reinterpret_cast<char const*>(pcm.data() + size_t(done) * size_t(channels)), n), n);
  }
  // Must come before the file is read back, because closing still flushes encoder output to it.
  lame.close();
  return readMp3Stream(readBytes(path));
}

class QVEncoderLameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lame.isOk()) GTEST_SKIP() << "the LAME library is not installed";
  }
  TempDir dir;
  // Declared after dir, so it is destroyed first, while the directory object still exists.
  QVEncoderLame lame{101};
};

}  // namespace

// Does not use the fixture, whose SetUp would skip these cases on a machine without LAME.
TEST(QVEncoderLameLoadTest, ALibraryThatIsMissingOrNotLameLeavesTheEncoderUnusable) {
  struct Case {
    std::vector<std::string> paths;
    char const* logged;
  } const cases[] = {
      {{}, ""},
      {{"/nonexistent/libmp3lame.so.0"}, "lame: can not load library"},
      {{"libc.so.6"}, "lame: library does not contain standard symbols"},
  };
  for (Case const& c : cases) {
    TempDir dir;
    CapturedLog log(dir);
    QVEncoderLame lame(101, c.paths);
    EXPECT_FALSE(lame.isOk());
    auto request = mp3Request(dir.file("take.mp3"), 2);
    EXPECT_FALSE(lame.open(&request));
    EXPECT_EQ(lame.putSamples(reinterpret_cast<char const*>(musicPcm(10, 2).data()), 10), 0);
    lame.close();
    EXPECT_FALSE(std::filesystem::exists(dir.file("take.mp3")));
    std::string text = log.text();
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    EXPECT_NE(text.find("lame: library not opened/found"), std::string::npos) << text;
  }
}

TEST_F(QVEncoderLameTest, EveryRecordingKeepsItsWholeLengthBehindATagFrame) {
  struct Case {
    bool vbr;
    int channels;
    int frames;
    char const* tag;
    // Channel mode from the MP3 frame header: 0 is plain stereo and 3 is mono, so joint stereo (1)
    // would fail the check.
    int mode;
  } const cases[] = {
      {true, 2, 110250, "Xing", 0},  // two whole seconds and a half
      {true, 1, 44100, "Xing", 3},  {false, 2, 50000, "Info", 0}, {true, 2, 700, "Xing", 0},  // less than a block
      {true, 2, 0, "Xing", 0},  // closed right after opening
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << "vbr " << c.vbr << ", " << c.channels << " channels, " << c.frames);
    std::string path = dir.file("take.mp3");
    // The encoder is shared by the cases, so the mode is set each time, before encode opens the
    // file.
    lame.setIsVBR(c.vbr);
    Mp3Stream s = encode(lame, path, c.channels, c.frames);
    ASSERT_TRUE(s.wholeFile);
    EXPECT_EQ(s.tagId, c.tag);
    EXPECT_EQ(s.tagFrames, s.audioFrames());
    // The path is reused, so a short take (700 frames after 50000) that left old bytes behind
    // would be longer than its tag says.
    EXPECT_EQ(s.tagBytes, std::filesystem::file_size(path));
    // At 44100 Hz an MP3 frame holds 1152 samples, and 50000 is about 43.4 frames, so counting
    // frames alone cannot give this exact length.
    EXPECT_EQ(s.playedSamples(), c.frames);
    for (Mp3Frame const& f : s.frames) {
      EXPECT_EQ(f.channelMode, c.mode);
      EXPECT_EQ(f.sampleRate, 44100);
      if (!c.vbr) {
        EXPECT_EQ(f.bitrateKbps, 128);
      }
    }
  }
}

TEST_F(QVEncoderLameTest, TimeWrittenCountsWholeSecondsWhileOpen) {
  auto request = mp3Request(dir.file("take.mp3"), 2);
  ASSERT_TRUE(lame.open(&request));
  std::vector<int16_t> pcm = musicPcm(110250, 2);
  EXPECT_EQ(lame.putSamples(reinterpret_cast<char const*>(pcm.data()), 110250), 110250);
  // 110250 / 44100 is 2.5, reported as 2.
  EXPECT_FLOAT_EQ(lame.getSeconds(), 2.0f);
  lame.close();
  EXPECT_FLOAT_EQ(lame.getSeconds(), 0.0f);
}

TEST_F(QVEncoderLameTest, SuccessiveRecordingsEachGetAWorkingEncoder) {
  for (int take = 0; take < 3; ++take) {
    std::string path = dir.file("take" + std::to_string(take) + ".mp3");
    Mp3Stream s = encode(lame, path, 2, 60000);
    EXPECT_TRUE(s.wholeFile) << take;
    EXPECT_EQ(s.playedSamples(), 60000) << take;
  }
}

TEST_F(QVEncoderLameTest, AFormatTheEncoderCannotTakeIsRefusedWithoutLeavingAFile) {
  // Each row breaks one thing only: the rate, the channel count or the sample size.
  struct Case {
    int rate, channels, bits;
  } const cases[] = {{12345, 2, 16}, {44100, 3, 16}, {44100, 2, 24}};
  for (Case const& c : cases) {
    auto request = mp3Request(dir.file("take.mp3"), c.channels, c.rate, c.bits);
    EXPECT_FALSE(lame.open(&request)) << c.rate << " " << c.channels << " " << c.bits;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  // Still usable afterwards.
  EXPECT_TRUE(encode(lame, dir.file("good.mp3"), 2, 44100).wholeFile);
}

TEST_F(QVEncoderLameTest, AFullDeviceFailsTheWritesAndLeavesTheEncoderUsable) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // On Linux /dev/full opens normally and fails writes with "no space left", so the failure shows
  // up in putSamples and not in open.
  std::filesystem::create_symlink("/dev/full", dir.path() / "full.mp3");
  {
    CapturedLog log(dir);
    auto request = mp3Request(dir.file("full.mp3"), 2);
    ASSERT_TRUE(lame.open(&request));
    std::vector<int16_t> pcm = musicPcm(50000, 2);
    EXPECT_EQ(lame.putSamples(reinterpret_cast<char const*>(pcm.data()), 50000), 0);
    lame.close();
    // The newline keeps this pattern from matching the flush message, which continues after
    // "error".
    EXPECT_EQ(log.count("lame: output file write error\n"), 1u) << log.text();
    EXPECT_EQ(log.count("lame: output file write error (flush)"), 1u) << log.text();
  }
  Mp3Stream s = encode(lame, dir.file("after.mp3"), 2, 44100);
  EXPECT_TRUE(s.wholeFile);
  EXPECT_EQ(s.playedSamples(), 44100);
}

TEST_F(QVEncoderLameTest, ADiskThatFillsKeepsTheFramesThatFit) {
  std::string path = dir.file("take.mp3");
  auto request = mp3Request(path, 2);
  ASSERT_TRUE(lame.open(&request));
  std::vector<int16_t> pcm = musicPcm(44100 * 3, 2);
  int results[3];
  {
    // At 16000 bytes a second, two seconds take about 32000 bytes and the third would need 48000.
    // The limit stays in force through close, so finishing the file has to work under it too.
    FileSizeLimit limit(40000);  // two and a half seconds at 128 kbps
    ASSERT_TRUE(limit.ok());
    for (int second = 0; second < 3; ++second) {
      results[second] = lame.putSamples(reinterpret_cast<char const*>(pcm.data() + size_t(second) * 88200), 44100);
    }
    lame.close();
  }
  EXPECT_EQ(results[0], 44100);
  EXPECT_EQ(results[2], 0);
  Mp3Stream s = readMp3Stream(readBytes(path));
  EXPECT_TRUE(s.wholeFile);
  // setIsVBR is not called here: a new encoder writes constant bitrate, which the size estimate
  // relies on.
  EXPECT_EQ(s.tagId, "Info");
  // 88200 samples / 1152 is 76.56, so 76 whole frames.
  EXPECT_GE(s.audioFrames(), 76u);  // the first two seconds at least
}

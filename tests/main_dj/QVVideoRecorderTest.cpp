/*
 * Runs the video recorder from start to finished file, and through its refusals, drops and
 * failures. Generated pictures with known colours and black bottom rows, and sound blocks with a
 * known start of the tone, go in through the put calls or the application's audio callback. After
 * close() the file is decoded again by readRecordedVideo() and compared with what was fed. Where a
 * test must fill the queue or the sound ring, it holds the writer so that nothing drains
 * meanwhile. Files go into a temporary folder of the test, so counting its entries shows
 * leftovers.
 */
#include "codecs/videorecorder/QVVideoRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVAudioEngine.h"
#include "tests/main_dj/RecordedVideo.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kSampleRate = 44100;
constexpr int kFps = 30;
// 44100 / 30 = 1470 without a remainder, so one block per picture keeps sound and picture time
// equal over the whole take. A rate that does not divide evenly would let them drift apart.
constexpr int kFramesPerPicture = kSampleRate / kFps;
constexpr double kToneHz = 1000.0;

// A new colour every second.
constexpr std::array<std::array<int, 3>, 10> kColours = {{{230, 30, 30},
                                                          {30, 230, 30},
                                                          {30, 30, 230},
                                                          {230, 230, 30},
                                                          {30, 230, 230},
                                                          {230, 30, 230},
                                                          {240, 240, 240},
                                                          {128, 128, 128},
                                                          {230, 128, 30},
                                                          {30, 128, 230}}};
// These rows come first in the buffer, so a recording that is not flipped shows them at the top
// and fails the check of the bottom.
constexpr int kBlackRows = 16;

// R,G,B,A bottom row first as the video passes read the mix back: the bottom rows black.
std::unique_ptr<uint8_t[]> picture(std::array<int, 3> const& colour, int width = kWidth, int height = kHeight) {
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(width) * height * 4]);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = pixels.get() + (static_cast<size_t>(y) * width + x) * 4;
      bool const black = y < kBlackRows;
      for (int c = 0; c < 3; ++c) p[c] = black ? 0 : static_cast<uint8_t>(colour[c]);
      p[3] = 255;
    }
  }
  return pixels;
}

// Random bytes hardly compress, so the encoded file grows quickly. The generator belongs to the
// caller, whose fixed seed makes the run repeatable.
std::unique_ptr<uint8_t[]> noise(std::mt19937& random, int width, int height) {
  size_t const bytes = static_cast<size_t>(width) * height * 4;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
  for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(random());
  return pixels;
}

// The tap's block for picture `index`: silence in the first second, then the tone.
std::vector<float> toneBlock(int index) {
  std::vector<float> block(static_cast<size_t>(kFramesPerPicture) * 2);
  for (int i = 0; i < kFramesPerPicture; ++i) {
    // Counted from the start of the recording, not of the block, so the sine runs on across
    // blocks. Block 29 ends at n = 44099, still silent; block 30 begins at n = 44100, after 1000
    // whole cycles, so the tone enters at zero without a click.
    long const n = static_cast<long>(index) * kFramesPerPicture + i;
    float const v = n < kSampleRate ? 0.0f : 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * kToneHz * n / kSampleRate));
    block[static_cast<size_t>(i) * 2] = block[static_cast<size_t>(i) * 2 + 1] = v;
  }
  return block;
}

double goertzelPower(std::vector<float> const& s, size_t from, size_t count, double hz, int rate) {
  double const k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
  double a = 0, b = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) {
    double const c = s[i] + k * a - b;
    b = a;
    a = c;
  }
  return (a * a + b * b - k * a * b) / static_cast<double>(count * count);
}

// The tolerance applies to each channel by itself and is inclusive: 206 against 230 passes at 24,
// 205 does not.
bool near(std::array<int, 3> const& a, std::array<int, 3> const& b, int tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

// Counts whatever lies directly in the folder, so a leftover temporary is found without knowing
// its name.
int filesIn(std::filesystem::path const& folder) {
  int count = 0;
  for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

class QVVideoRecorderTest : public ::testing::TestWithParam<bool> {
 protected:
  // The recorder is a local of the test body and already destroyed here, so the global must not
  // keep its address for the next test.
  void TearDown() override { videoRecorder = nullptr; }
  TempDir dir_;
};

// 10 s of pictures and a tone starting with the second colour, the sound through the
// application's recording tap, read back with the media library.
TEST_P(QVVideoRecorderTest, TenSecondsDecodeBackWithColoursInOrderAndSoundInStep) {
  bool const h264 = GetParam();
  std::string const path = dir_.file("take.mp4");
  QVVideoRecorder recorder;
  recorder.allowH264(h264);
  videoRecorder = &recorder;
  ASSERT_TRUE(recorder.start(path));
  for (int i = 0; i < 10 * kFps; ++i) {
    // Picture i is stamped i / 30 s and takes colour i / 30 in whole numbers: picture 59 at 1.967
    // s still has the second colour, picture 60 at 2.0 s the third.
    recorder.putVideoFrameAt(picture(kColours[static_cast<size_t>(i / kFps)]), kWidth, kHeight, true,
                             static_cast<double>(i) / kFps);
    std::vector<float> block = toneBlock(i);
    audioVideoRecCallback(block.data(), kFramesPerPicture, 2, nullptr);
    // Fed faster than real time: let the writer keep up so nothing is dropped.
    while (recorder.framesQueued() > 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(recorder.framesDropped(), 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the final name appears only when the recording closes";
  // The last picture is stamped 299 / 30 = 9.967 s, so the length includes that picture's own 1/30
  // s.
  EXPECT_FLOAT_EQ(recorder.getSeconds(), 10.0f);
  ASSERT_TRUE(recorder.close());
  EXPECT_EQ(recorder.getSeconds(), 0.0f);
  EXPECT_EQ(filesIn(dir_.path()), 1) << "no temporary is left beside the file";

  RecordedVideo const video = readRecordedVideo(path);
  ASSERT_TRUE(video.opened);
  if (h264) {
    // Allowing H.264 does not promise it: an FFmpeg build may lack an encoder for it, so MPEG-4 is
    // accepted too.
    EXPECT_TRUE(video.videoCodec == "h264" || video.videoCodec == "mpeg4") << video.videoCodec;
  } else {
    EXPECT_EQ(video.videoCodec, "mpeg4");
  }
  EXPECT_EQ(video.width, kWidth);
  EXPECT_EQ(video.height, kHeight);
  // Stops the test when pictures are missing, because the loop below indexes up to 9 * 30 + 15 =
  // 285.
  ASSERT_NEAR(static_cast<double>(video.pictures.size()), 300.0, 3.0);
  EXPECT_NEAR(video.pictures.back().seconds - video.pictures.front().seconds, 299.0 / kFps, 0.05);
  for (int second = 0; second < 10; ++second) {
    // Half a second after each colour change, for example index 75 for second 2, so a slip of a
    // few pictures at the change does not matter.
    RecordedPicture const& middle = video.pictures[static_cast<size_t>(second * kFps + kFps / 2)];
    EXPECT_TRUE(near(middle.centre, kColours[static_cast<size_t>(second)], 24))
        << "second " << second << ": " << middle.centre[0] << "," << middle.centre[1] << "," << middle.centre[2];
    EXPECT_TRUE(near(middle.bottom, {0, 0, 0}, 24)) << "the picture was not turned the right way up";
  }

  EXPECT_EQ(video.audioCodec, "aac");
  ASSERT_EQ(video.sampleRate, kSampleRate);
  ASSERT_GT(video.sound.size(), static_cast<size_t>(9 * kSampleRate));
  // Measures from 3 s to 4 s, well after the onset. Both 1000 Hz and 3100 Hz make whole cycles in
  // one second, so a pure tone leaks next to nothing into the second reading.
  double const tone = goertzelPower(video.sound, 3 * kSampleRate, kSampleRate, kToneHz, kSampleRate);
  double const off = goertzelPower(video.sound, 3 * kSampleRate, kSampleRate, 3100.0, kSampleRate);
  EXPECT_GT(tone, 0.01) << "the tone is missing";
  EXPECT_GT(tone, 1000.0 * off);

  // The tone starts with the second colour: both times must agree within 100 ms.
  auto onset = std::find_if(video.sound.begin(), video.sound.end(), [](float v) { return std::fabs(v) > 0.2f; });
  ASSERT_NE(onset, video.sound.end());
  // The index gives the time within the decoded samples and soundStart moves it onto the file's
  // timeline. Sound and colour change are both fed at 1.0 s.
  double const soundAt = video.soundStart + static_cast<double>(onset - video.sound.begin()) / kSampleRate;
  auto change = std::find_if(video.pictures.begin(), video.pictures.end(),
                             [](RecordedPicture const& p) { return near(p.centre, kColours[1], 40); });
  ASSERT_NE(change, video.pictures.end());
  double const pictureAt = change->seconds - video.pictures.front().seconds;
  EXPECT_NEAR(soundAt, pictureAt, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, QVVideoRecorderTest, ::testing::Values(true, false),
                         [](auto const& info) { return info.param ? "H264" : "Mpeg4"; });

TEST(QVVideoRecorderFeedingTest, NothingIsTakenWhileNotRecording) {
  QVVideoRecorder recorder;
  EXPECT_STREQ(recorder.getCodecName(), "ffmpeg-video");
  EXPECT_FALSE(recorder.isRecording());
  recorder.putVideoFrame(picture(kColours[0]), kWidth, kHeight, 1);
  // Block 40 lies past the 30 silent ones, so real sound is offered and not zeros.
  std::vector<float> block = toneBlock(40);
  recorder.putAudioSamples(block.data(), kFramesPerPicture);
  EXPECT_EQ(recorder.getSeconds(), 0.0f);
  EXPECT_FALSE(recorder.close());
}

TEST(QVVideoRecorderFeedingTest, SizesBelowTheMinimumAreRefusedAndNegativeOnesMeanTheDefault) {
  TempDir dir;
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(dir.file("sizes.mp4")));
  recorder.holdWriter(true);
  struct Case {
    int width, height, bufferWidth, bufferHeight;
    bool taken;
  };
  // 99 and 100 stand on either side of the limit, tried on each axis. Zero does not count as a
  // request for the default; its buffer is one pixel wide only so that there is a picture to pass.
  Case const cases[] = {{99, 200, 99, 200, false},  {200, 99, 200, 99, false},
                        {100, 100, 100, 100, true}, {-1, -1, QVVideoRecorder::kDefaultWidth, QVVideoRecorder::kDefaultHeight, true},
                        {0, 200, 1, 200, false}};
  int expected = 0;
  for (Case const& c : cases) {
    // Stamped as the next picture in line, so a taken one adds 1/30 s and a refused one leaves the
    // length alone: 1/30 s after 100x100, 2/30 s after the default size, and still 2/30 s after
    // the width of 0.
    recorder.putVideoFrameAt(picture(kColours[0], c.bufferWidth, c.bufferHeight), c.width, c.height, false, expected / 30.0);
    if (c.taken) ++expected;
    EXPECT_FLOAT_EQ(recorder.getSeconds(), static_cast<float>(expected / 30.0)) << c.width << "x" << c.height;
  }
  // Had the null picture been taken, its stamp of 1.0 s would show in the length.
  recorder.putVideoFrameAt(nullptr, 200, 200, false, 1.0);
  EXPECT_FLOAT_EQ(recorder.getSeconds(), static_cast<float>(expected / 30.0));
  recorder.abandon();
}

TEST(QVVideoRecorderFeedingTest, AFullQueueDropsAndCountsFramesWithoutWaiting) {
  TempDir dir;
  std::string const path = dir.file("queue.mp4");
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(path));
  recorder.holdWriter(true);
  for (int i = 0; i < QVVideoRecorder::kQueueFrames + 8; ++i)
    recorder.putVideoFrameAt(picture(kColours[static_cast<size_t>(i % 10)], 128, 128), 128, 128, false, i / 30.0);
  // With the writer held nothing leaves the queue, so the 8 pictures beyond its capacity find no
  // room.
  EXPECT_EQ(recorder.framesDropped(), 8);
  EXPECT_FLOAT_EQ(recorder.getSeconds(), QVVideoRecorder::kQueueFrames / 30.0f);
  // Closing still writes what was queued while the writer was held, so the file holds exactly the
  // pictures that were not dropped.
  ASSERT_TRUE(recorder.close());
  EXPECT_EQ(readRecordedVideo(path).pictures.size(), static_cast<size_t>(QVVideoRecorder::kQueueFrames));
}

// Sound blocks are all or nothing in a one-second ring: a block that does not fit is dropped
// whole and the next one that fits goes in.
TEST(QVVideoRecorderFeedingTest, SoundLargerThanTheRingIsDroppedWhole) {
  TempDir dir;
  std::string const path = dir.file("sound.mp4");
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(path));
  recorder.holdWriter(true);
  // One frame more than the ring takes: 44101 against one second of 44100.
  std::vector<float> tooLong(static_cast<size_t>(kSampleRate + 1) * 2, 0.25f);
  recorder.putAudioSamples(tooLong.data(), kSampleRate + 1);
  std::vector<float> half(static_cast<size_t>(kSampleRate / 2) * 2, 0.25f);
  recorder.putAudioSamples(half.data(), kSampleRate / 2);
  recorder.putVideoFrameAt(picture(kColours[0]), kWidth, kHeight, false, 0.0);
  ASSERT_TRUE(recorder.close());
  RecordedVideo const video = readRecordedVideo(path);
  // Only the second block of 22050 frames is in the file. AAC codes 1024 samples at a time, so the
  // decoded length is rounded to whole frames, such as 22 * 1024 = 22528, and the tolerance allows
  // about one frame.
  EXPECT_NEAR(static_cast<double>(video.sound.size()), kSampleRate / 2.0, 1100.0);
}

TEST(QVVideoRecorderFeedingTest, AFullDiskLeavesNoFileUnderTheFinalName) {
  TempDir dir;
  std::string const path = dir.file("full.mp4");
  std::mt19937 random(7);
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(path));
  {
    // A raw picture is 320 * 240 * 4 = 307200 bytes and noise stays large when encoded, so thirty
    // of them run past 64 KiB. close() lies inside the scope so that its last writes meet the
    // limit as well.
    FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.ok());
    for (int i = 0; i < 30; ++i) recorder.putVideoFrameAt(noise(random, kWidth, kHeight), kWidth, kHeight, false, i / 30.0);
    EXPECT_FALSE(recorder.close());
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(filesIn(dir.path()), 0);
}

TEST(QVVideoRecorderFeedingTest, StoppingMidWriteLeavesNoFileAndANewRecordingStartsClean) {
  TempDir dir;
  std::string const path = dir.file("stopped.mp4");
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(path));
  for (int i = 0; i < 20; ++i) recorder.putVideoFrameAt(picture(kColours[0]), kWidth, kHeight, false, i / 30.0);
  recorder.abandon();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(filesIn(dir.path()), 0);

  // Same recorder and same path, now with blue pictures after the red ones: exactly five in the
  // file, the first of them blue, shows that none of the twenty abandoned ones carried over.
  ASSERT_TRUE(recorder.start(path));
  for (int i = 0; i < 5; ++i) recorder.putVideoFrameAt(picture(kColours[2]), kWidth, kHeight, false, i / 30.0);
  ASSERT_TRUE(recorder.close());
  RecordedVideo const video = readRecordedVideo(path);
  ASSERT_EQ(video.pictures.size(), 5u);
  EXPECT_TRUE(near(video.pictures[0].centre, kColours[2], 24));
}

}  // namespace

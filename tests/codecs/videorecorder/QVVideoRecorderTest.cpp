/*
 * Feeds a recorder by hand and checks the result by decoding the file or counting what is left in
 * its folder. One test records ten seconds for each codec setting through the shared feed; the
 * others try the limits: bad sizes, a full queue, oversized sound, a full disk and a recording
 * given up. Where the exact number of queued frames matters the writer is held, so that the
 * outcome does not depend on its speed.
 */
#include "codecs/videorecorder/QVVideoRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/codecs/videorecorder/RecordedVideo.h"
#include "tests/codecs/videorecorder/RecorderFeed.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

using namespace recorderfeed;

// Counts each entry directly in the folder, whatever its name, so a leftover temporary shows up
// too.
int filesIn(std::filesystem::path const& folder) {
  int count = 0;
  for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

class QVVideoRecorderTest : public ::testing::TestWithParam<bool> {
 protected:
  TempDir dir_;
};

// 10 s of pictures and a tone starting with the second colour, read back with the media library.
TEST_P(QVVideoRecorderTest, TenSecondsDecodeBackWithColoursInOrderAndSoundInStep) {
  bool const h264 = GetParam();
  std::string const path = dir_.file("take.mp4");
  QVVideoRecorder recorder;
  recorder.allowH264(h264);
  ASSERT_TRUE(recorder.start(path));
  recordTenSeconds(recorder, [&recorder](float* block, int frames) { recorder.putAudioSamples(block, frames); });
  EXPECT_EQ(recorder.framesDropped(), 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the final name appears only when the recording closes";
  // 300 pictures at 30 a second: the last starts at 9.97 s and its own duration is counted too.
  EXPECT_FLOAT_EQ(recorder.getSeconds(), 10.0f);
  ASSERT_TRUE(recorder.close());
  EXPECT_EQ(recorder.getSeconds(), 0.0f);
  EXPECT_EQ(filesIn(dir_.path()), 1) << "no temporary is left beside the file";
  expectTenSecondsInStep(path, h264);
}

INSTANTIATE_TEST_SUITE_P(Codecs, QVVideoRecorderTest, ::testing::Values(true, false),
                         [](auto const& info) { return info.param ? "H264" : "Mpeg4"; });

// Without start() both feeding calls are ignored, so the length stays 0, and close() returns false
// as no recording was open.
TEST(QVVideoRecorderFeedingTest, NothingIsTakenWhileNotRecording) {
  QVVideoRecorder recorder;
  EXPECT_STREQ(recorder.getCodecName(), "ffmpeg-video");
  EXPECT_FALSE(recorder.isRecording());
  recorder.putVideoFrame(picture(kColours[0]), kWidth, kHeight, 1);
  std::vector<float> block(static_cast<size_t>(kFramesPerPicture) * 2, 0.25f);
  recorder.putAudioSamples(block.data(), kFramesPerPicture);
  EXPECT_EQ(recorder.getSeconds(), 0.0f);
  EXPECT_FALSE(recorder.close());
}

TEST(QVVideoRecorderFeedingTest, SizesBelowTheMinimumAreRefusedAndNegativeOnesMeanTheDefault) {
  TempDir dir;
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(dir.file("sizes.mp4")));
  recorder.holdWriter(true);
  // width and height are what the recorder is told; the buffer sizes are what picture() allocates,
  // since a size of -1 cannot be allocated.
  struct Case {
    int width, height, bufferWidth, bufferHeight;
    bool taken;
  };
  Case const cases[] = {{99, 200, 99, 200, false},  {200, 99, 200, 99, false},
                        {100, 100, 100, 100, true}, {-1, -1, QVVideoRecorder::kDefaultWidth, QVVideoRecorder::kDefaultHeight, true},
                        {0, 200, 1, 200, false}};
  // Counts the frames taken and so gives the time of the next one. A refused frame leaves it
  // alone; after the loop it is 2 and the length 2/30 s.
  int expected = 0;
  for (Case const& c : cases) {
    recorder.putVideoFrameAt(picture(kColours[0], c.bufferWidth, c.bufferHeight), c.width, c.height, false, expected / 30.0);
    if (c.taken) ++expected;
    EXPECT_FLOAT_EQ(recorder.getSeconds(), static_cast<float>(expected / 30.0)) << c.width << "x" << c.height;
  }
  // Null pixels are refused although size and time are fine; the length would otherwise have moved
  // on from 2/30 s.
  recorder.putVideoFrameAt(nullptr, 200, 200, false, 1.0);
  EXPECT_FLOAT_EQ(recorder.getSeconds(), static_cast<float>(expected / 30.0));
  recorder.abandon();
}

TEST(QVVideoRecorderFeedingTest, AFullQueueDropsAndCountsFramesWithoutWaiting) {
  TempDir dir;
  std::string const path = dir.file("queue.mp4");
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(path));
  // A running writer would empty the queue while it is being filled, and the number dropped would
  // vary.
  recorder.holdWriter(true);
  for (int i = 0; i < QVVideoRecorder::kQueueFrames + 8; ++i)
    recorder.putVideoFrameAt(picture(kColours[static_cast<size_t>(i % 10)], 128, 128), 128, 128, false, i / 30.0);
  EXPECT_EQ(recorder.framesDropped(), 8);
  EXPECT_FLOAT_EQ(recorder.getSeconds(), QVVideoRecorder::kQueueFrames / 30.0f);
  // Closing still writes out what the held writer had waiting, so the queued frames are all in the
  // file.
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
  std::vector<float> tooLong(static_cast<size_t>(kSampleRate + 1) * 2, 0.25f);
  recorder.putAudioSamples(tooLong.data(), kSampleRate + 1);
  std::vector<float> half(static_cast<size_t>(kSampleRate / 2) * 2, 0.25f);
  recorder.putAudioSamples(half.data(), kSampleRate / 2);
  recorder.putVideoFrameAt(picture(kColours[0]), kWidth, kHeight, false, 0.0);
  ASSERT_TRUE(recorder.close());
  RecordedVideo const video = readRecordedVideo(path);
  // Only the half second may be there. The margin leaves room for about one AAC frame of 1024
  // samples; with the long block taken as well the count would be far above it.
  EXPECT_NEAR(static_cast<double>(video.sound.size()), kSampleRate / 2.0, 1100.0);
}

TEST(QVVideoRecorderFeedingTest, AFullDiskLeavesNoFileUnderTheFinalName) {
  TempDir dir;
  std::string const path = dir.file("full.mp4");
  // Noise hardly compresses, so 30 such pictures outgrow the limit of 64 KiB; the fixed seed gives
  // the same ones in each run.
  std::mt19937 random(7);
  QVVideoRecorder recorder;
  ASSERT_TRUE(recorder.start(path));
  {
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

  ASSERT_TRUE(recorder.start(path));
  // Colour and count differ from the first recording, so a frame left over from it would show.
  for (int i = 0; i < 5; ++i) recorder.putVideoFrameAt(picture(kColours[2]), kWidth, kHeight, false, i / 30.0);
  ASSERT_TRUE(recorder.close());
  RecordedVideo const video = readRecordedVideo(path);
  ASSERT_EQ(video.pictures.size(), 5u);
  EXPECT_TRUE(near(video.pictures[0].centre, kColours[2], 24));
}

}  // namespace

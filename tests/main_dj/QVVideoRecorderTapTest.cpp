#include "main_dj/engine/QVAudioEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/videorecorder/QVVideoRecorder.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppState.h"
#include "tests/codecs/videorecorder/RecorderFeed.h"
#include "tests/support/TempDir.h"

namespace {

using namespace recorderfeed;

// The application's video recorder is a process global the recording tap reads.
class QVVideoRecorderTapTest : public ::testing::Test {
 protected:
  void TearDown() override { appState().objects.videoRecorder = nullptr; }
  TempDir dir_;
};

// The mix's sound reaches the video through the recording tap, in step with the pictures the
// video passes hand over.
TEST_F(QVVideoRecorderTapTest, TheTapFeedsTheVideoRecorderInStepWithItsPictures) {
  std::string const path = dir_.file("take.mp4");
  QVVideoRecorder recorder;
  recorder.allowH264(false);
  appState().objects.videoRecorder = &recorder;
  ASSERT_TRUE(recorder.start(path));
  recordTenSeconds(recorder, [](float* block, int frames) { audioVideoRecCallback(block, frames, 2, nullptr); });
  EXPECT_EQ(recorder.framesDropped(), 0);
  ASSERT_TRUE(recorder.close());
  expectTenSecondsInStep(path, false);
}

}  // namespace

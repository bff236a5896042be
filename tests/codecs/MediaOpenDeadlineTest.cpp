// The open deadline as the media library sees it: armed and past, the library's own open
// gives up; disarmed, the same open goes through.
#include "codecs/MediaOpenDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/codecs/DecodeTestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

class MediaOpenDeadlineTest : public GeneratedAudioTest {};

// 0: opened; otherwise the library's error.
int openWith(std::string const& path, std::chrono::milliseconds limit, bool disarm) {
  AVFormatContext* context = avformat_alloc_context();
  MediaOpenDeadline deadline;
  deadline.arm(context, limit);
  if (disarm) deadline.disarm(context);
  int rc = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, nullptr);
  if (rc >= 0) rc = std::min(avformat_find_stream_info(context, nullptr), 0);
  if (context != nullptr) avformat_close_input(&context);
  return rc;
}

TEST_F(MediaOpenDeadlineTest, APassedDeadlineStopsTheOpenAndOnlyWhileArmed) {
  std::string const path = make("a.flac", {"flac", "flac", 44100, 2, 44100});
  EXPECT_EQ(openWith(path, std::chrono::milliseconds(0), false), AVERROR_EXIT);
  EXPECT_EQ(openWith(path, std::chrono::milliseconds(0), true), 0);
  EXPECT_EQ(openWith(path, MediaOpenDeadline::kDefaultLimit, false), 0);

  MediaOpenDeadline deadline;
  EXPECT_FALSE(deadline.expired()) << "never armed";
  deadline.arm(nullptr, std::chrono::milliseconds(0));
  EXPECT_TRUE(deadline.expired());
  deadline.disarm(nullptr);
  EXPECT_FALSE(deadline.expired());
}

}  // namespace

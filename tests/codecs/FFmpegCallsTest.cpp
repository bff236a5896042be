#include "codecs/FFmpegCalls.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The first users of the media library come from several threads at once (decks, samplers,
// the analysis worker, the background load): each gets the one table, whole, after the load.
TEST(FFmpegCallsTest, ThreadsCallingAtOnceGetTheOneWholeTable) {
  constexpr int kThreads = 8;
  std::vector<FFmpegCalls const*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&seen, i] { seen[i] = &ffmpeg(); });
  for (std::thread& thread : threads) thread.join();
  for (FFmpegCalls const* calls : seen) EXPECT_EQ(calls, &ffmpeg());
  ASSERT_TRUE(ffmpegLoaded());
  FFmpegCalls const& calls = ffmpeg();
#define VELMORANT_EXPECT_RESOLVED(name) EXPECT_NE(calls.name, nullptr) << #name;
  VELMORANT_FFMPEG_CALLS(VELMORANT_EXPECT_RESOLVED)
#undef VELMORANT_EXPECT_RESOLVED
  AVFrame* frame = calls.av_frame_alloc();
  ASSERT_NE(frame, nullptr);
  calls.av_frame_free(&frame);
  EXPECT_EQ(frame, nullptr);
}

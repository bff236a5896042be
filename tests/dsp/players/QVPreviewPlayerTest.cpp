// The pre-listen player, checked on what the headphones get: every frame of a generated file
// in order, silence and a held position while the decoder catches up, the position after a
// seek, one ended event delivered on the polling thread. The test thread stands in for the
// audio thread, which must never allocate, lock or log.
#include "dsp/players/QVPreviewPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "common/QVLogging.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/players/PlayerTestFiles.h"
#include "tests/support/SanitizerSlowdown.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSecond = 44100;

struct Events {
  int calls = 0;
  int events = 0, tag = 0, index = 0;
  std::thread::id thread;
};

// What the audio device would do: blocks pulled one after the other; the frames a block
// handed over are those the position moved by. Stops once `frames` arrived, the player
// stopped, or five seconds passed.
struct Pulled {
  std::vector<float> audio;
  int underruns = 0;
  bool heldDuringUnderruns = true;
  uint64_t violations = 0;
};

Pulled pullAudible(QVPreviewPlayer& player, int frames, int blockFrames) {
  Pulled pulled;
  std::vector<float> block(size_t(blockFrames) * 2);
  rtcheck::resetViolations();
  auto const deadline = Clock::now() + std::chrono::seconds(5);
  while (int(pulled.audio.size()) < frames * 2 && Clock::now() < deadline) {
    int const before = player.GetCurrentPosNoCallbacks();
    {
      rtcheck::ScopedAudioCallback callback;
      player.GetSamples(block.data(), blockFrames);
    }
    int const moved = player.GetCurrentPosNoCallbacks() - before;
    if (moved > 0) {
      int const kept = std::min(moved, frames - int(pulled.audio.size() / 2));
      pulled.audio.insert(pulled.audio.end(), block.begin(), block.begin() + kept * 2);
      continue;
    }
    if (!isSilent(block, 0, blockFrames)) pulled.heldDuringUnderruns = false;
    if (player.GetPlaying() == 0) break;
    ++pulled.underruns;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pulled.violations = rtcheck::violationCount();
  return pulled;
}

class QVPreviewPlayerTest : public ::testing::Test {
 protected:
  QVPreviewPlayerTest() : player(0, 1, 0, wavMakers()) { listen(player); }
  // A player whose decoder's period (an hour) outlasts any pull's deadline: whatever audio a
  // pull gets came from a wake-up (a seek's, an underrun's), however loaded the machine.
  std::unique_ptr<QVPreviewPlayer> wokenOnlyPlayer() {
    auto woken = std::make_unique<QVPreviewPlayer>(1, 1, 0, wavMakers(), 3600 * 1000);
    listen(*woken);
    return woken;
  }
  void listen(QVPreviewPlayer& heard) {
    heard.SetEventCallback([this](int ev, int tag, int index) {
      ++events.calls;
      events.events = ev;
      events.tag = tag;
      events.index = index;
      events.thread = std::this_thread::get_id();
    });
  }
  QVString wav(std::string const& name, int frames) {
    std::string path = dir.file(name);
    EXPECT_TRUE(writeFloatWav(path, frames));
    return QVString::fromUtf8(path);
  }
  TempDir dir;
  Events events;
  QVPreviewPlayer player;
};

}  // namespace

TEST_F(QVPreviewPlayerTest, PlaysEveryFrameThenReportsTheEndOnceOnTheNextPoll) {
  // 100,000 frames: more than the ring holds, and no whole number of blocks.
  constexpr int kFrames = 100000;
  QVString const path = wav("track.wav", kFrames);
  for (int block : {441, 1024}) {
    SCOPED_TRACE(block);
    events = Events();
    ASSERT_EQ(player.OpenFileName(path), 1);
    EXPECT_EQ(player.GetPlaying(), 1);
    EXPECT_EQ(player.GetLength(), kFrames);
    EXPECT_DOUBLE_EQ(player.GetDuration(), double(kFrames) / kSecond);

    Pulled pulled = pullAudible(player, kFrames + block, block);
    ASSERT_EQ(int(pulled.audio.size()), kFrames * 2);
    EXPECT_TRUE(holdsFrames(pulled.audio, 0, 0, kFrames));
    EXPECT_TRUE(pulled.heldDuringUnderruns);
    EXPECT_EQ(pulled.violations, 0u) << rtcheck::lastViolation();
    EXPECT_EQ(player.GetPlaying(), 0);

    // Polls without callbacks leave the event waiting; the next poll delivers it, once.
    EXPECT_EQ(player.GetCurrentPosNoCallbacks(), kFrames);
    EXPECT_EQ(events.calls, 0);
    EXPECT_EQ(player.GetCurrentPos(), kFrames);
    EXPECT_EQ(events.calls, 1);
    EXPECT_EQ(events.events, QVPreviewPlayer::kEventEnded);
    EXPECT_EQ(events.tag, -1);
    EXPECT_EQ(events.index, 0);
    EXPECT_EQ(events.thread, std::this_thread::get_id());
    pullAudible(player, block, block);
    player.GetCurrentPos();
    EXPECT_EQ(events.calls, 1);
    player.Close();
  }
}

TEST_F(QVPreviewPlayerTest, OpeningThePlayingTrackAgainStopsIt) {
  QVString const first = wav("first.wav", kSecond);
  QVString const second = wav("second.wav", kSecond);
  ASSERT_EQ(player.OpenFileName(first), 1);
  EXPECT_EQ(player.OpenFileName(first), 1);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_TRUE(isSilent(pullAudible(player, 1, 512).audio, 0, 0));

  // Another track replaces the one playing, from its start.
  ASSERT_EQ(player.OpenFileName(first), 1);
  pullAudible(player, 5000, 512);
  ASSERT_EQ(player.OpenFileName(second), 1);
  EXPECT_EQ(player.GetPath(), second);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_TRUE(holdsFrames(pullAudible(player, 1000, 500).audio, 0, 0, 1000));
  EXPECT_EQ(events.calls, 0);
}

TEST_F(QVPreviewPlayerTest, AFileThatDoesNotOpenOrHasNoFramesIsLoggedAndLeavesThePlayerClosed) {
  std::string const logPath = dir.file("log.txt");
  QVString const empty = wav("empty.wav", 0);
  QVString const missing = QVString::fromUtf8(dir.file("missing.wav"));
  QVLogging::getInstance()->openLogFile(logPath.c_str());
  EXPECT_EQ(player.OpenFileName(empty), 0);
  EXPECT_EQ(player.OpenFileName(missing), 0);
  QVLogging::getInstance()->closeLogFile();
  std::string const log = readFileText(logPath);
  EXPECT_NE(log.find("QVPreviewPlayer::OpenFileName -- file size 0"), std::string::npos) << log;
  EXPECT_NE(log.find("QVPreviewPlayer::OpenFileName -- file not opened '" + missing.toStdString() + "', selfId=0, tag=-1"),
            std::string::npos)
      << log;
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_EQ(events.calls, 0);
}

TEST_F(QVPreviewPlayerTest, ASeekPlaysFromTheNewPlaceWithoutStaleFrames) {
  auto owned = wokenOnlyPlayer();
  QVPreviewPlayer& woken = *owned;
  QVString const path = wav("long.wav", 5 * kSecond);
  ASSERT_EQ(woken.OpenFileName(path), 1);
  pullAudible(woken, kSecond / 2, 1024);
  struct Case {
    int target, expected;
  } const cases[] = {{5 * kSecond / 2, 5 * kSecond / 2}, {1000, 1000}, {-50, 0}, {4 * kSecond, 4 * kSecond}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.target);
    woken.SetPosition(c.target);
    EXPECT_EQ(woken.GetCurrentPos(), c.expected) << "the position shows the seek at once";
    // The decoder's period is an hour: a seek left to it would stay silent past the pull's
    // five seconds, so any audio at all shows the seek (or the blocks asking after it) woke it.
    Pulled pulled = pullAudible(woken, 2000, 512);
    ASSERT_EQ(int(pulled.audio.size()), 2000 * 2) << "the decoder was not woken by the seek";
    EXPECT_TRUE(holdsFrames(pulled.audio, 0, c.expected, 2000));
    EXPECT_TRUE(pulled.heldDuringUnderruns) << "old frames after the seek";
    EXPECT_EQ(pulled.violations, 0u) << rtcheck::lastViolation();
  }
  // A seek to the end ends the track.
  woken.SetPosition(5 * kSecond);
  EXPECT_TRUE(pullAudible(woken, 1, 512).audio.empty());
  EXPECT_EQ(woken.GetPlaying(), 0);
  woken.GetCurrentPos();
  EXPECT_EQ(events.calls, 1);
}

TEST_F(QVPreviewPlayerTest, AnUnderrunIsSilentHoldsThePositionAndWakesTheDecoder) {
  auto owned = wokenOnlyPlayer();
  QVPreviewPlayer& woken = *owned;
  QVString const path = wav("long.wav", 5 * kSecond);
  ASSERT_EQ(woken.OpenFileName(path), 1);
  // Pulling without pause drains the ring far faster than real time: each second after the
  // first needs a refill. The decoder's period is an hour, so every refill within the pull's
  // five seconds came from an underrun's wake-up.
  Pulled pulled = pullAudible(woken, 4 * kSecond, 2048);
  ASSERT_EQ(int(pulled.audio.size()), 4 * kSecond * 2) << "the decoder was not woken by the underrun";
  EXPECT_GT(pulled.underruns, 0);
  EXPECT_TRUE(pulled.heldDuringUnderruns);
  EXPECT_TRUE(holdsFrames(pulled.audio, 0, 0, 4 * kSecond)) << "playback goes on where it was held";
  EXPECT_EQ(pulled.violations, 0u) << rtcheck::lastViolation();
  EXPECT_EQ(events.calls, 0);
}

TEST_F(QVPreviewPlayerTest, MixPointsAreKeptInSecondsAndFrames) {
  EXPECT_DOUBLE_EQ(player.GetMixInPoint(), 0.0);
  EXPECT_DOUBLE_EQ(player.GetMixOutPoint(), -1.0);
  EXPECT_EQ(player.GetMixInPointFrames(), 0);
  EXPECT_EQ(player.GetMixOutPointFrames(), -1);
  player.SetMixInPoint(1.5);
  EXPECT_EQ(player.GetMixInPointFrames(), 66150);
  player.SetMixOutPointFrames(66150);
  EXPECT_DOUBLE_EQ(player.GetMixOutPoint(), 1.5);
  player.SetMixOutPoint(2.00001);  // 88200.44 frames
  EXPECT_EQ(player.GetMixOutPointFrames(), 88200);
  player.SetMixInPointFrames(22050);
  EXPECT_DOUBLE_EQ(player.GetMixInPoint(), 0.5);
}

TEST_F(QVPreviewPlayerTest, TheTimerOnlyModeKeepsTimeSilentlyAndEndsOnce) {
  QVPreviewPlayer timer(1, 1, 1, wavMakers());
  Events ended;
  timer.SetEventCallback([&](int ev, int, int index) {
    ++ended.calls;
    ended.events = ev;
    ended.index = index;
  });
  QVString const path = wav("short.wav", kSecond / 10);
  ASSERT_EQ(timer.OpenFileName(path), 1);
  std::vector<float> block(512 * 2, 1.0f);
  timer.GetSamples(block.data(), 512);
  EXPECT_TRUE(isSilent(block, 0, 512));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(timer.GetCurrentPosNoCallbacks(), kSecond / 10);
  EXPECT_EQ(timer.GetPlaying(), 0);
  EXPECT_EQ(ended.calls, 0) << "the position without callbacks raises nothing";
  timer.SetPlaying(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(timer.GetCurrentPos(), kSecond / 10);
  EXPECT_EQ(timer.GetCurrentPos(), kSecond / 10);
  EXPECT_EQ(ended.calls, 1);
  EXPECT_EQ(ended.events, QVPreviewPlayer::kEventEnded);
  EXPECT_EQ(ended.index, 1);
}

namespace {

// Waits, up to a bound that only a stuck decoder reaches, until the audio thread has heard
// one more block.
void awaitAudibleBlock(std::atomic<int> const& audible) {
  int const before = audible.load(std::memory_order_relaxed);
  auto const deadline = Clock::now() + std::chrono::milliseconds(testsupport::scaledWaitMs(500));
  while (audible.load(std::memory_order_relaxed) == before && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

TEST_F(QVPreviewPlayerTest, OpensSeeksAndClosesWhileTheAudioThreadReads) {
  QVString const paths[] = {wav("a.wav", 3 * kSecond), wav("b.wav", kSecond / 2)};
  std::vector<float> block(512 * 2);
  rtcheck::resetViolations();
  std::atomic<int> audible{0};
  runWithControlThread(
      4000,
      [&](int) {
        {
          rtcheck::ScopedAudioCallback callback;
          player.GetSamples(block.data(), 512);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(150));
        // Every frame handed over continues the one before it: never a mix of two places.
        if (block[0] == 0.0f && block[1] == 0.0f) return;
        audible.fetch_add(1, std::memory_order_relaxed);
        int const first = int(std::lrint((block[0] + 0.5) * 1048576.0));
        for (int i = 0; i < 512; ++i) {
          bool const silentTail = block[size_t(i) * 2] == 0.0f && block[size_t(i) * 2 + 1] == 0.0f;
          bool const next = block[size_t(i) * 2] == patternSample(first + i, 0) &&
                            block[size_t(i) * 2 + 1] == patternSample(first + i, 1);
          ASSERT_TRUE(next || silentTail) << "frame " << i << " of a block starting at " << first;
        }
      },
      [&](int step) {
        switch (step % 7) {
          case 0: player.OpenFileName(paths[step % 2]); break;
          case 3: player.Close(); break;
          default: player.SetPosition((step * 7919) % (2 * kSecond)); break;
        }
        player.GetCurrentPos();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Every other cycle the long file, opened and sought, is left alone until a block of it
        // was heard: on a crowded machine the decoder may not run within a millisecond's
        // settings, and a run that never hears a frame would check nothing.
        if (step % 14 == 2) awaitAudibleBlock(audible);
      });
  EXPECT_GT(audible.load(), 0);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

// A pause is never cut: the next 64 frames of the track play fading out to silence, over as
// many blocks as that takes, and play resumes after them.
TEST_F(QVPreviewPlayerTest, PausingFadesOutTheNextFrames) {
  ASSERT_EQ(player.OpenFileName(wav("track.wav", 4 * kSecond)), 1);
  int const fade = QVPreviewPlayer::kPauseFadeFrames;
  for (int block : {16, 441}) {
    SCOPED_TRACE(block);
    ASSERT_EQ(int(pullAudible(player, 2000, 441).audio.size()), 2 * 2000);
    int const pausedAt = player.GetCurrentPosNoCallbacks();
    player.SetPlaying(0);
    std::vector<float> heard;
    std::vector<float> out(2 * size_t(block));
    rtcheck::resetViolations();
    for (int done = 0; done < 500; done += block) {
      {
        rtcheck::ScopedAudioCallback callback;
        player.GetSamples(out.data(), block);
      }
      heard.insert(heard.end(), out.begin(), out.end());
    }
    EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
    for (int i = 0; i < fade; ++i) {
      for (int c = 0; c < 2; ++c) {
        ASSERT_FLOAT_EQ(heard[2 * size_t(i) + size_t(c)], patternSample(pausedAt + i, c) * float(fade - 1 - i) / fade) << i;
      }
    }
    EXPECT_TRUE(isSilent(heard, fade, 500 - fade));
    EXPECT_EQ(player.GetCurrentPosNoCallbacks(), pausedAt + fade);
    player.SetPlaying(1);
    Pulled resumed = pullAudible(player, 100, 100);
    EXPECT_TRUE(holdsFrames(resumed.audio, 0, pausedAt + fade, 100));
  }
}

// The displays' reading of a deck: every value of one snapshot comes from the same published
// callback, while the audio thread plays on and a control thread changes the deck.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/LoadedDeck.h"

using namespace deck_test;

namespace {

// Each block carries its own tempo, so a snapshot's tempo tells which block its play head was in.
float tempoOfBlock(int block) { return 100.0f + float(block); }

TEST(CSoundSourceDisplaySnapshotTest, OneSnapshotShowsOneCallbackWhileTheDeckPlaysAndIsChanged) {
  constexpr int kSeconds = 20;
  LoadedDeck f;
  ASSERT_TRUE(f.load(kSeconds * 44100, sine(100.0)));
  DeckProbe probe = f.probe();
  for (int i = 0; i < probe.blockCount(); ++i) probe.setBlockTempo(i, tempoOfBlock(i));
  f.playAt(0.0);

  // Small callbacks, close together: the play head crosses blocks while the reader reads.
  constexpr int kCallbacks = 500;  // 5 s of the track
  std::atomic<bool> stop{false};
  std::atomic<int> callbacks{0};
  std::thread audio([&] {
    while (!stop.load() && callbacks.load() < kCallbacks) {
      f.render(441);
      ++callbacks;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  // Paced, so that the audio thread takes the requests as they come: the state the deck shows
  // is then the published one with at most a few pitch changes on top, which move no play head.
  std::thread control([&] {
    for (int pitch = 1; !stop.load(); pitch = pitch % 800 + 1) {
      f.deck->SetPitch(pitch);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  int readings = 0, moved = 0, lastPosition = -1, blocksSeen = 0, lastBlock = -1;
  uint64_t lastVersion = 0;
  while (callbacks.load() < kCallbacks) {
    DeckDisplaySnapshot const s = f.deck->displaySnapshot();
    ++readings;
    int const block = s.positionFrames / 44100;
    // The position, the state it was published with and the tempo under it are one callback's.
    ASSERT_EQ(s.positionFrames, int(std::lrint(s.state.transport.position - 0.5))) << "reading " << readings;
    ASSERT_EQ(s.bpm, tempoOfBlock(block)) << "reading " << readings << " at " << s.positionFrames;
    ASSERT_GE(s.smoothedPositionFrames, s.positionFrames);
    ASSERT_TRUE(s.playing());
    ASSERT_EQ(s.lengthFrames, kSeconds * 44100);
    ASSERT_GE(s.takenSeq, lastVersion) << "a later reading shows an older state";
    lastVersion = s.takenSeq;
    moved += s.positionFrames != lastPosition ? 1 : 0;
    lastPosition = s.positionFrames;
    blocksSeen += block != lastBlock ? 1 : 0;
    lastBlock = block;
  }
  stop = true;
  audio.join();
  control.join();
  EXPECT_GT(moved, 10) << "the readings met a moving deck";
  EXPECT_GT(blocksSeen, 1) << "the readings met the play head crossing a block";
}

// With no audio thread to take them, the requests made so far are in the state it shows, as
// they are in what the getters show.
TEST(CSoundSourceDisplaySnapshotTest, ShowsTheRequestsNotYetTakenAsTheGettersDo) {
  LoadedDeck f;
  ASSERT_TRUE(f.load(4 * 44100, sine(100.0)));
  f.deck->SetPitch(250);
  f.deck->setCuePos(12345, 2);
  f.deck->SetCurrentCue(2);
  f.deck->PlayPause(1);
  DeckDisplaySnapshot const s = f.deck->displaySnapshot();
  EXPECT_EQ(s.state.transport.pitch, f.deck->GetPitch());
  EXPECT_EQ(s.selectedCue(), f.deck->GetCurrentCue());
  EXPECT_EQ(s.state.cueFrame(-1), 12345);
  EXPECT_EQ(s.playing(), f.deck->isPlaying());
  EXPECT_EQ(s.lengthFrames, f.deck->GetLength());
  EXPECT_EQ(s.positionFrames, f.deck->GetCurrentPos());
  EXPECT_EQ(s.bpm, f.deck->GetCurrentBPM());
}

}  // namespace

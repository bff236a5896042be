// The block cache: block counts and display arrays, progress, pins, eviction and the deferred
// freeing of blocks the audio callback may hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "common/QVAudioEpoch.h"
#include "common/QVAudioRetireList.h"
#include "common/RealtimeCheck.h"
#include "database/QVDatabase.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/DeckTestSupport.h"
#include "tests/dsp/deck/RaisedCodes.h"
#include "tests/support/Processes.h"
#include "tests/support/SanitizerSlowdown.h"

using namespace deck_test;

namespace {

int pins(CSoundSource& deck, int block) { return DeckProbe(deck).pins(block); }

bool allPresent(CSoundSource& deck) {
  DeckProbe probe(deck);
  for (int i = 0; i < probe.blockCount(); ++i) {
    if (!probe.isBlockPresent(i)) return false;
  }
  return true;
}

void renderFrames(CSoundSource& deck, int frames) {
  std::vector<float> out(2 * size_t(frames));
  rtcheck::ScopedAudioCallback marked;
  deck.BeforeGetSamples(0);
  deck.GetSamples(out.data(), frames);
}

}  // namespace

struct BlockCase {
  int frames;
  int blocks;
  int displayLength;
  int lastBlockFrames;
  std::vector<int> pinned;  // blocks with a pin of 1; every other block has none
};

// A track kept whole ends with every block in memory; the first and the last two carry a pin.
TEST(CSoundSourceStreamingTest, BlocksDisplayArraysAndBasePins) {
  for (BlockCase const& c : {BlockCase{44100, 1, 441, 44100, {0}}, BlockCase{44101, 2, 882, 1, {0, 1}},
                             BlockCase{3 * 44100 + 300, 4, 1764, 300, {0, 2, 3}},
                             BlockCase{6 * 44100, 6, 2646, 44100, {0, 4, 5}}}) {
    SCOPED_TRACE(c.frames);
    DeckFixture f;
    std::string path = f.addSilentTrack("a.wav", c.frames);
    ASSERT_TRUE(f.loadAndWait(path));
    ASSERT_TRUE(waitFor([&] { return allPresent(*f.deck); }));
    EXPECT_EQ(f.probe().blockCount(), c.blocks);
    EXPECT_EQ(f.probe().capacityFrames(), c.blocks * 44100);
    EXPECT_EQ(f.probe().displayLength(), c.displayLength);
    EXPECT_EQ(f.probe().block(c.blocks - 1)->framesRead, c.lastBlockFrames);
    for (int i = 0; i < c.blocks; ++i) {
      bool pinned = std::find(c.pinned.begin(), c.pinned.end(), i) != c.pinned.end();
      EXPECT_EQ(pins(*f.deck, i), pinned ? 1 : 0) << "block " << i;
    }
    EXPECT_EQ(f.deck->GetLoadingProgressPercent(), 100);
  }
}

TEST(CSoundSourceStreamingTest, LoadingProgressIsAWholePercentOfBlocksLoaded) {
  DeckFixture f;
  std::string path = f.addSilentTrack("a.wav", 3 * 44100);
  f.library->holdReadsFromBlock = 1;
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(waitFor([&] { return f.library->waitingReads.load() > 0; }));
  EXPECT_EQ(f.deck->GetLoadingProgressPercent(), 33);  // 1 of 3
  f.library->holdReadsFromBlock = -1;
  ASSERT_TRUE(waitFor([&] { return f.deck->GetLoadingProgressPercent() == 100; }));
}

// A short read keeps what arrived; the rest of the block is silence, not what the decoder
// left in the buffer.
TEST(CSoundSourceStreamingTest, SamplesPastAShortReadAreSilence) {
  DeckFixture f;
  TestTrack track;
  track.frames = 2 * 44100;
  track.pcm.assign(2 * size_t(track.frames), short(1000));
  track.deliverFrames = 1000;
  track.garbageBeyond = true;
  std::string path = f.addTrack("short-reads.wav", track);
  ASSERT_TRUE(f.loadAndWait(path));
  CSoundSource::TAudioBlock const* block = f.probe().block(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->framesRead, 1000);
  EXPECT_EQ(block->samples[2 * 999], 1000);
  for (int i = 2 * 1000; i < 2 * 44100; ++i) ASSERT_EQ(block->samples[i], 0) << i;
}

// Pins on a 10-block track: a cue pins its block and both neighbours, a release never goes
// below the floor of the first and the last two blocks.
TEST(CSoundSourceStreamingTest, CuePinsCountUpAndDownToTheFloor) {
  DeckFixture f;
  std::string path = f.addSilentTrack("a.wav", 10 * 44100);
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(waitFor([&] { return allPresent(*f.deck); }));
  CSoundSource& deck = *f.deck;

  DeckProbe(deck).pinAround(0);  // no cue
  DeckProbe(deck).pinAround(5 * 44100 + 7);
  DeckProbe(deck).pinAround(5 * 44100 + 9);
  EXPECT_EQ((std::vector<int>{pins(deck, 3), pins(deck, 4), pins(deck, 5), pins(deck, 6), pins(deck, 7)}),
            (std::vector<int>{0, 2, 2, 2, 0}));
  DeckProbe(deck).unpinAround(5 * 44100);
  EXPECT_EQ(pins(deck, 5), 1);
  DeckProbe(deck).unpinAround(5 * 44100);
  DeckProbe(deck).unpinAround(5 * 44100);
  EXPECT_EQ(pins(deck, 5), 0);

  DeckProbe(deck).pinAround(9 * 44100 + 1);  // the last block: 8 and 9 above their floor
  EXPECT_EQ(pins(deck, 8), 2);
  EXPECT_EQ(pins(deck, 9), 2);
  for (int i = 0; i < 3; ++i) {
    DeckProbe(deck).unpinBlock(0);
    DeckProbe(deck).unpinBlock(8);
    DeckProbe(deck).unpinBlock(9);
  }
  EXPECT_EQ((std::vector<int>{pins(deck, 0), pins(deck, 8), pins(deck, 9)}), (std::vector<int>{1, 1, 1}));
}

// Eviction on a long track whose streaming thread is held inside the read of block 10 (the
// open has decoded the blocks of the mix-out cue at the end):
// pinned blocks, blocks near a scratch and every block of a track kept whole stay; the rest
// is unpublished at once and freed only after two more audio callbacks have ended.
TEST(CSoundSourceStreamingTest, EvictionSparesPinsScratchAndWholeTracksAndWaitsForTheCallback) {
  DeckFixture f;
  std::string path = f.addSilentTrack("long.wav", CSoundSource::kKeepWholeBelowFrames);
  f.library->holdReadsFromBlock = 10;
  f.library->holdReadsToBlock = 1790;
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(waitFor([&] { return f.library->waitingReads.load() > 0; }));
  CSoundSource& deck = *f.deck;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(DeckProbe(deck).isBlockPresent(i)) << i;

  QVAudioEpoch::deviceStarted();
  size_t const before = QVAudioRetireList::instance().pending();
  DeckProbe(deck).clearBlock(3, 0);
  EXPECT_FALSE(DeckProbe(deck).isBlockPresent(3));
  EXPECT_EQ(QVAudioRetireList::instance().pending(), before + 1);
  QVAudioEpoch::callbackEnded();
  QVAudioRetireList::instance().collect();
  EXPECT_EQ(QVAudioRetireList::instance().pending(), before + 1);  // that callback may hold it
  QVAudioEpoch::callbackEnded();
  QVAudioRetireList::instance().collect();
  EXPECT_EQ(QVAudioRetireList::instance().pending(), before);
  QVAudioEpoch::deviceStopped();

  DeckProbe(deck).clearBlock(0, 0);  // base pin
  DeckProbe(deck).pinAround(5 * 44100);
  DeckProbe(deck).clearBlock(5, 0);  // cue pin
  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.scratching = 1; });
  DeckProbe(deck).clearBlock(8, 0);  // within 30 blocks of the scratch target
  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.scratching = 0; });
  EXPECT_TRUE(DeckProbe(deck).isBlockPresent(0));
  EXPECT_TRUE(DeckProbe(deck).isBlockPresent(5));
  EXPECT_TRUE(DeckProbe(deck).isBlockPresent(8));
  DeckProbe(deck).clearBlock(8, 0);
  EXPECT_FALSE(DeckProbe(deck).isBlockPresent(8));
  DeckProbe(deck).clearBlock(0, 1);  // forced, as at the close
  EXPECT_FALSE(DeckProbe(deck).isBlockPresent(0));
  f.library->holdReadsFromBlock = -1;

  DeckFixture whole;
  std::string shortPath = whole.addSilentTrack("short.wav", 5 * 44100);
  ASSERT_TRUE(whole.loadAndWait(shortPath));
  ASSERT_TRUE(waitFor([&] { return allPresent(*whole.deck); }));
  whole.probe().clearBlock(2, 0);
  EXPECT_TRUE(whole.probe().isBlockPresent(2));
}

// A long track that plays: blocks far from the play head are freed as the walk passes them,
// the cue blocks stay pinned, and the analysis runs once every block was decoded once.
TEST(CSoundSourceStreamingTest, LongTrackPlayingEvictsKeepsCueBlocksAndIsStillAnalysed) {
  RaisedCodes raised;
  DeckFixture f;
  raised.listenTo(*f.deck);
  std::string path = f.addSilentTrack("long.wav", CSoundSource::kKeepWholeBelowFrames);
  TQVDatabaseTrack record;
  record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
  record.cues[0] = 1000 * 44100 + 5;
  f.deck->setOldBpmDetectionMode(true);
  QVCodecBase::OpenStruct request = openRequest(path);
  request.autoPlay = true;
  ASSERT_EQ(f.deck->OpenFileName(&request, &record), 1);
  AudioThread audio(*f.deck);
  // About 5 s in a plain build, some twenty-five times that under ThreadSanitizer, and minutes
  // more beside other tests on a crowded machine: waited for while the deck's threads work.
  testsupport::waitWhileThreadsWork([&] { return raised.heard(CSoundSource::kStatusReady, 2); }, "SC-",
                                    std::chrono::seconds(10), std::chrono::seconds(testsupport::scaledWaitMs(600)));
  EXPECT_EQ(raised.until(CSoundSource::kStatusReady, 0, 2), (std::vector<int>{1, 2, 32, 16, 32}));
  EXPECT_EQ(f.probe().analysisComplete(), 1);
  EXPECT_EQ(f.deck->GetLoadingProgressPercent(), 100);

  int present = 0;
  for (int i = 0; i < f.probe().blockCount(); ++i) present += f.probe().isBlockPresent(i) ? 1 : 0;
  EXPECT_LT(present, 20);
  int const last = f.probe().blockCount() - 1;
  for (int i : {0, 999, 1000, 1001, last - 1, last}) EXPECT_TRUE(f.probe().isBlockPresent(i)) << i;
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

// The renderer announces jumps from the audio thread; the codec hears of them from the
// streaming thread, so the audio thread never touches a decoder that a close may be freeing.
TEST(CSoundSourceStreamingTest, SeekAnnouncementReachesTheCodecFromTheStreamingThread) {
  DeckFixture f;
  std::string path = f.addSilentTrack("a.wav", 10 * 44100);
  ASSERT_TRUE(f.loadAndWait(path));
  rtcheck::resetViolations();
  {
    rtcheck::ScopedAudioCallback marked;
    f.probe().announceSeek(5 * 44100 + 0.4);
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  EXPECT_TRUE(waitFor([&] { return f.library->announcedSeek.load() == 5 * 44100; }));
}

// Readers off the audio thread while the streaming thread frees blocks: the play head hops
// between two blocks, and each hop forward frees the block two behind the head (no device
// runs, so at once), which is where a reader is copying the audio from; each hop back decodes
// it again. The tempo at the play head and the copies never read a freed block. Meant for the
// AddressSanitizer build, where such a read fails the test.
TEST(CSoundSourceStreamingTest, ReadersOffTheAudioThreadHoldNoBlockThatIsFreed) {
  DeckFixture f;
  std::string path = f.addSilentTrack("long.wav", CSoundSource::kKeepWholeBelowFrames);
  f.deck->setAutoCueEnabled(false);
  f.deck->setOldBpmDetectionMode(true);
  ASSERT_TRUE(f.loadAndWait(path));
  CSoundSource& deck = *f.deck;
  ASSERT_FALSE(QVAudioEpoch::deviceRunning());
  deck.PlayPause(1);
  int const copied = 500;  // the block the readers copy, and the block two after it
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  auto copier = [&] {
    std::vector<float> copy(2 * 44100);
    while (!done.load()) {
      deck.GetAudioData(copy.data(), copied * 44100, 44100);
      ++reads;
    }
  };
  std::thread first(copier);
  std::thread second(copier);
  std::thread tempo([&] {
    while (!done.load()) deck.GetCurrentBPM();
  });
  // A count of evictions, not a time: a loaded machine takes longer over each, and what
  // matters is that the readers meet many of them.
  int const wanted = 20;
  int evictions = 0;
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int hop = 0; evictions < wanted && std::chrono::steady_clock::now() < end; ++hop) {
    bool const ahead = hop % 2 == 1;
    double const at = double(copied + (ahead ? 2 : 0)) * 44100 + 100;
    DeckProbe(deck).edit([&](TDeckState& s) { s.transport.position = at; });
    DeckProbe(deck).announceSeek(at + 2.0);  // wakes the streaming thread
    waitFor([&] { return DeckProbe(deck).isBlockPresent(copied) != ahead; }, 200);
    if (ahead && !DeckProbe(deck).isBlockPresent(copied)) ++evictions;
  }
  done = true;
  first.join();
  second.join();
  tempo.join();
  deck.PlayPause(0);
  EXPECT_EQ(evictions, wanted);
  EXPECT_GT(reads.load(), 10);
}

struct ParkedHeadCase {
  char const* where;
  std::function<void(CSoundSource& deck)> park;
  int block;  // where the head stays
};

// The play head ran ahead of the decoder (a jump, or a callback faster than the disk) and now
// stays, playing, in one block whose neighbour behind it was never decoded: at the end of the
// track, where the deck stays "playing", or in a loop. The decoder still reaches every block.
TEST(CSoundSourceStreamingTest, AHeadStayingPastUndecodedBlocksStillGetsTheWholeTrackDecoded) {
  int const frames = 10 * 44100;
  std::vector<ParkedHeadCase> const cases = {
      {"at the track end",
       [&](CSoundSource& deck) {
         deck.SetPositionAsync(frames - 1000.0);
         deck.PlayPause(1);
         for (int i = 0; i < 10; ++i) renderFrames(deck, 441);
       },
       9},
      {"in a loop",
       [](CSoundSource& deck) {
         deck.SetPositionAsync(5 * 44100 + 500.0);
         deck.PlayPause(1);
         renderFrames(deck, 64);
         deck.SetLoopNo(0, 5 * 44100 + 400, 5 * 44100 + 20000);
         deck.SaveOrRecallLoopNo(0);
         renderFrames(deck, 64);
       },
       5},
  };
  for (ParkedHeadCase const& c : cases) {
    SCOPED_TRACE(c.where);
    DeckFixture f;
    f.deck->setAutoCueEnabled(false);
    std::string const path = f.addSilentTrack("a.wav", frames);
    f.library->holdReadsFromBlock = 1;
    ASSERT_TRUE(f.loadAndWait(path));
    ASSERT_TRUE(waitFor([&] { return f.library->waitingReads.load() > 0; }));
    renderFrames(*f.deck, 64);  // the open taken
    c.park(*f.deck);
    TDeckState const s = f.probe().published();
    ASSERT_EQ(s.transport.playing, 1);
    ASSERT_EQ(std::min(int(s.transport.position) / 44100, 9), c.block);
    f.library->holdReadsFromBlock = -1;
    EXPECT_TRUE(waitFor([&] { return f.deck->GetLoadingProgressPercent() == 100; }, testsupport::scaledWaitMs(5000)))
        << f.deck->GetLoadingProgressPercent() << "%";
  }
}

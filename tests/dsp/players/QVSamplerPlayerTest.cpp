// Sampler slots, checked on what a listener hears: the frames of a generated file played back
// exactly, loop points, the tempo and phase match with a deck, the cut-off filter and the
// recording of the program output; driven from the test thread marked as the audio thread,
// which must never allocate, lock or log.
#include "dsp/players/QVSamplerPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "codecs/QVAudioRecorder.h"
#include "common/QVAudioRetireList.h"
#include "common/QVThread.h"
#include "database/QVDatabase.h"
#include "tests/dsp/ConcurrentRun.h"
#include "tests/dsp/players/PlayerTestFiles.h"
#include "tests/support/TempDir.h"

namespace {

// Frame counts and times below are tied by this rate: two seconds hold 88200 frames, so four beats
// over them are 22050 frames each, or 120 BPM.
constexpr int kSamplerSecond = 44100;

// A deck that answers with whatever its public fields hold. Its phase does not advance while the
// slot renders, so a test can work out by hand where an aligned slot has to land.
class SamplerDeck : public QVSyncTarget {
 public:
  float GetCurrentBPM() override { return bpm; }
  int GetPitch() override { return pitch; }
  void GetNearestBeatsInfo(int& position, int& size, float& phaseOut, int& index) override {
    position = 0;
    size = beatSize;
    phaseOut = phase;
    index = 0;
  }
  float bpm = 0.0f;
  // Counted in hundredths of a percent: 200 speeds the deck up by 2 %, so a deck at 125 BPM runs
  // at 127.5.
  int pitch = 0;
  int beatSize = 22050;
  float phase = 0.0f;
};

// The provider is a plain function without arguments, so the deck it returns has to be reachable
// through a global.
SamplerDeck* gMasterDeck = nullptr;
QVSyncTarget* masterDeck() { return gMasterDeck; }

// Installs the deck as the master deck for one test.
class MasterDeckScope {
 public:
  // The deck is set before the provider is installed, and the destructor undoes both in reverse,
  // so an installed provider does not return null. The deck must outlive this scope: declare it
  // first.
  explicit MasterDeckScope(SamplerDeck* deck) {
    gMasterDeck = deck;
    QVSamplerPlayer::setMasterDeckProvider(&masterDeck);
  }
  ~MasterDeckScope() {
    QVSamplerPlayer::setMasterDeckProvider(nullptr);
    gMasterDeck = nullptr;
  }
};

struct EndCall {
  int calls = 0;
  // The 99s are values the expected callback does not pass, so a field that was not written cannot
  // be mistaken for a reported 0, 5 or -1.
  int first = 99, index = 99, last = 99;
};
// Shared by every run because the end callback is a bare function pointer; a test resets it before
// it starts a slot, or calls from an earlier run would be counted.
EndCall gEnd;
void recordEnd(int a, int index, int b) {
  ++gEnd.calls;
  gEnd.first = a;
  gEnd.index = index;
  gEnd.last = b;
}

// Interleaved stereo, left sample first. It is built from the same pattern that holdsFrames
// checks, so samples loaded from memory and from a file are judged alike.
std::vector<float> patternFrames(int frames) {
  std::vector<float> v(size_t(frames) * 2);
  for (int f = 0; f < frames; ++f) {
    v[size_t(f) * 2] = patternSample(f, 0);
    v[size_t(f) * 2 + 1] = patternSample(f, 1);
  }
  return v;
}

class QVSamplerPlayerTest : public ::testing::Test {
 protected:
  std::string wav(std::string const& name, int frames) {
    std::string path = dir.file(name);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so only
    // compiles in a function returning void.
    EXPECT_TRUE(writeFloatWav(path, frames));
    return path;
  }
  // Goes through the constructor so that the test's own codec makers can be handed in; the slot
  // limit and recording tests use create() instead.
  std::unique_ptr<QVSamplerPlayer> slot(int index = 3) {
    return std::make_unique<QVSamplerPlayer>(index, wavMakers());
  }
  TempDir dir;
};

}  // namespace

TEST_F(QVSamplerPlayerTest, HoldsOneFrameToThirtySecondsAndAFailedLoadLeavesTheSlotEmpty) {
  auto s = slot();
  std::string const longest = wav("longest.wav", QVSamplerPlayer::kMaxFrames);
  std::string const tooLong = wav("toolong.wav", QVSamplerPlayer::kMaxFrames + 1);
  std::string const empty = wav("empty.wav", 0);

  ASSERT_EQ(s->Open(QVString::fromUtf8(longest)), 1);
  EXPECT_EQ(s->GetLength(), QVSamplerPlayer::kMaxFrames);
  EXPECT_EQ(s->GetName(), QVString::fromUtf8(longest));
  for (std::string const& refused : {tooLong, empty, dir.file("missing.wav")}) {
    // A good sample is loaded before each refusal, so the length of 0 afterwards shows that the
    // old one was dropped and not merely that nothing was ever loaded.
    ASSERT_EQ(s->Open(QVString::fromUtf8(longest)), 1);
    EXPECT_EQ(s->Open(QVString::fromUtf8(refused)), 0) << refused;
    EXPECT_EQ(s->GetLength(), 0) << "the old sample is closed first";
    EXPECT_TRUE(s->GetName().isEmpty());
    // An empty slot ignores the start: it stays stopped and renders silence.
    s->SetPlaying(1);
    EXPECT_EQ(s->GetPlaying(), 0);
    EXPECT_TRUE(isSilent(renderBlocks(*s, 512, 512), 0, 512));
  }

  struct Case {
    int count;
    int result;
  } const cases[] = {{1, 1}, {QVSamplerPlayer::kMaxFrames, 1}, {0, 0}, {-1, 0}, {QVSamplerPlayer::kMaxFrames + 1, 0}};
  // One frame more than the limit is allocated, so even the oversized count describes memory that
  // exists.
  std::vector<float> const frames = patternFrames(QVSamplerPlayer::kMaxFrames + 1);
  for (Case const& c : cases) {
    // Ten frames first, so that a refused count is seen to change the length from 10 to 0.
    ASSERT_EQ(s->Open(frames.data(), 10), 1);
    EXPECT_EQ(s->Open(frames.data(), c.count), c.result) << c.count;
    EXPECT_EQ(s->GetLength(), c.result ? c.count : 0) << c.count;
    EXPECT_TRUE(s->GetName().isEmpty());
  }
}

TEST_F(QVSamplerPlayerTest, PlaysEveryFrameOfTheFileThenFallsSilentStopsAndRewinds) {
  constexpr int kFrames = 3000;
  std::string const path = wav("shot.wav", kFrames);
  for (int block : {64, 512, 1024, 333}) {
    SCOPED_TRACE(block);
    auto s = slot(5);
    gEnd = EndCall();
    s->SetOnSampleEnd(&recordEnd);
    ASSERT_EQ(s->Open(QVString::fromUtf8(path)), 1);
    s->SetPlaying(1);
    uint64_t violations = 0;
    // 3000 frames end inside a block for every block size here.
    std::vector<float> out = renderBlocks(*s, kFrames + 700, block, &violations);
    EXPECT_TRUE(holdsFrames(out, 0, 0, kFrames));
    EXPECT_TRUE(isSilent(out, kFrames, 700));
    EXPECT_EQ(s->GetPlaying(), 0);
    EXPECT_EQ(s->GetCurrentPos(), 0);
    // Still one call, although blocks go on being pulled after the end.
    EXPECT_EQ(gEnd.calls, 1);
    EXPECT_EQ(gEnd.first, 0);
    EXPECT_EQ(gEnd.index, 5);
    EXPECT_EQ(gEnd.last, -1);
    EXPECT_EQ(violations, 0u) << rtcheck::lastViolation();
  }
}

TEST_F(QVSamplerPlayerTest, LoopingWrapsToExactlyTheFirstFrameAtAnySpeed) {
  struct Case {
    int length;
    double speed;
    // Each list advances by the speed and returns to 0 once the next position lies past the last
    // frame. With 11 frames at speed 2, 10 is followed by 12, which restarts at 0 and does not
    // carry over to 1. With 4 frames at speed 0.5, 3 would be followed by 3.5, which also restarts
    // at 0.
    std::vector<double> positions;  // the file positions heard, frame by frame
  } const cases[] = {
      {11, 2.0, {0, 2, 4, 6, 8, 10, 0, 2, 4, 6, 8, 10, 0, 2}},
      {10, 2.0, {0, 2, 4, 6, 8, 0, 2, 4, 6, 8, 0, 2, 4, 6}},
      // Past the last frame is past the end: the loop restarts on the first frame itself.
      {4, 0.5, {0, 0.5, 1, 1.5, 2, 2.5, 3, 0, 0.5, 1, 1.5, 2, 2.5, 3}},
      {4, 1.5, {0, 1.5, 3, 0, 1.5, 3, 0, 1.5, 3, 0, 1.5, 3, 0, 1.5}},
      {3, 1.0, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " frames at speed " << c.speed);
    auto s = slot();
    std::vector<float> const frames = patternFrames(c.length);
    ASSERT_EQ(s->Open(frames.data(), c.length), 1);
    s->SetLooping(1);
    s->SetSpeed(c.speed);
    s->SetPlaying(1);
    int const heard = int(c.positions.size());
    // Blocks of five frames put wraps both inside blocks and between them; the three-frame loop
    // can wrap twice within a single block.
    std::vector<float> out = renderBlocks(*s, heard, 5);
    for (int i = 0; i < heard; ++i) {
      // The expected sample is a straight line between two neighbouring frames: position 1.5 gives
      // g = 1 and t = 0.5, so half of frame 1 plus half of frame 2.
      int const g = int(c.positions[size_t(i)]);
      float const t = float(c.positions[size_t(i)] - g);
      // The modulo only keeps the index in range. In these cases the last frame is always met with
      // t = 0, so the wrapped neighbour has no weight.
      int const next = (g + 1) % c.length;
      for (int ch = 0; ch < 2; ++ch) {
        float const want = patternSample(g, ch) * (1.0f - t) + patternSample(next, ch) * t;
        EXPECT_FLOAT_EQ(out[size_t(i) * 2 + size_t(ch)], want) << "frame " << i;
      }
    }
    EXPECT_EQ(s->GetPlaying(), 1);
  }
}

TEST_F(QVSamplerPlayerTest, StartingRewindsAOneShotAndKeepsTheLoopsPlace) {
  std::vector<float> const frames = patternFrames(kSamplerSecond);
  for (int looping : {0, 1}) {
    auto s = slot();
    ASSERT_EQ(s->Open(frames.data(), kSamplerSecond), 1);
    s->SetLooping(looping);
    s->SetPlaying(1);
    renderBlocks(*s, 1000, 500);
    // Started again while still playing, 1000 frames in: the one-shot must go back to frame 0,
    // while the loop must carry on with frame 1000.
    s->SetPlaying(1);
    std::vector<float> out = renderBlocks(*s, 10, 10);
    EXPECT_TRUE(holdsFrames(out, 0, looping ? 1000 : 0, 10)) << "looping " << looping;
    // An explicit position holds for both modes, and the next block begins on exactly that frame.
    s->SetCurrentPos(300);
    EXPECT_EQ(s->GetCurrentPos(), 300);
    EXPECT_TRUE(holdsFrames(renderBlocks(*s, 10, 10), 0, 300, 10));
  }
}

TEST_F(QVSamplerPlayerTest, TrimsTheFileToTheLibrarysMixPoints) {
  constexpr int kFileFrames = 3 * kSamplerSecond;
  struct Case {
    char const* name;
    // Both points are frame numbers and the mix-out frame itself is played: 44100 to 88199 is
    // 88199 - 44100 + 1 = 44100 frames. A mix-out past the end stops at the last frame, 132299,
    // which leaves 88200.
    int cueIn, cueOut;
    int first, length;
  } const cases[] = {
      {"exactly one second", 44100, 88199, 44100, 44100},
      {"mix-out before mix-in: the whole file", 88199, 44100, 0, kFileFrames},
      {"mix-out past the end: up to the last frame", 44100, 500000, 44100, kFileFrames - 44100},
      {"mix-in past the end: the whole file", 200000, 300000, 0, kFileFrames},
      {"no mix-in: the whole file", 0, 88199, 0, kFileFrames},
      {"no mix-out: the whole file", 44100, -1, 0, kFileFrames},
  };
  int n = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // A new path for each case, so a record stored for an earlier case does not describe this
    // file.
    std::string const path = wav("trim" + std::to_string(n++) + ".wav", kFileFrames);
    TQVDatabaseTrack record;
    record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
    record.cue_in = c.cueIn;
    record.cue_out = c.cueOut;
    // The record has to be in the database before Open, which is where the trimming is decided.
    QVDatabase::getInstance()->addOrUpdate(&record);

    auto s = slot();
    ASSERT_EQ(s->Open(QVString::fromUtf8(path)), 1);
    ASSERT_EQ(s->GetLength(), c.length);
    s->SetPlaying(1);
    // One frame more than the trimmed length, to show that silence follows at once and not the
    // file's next frame.
    std::vector<float> out = renderBlocks(*s, c.length + 1, 4410);
    EXPECT_TRUE(holdsFrames(out, 0, c.first, c.length));
    EXPECT_TRUE(isSilent(out, c.length, 1));
  }
}

TEST_F(QVSamplerPlayerTest, ReadsTheLastFramesTheCodecWouldRefuseAsTooShortARead) {
  // 100 frames and 44,100 + 100 frames: the last piece is below the codec's smallest read.
  for (int frames : {100, kSamplerSecond + 100, 2 * kSamplerSecond + 255}) {
    std::string const path = wav("tail" + std::to_string(frames) + ".wav", frames);
    auto s = slot();
    ASSERT_EQ(s->Open(QVString::fromUtf8(path)), 1);
    ASSERT_EQ(s->GetLength(), frames);
    s->SetPlaying(1);
    // The length could be right even with the tail left unread, so the frames themselves are
    // compared up to the last one.
    EXPECT_TRUE(holdsFrames(renderBlocks(*s, frames, 1024), 0, 0, frames)) << frames;
  }
}

TEST_F(QVSamplerPlayerTest, TempoFromItsBeatsMatchesTheMasterDeckWhenStarted) {
  std::vector<float> const frames = patternFrames(2 * kSamplerSecond);
  struct Case {
    char const* name;
    float deckBpm;
    int deckPitch;
    int pitch;
    // The speed follows from the rounded pitch, not from the raw ratio: 125 / 120 is 1.041667,
    // which becomes pitch 417 and speed 1.0417. With the deck at 127.5 the ratio is 1.0625, pitch
    // 625. A deck at 240 would need +100 %, so the slot keeps its own speed.
    double speed;
  } const cases[] = {
      {"125 BPM", 125.0f, 0, 417, 1.0417},
      {"125 BPM pitched up 2 %", 125.0f, 200, 625, 1.0625},
      {"114 BPM", 114.0f, 0, -500, 0.95},
      {"beyond +50 %: no match", 240.0f, 0, 0, 1.0},
      {"no tempo on the deck", 0.0f, 0, 0, 1.0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    SamplerDeck deck;
    deck.bpm = c.deckBpm;
    deck.pitch = c.deckPitch;
    MasterDeckScope master(&deck);
    auto s = slot();
    ASSERT_EQ(s->Open(frames.data(), 2 * kSamplerSecond), 1);
    EXPECT_FLOAT_EQ(s->GetCurrentBPM(), 0.0f) << "no beats given";
    // Four beats over 88200 frames, two seconds, make 120 BPM. Until the beats are given there is
    // no tempo to match.
    s->SetTotalBeats(4);
    EXPECT_FLOAT_EQ(s->GetCurrentBPM(), 120.0f);
    s->SetAutoSync(1);
    s->SetPlaying(1);
    EXPECT_EQ(s->GetPlaying(), 1) << "the slot starts even without a match";
    EXPECT_EQ(s->GetPitch(), c.pitch);
    EXPECT_DOUBLE_EQ(s->GetSpeed(), c.speed);
    // A match also aligns the phase in the first callback: the deck's phase 0 is taken
    // 970.2 frames ahead, so the slot moves on by those frames.
    double const aligned = c.pitch != 0 ? 970.2 : 0.0;
    renderBlocks(*s, 10000, 1000);
    EXPECT_NEAR(s->GetCurrentPos(), 10000 * c.speed + aligned, 1.0);
  }

  // Without a master deck the slot starts at its own speed.
  auto s = slot();
  ASSERT_EQ(s->Open(frames.data(), 2 * kSamplerSecond), 1);
  s->SetTotalBeats(4);
  s->SetAutoSync(1);
  s->SetPlaying(1);
  EXPECT_EQ(s->GetPlaying(), 1);
  EXPECT_DOUBLE_EQ(s->GetSpeed(), 1.0);
}

TEST_F(QVSamplerPlayerTest, PhaseAlignmentPutsTheSlotsBeatOnTheDecksAheadOfTheOutputLatency) {
  // Four beats in two seconds: 22,050 frames a beat. The deck's phase is taken 970.2 frames
  // ahead (0.044 of a beat), so the slot lands at the deck's phase + 0.044.
  struct Case {
    char const* name;
    float deckPhase;
    int looping;
    // The slot starts at phase 0 and takes the shorter way round. 0.206 + 0.044 = 0.25 moves it
    // forward by 5512.5 frames. 0.706 + 0.044 = 0.75 is nearer going back a quarter, to 88200 -
    // 5512.5 = 82687.5 in a loop; a one-shot has nothing before its first frame and stays at 0.
    double position;  // where the slot's play head lands
  } const cases[] = {
      {"forward a quarter beat", 0.206f, 0, 5512.5},
      {"back a quarter beat, wrapping to the loop's end", 0.706f, 1, 2 * kSamplerSecond - 5512.5},
      {"back a quarter beat on a one-shot: stays", 0.706f, 0, 0.0},
  };
  std::vector<float> const frames = patternFrames(2 * kSamplerSecond);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    SamplerDeck deck;
    deck.bpm = 120.0f;
    deck.phase = c.deckPhase;
    MasterDeckScope master(&deck);
    auto s = slot();
    ASSERT_EQ(s->Open(frames.data(), 2 * kSamplerSecond), 1);
    s->SetTotalBeats(4);
    s->SetLooping(c.looping);
    s->SetAutoSync(1);
    s->SetPlaying(1);
    {
      rtcheck::resetViolations();
      rtcheck::ScopedAudioCallback callback;
      // No samples are pulled in this test, so whatever the play head moves by comes from the
      // alignment alone.
      s->BeforeGetSamples(0);
      s->BeforeGetSamples(1);
    }
    EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
    int position = 0, beatSize = 0, beatIndex = 0;
    float phase = 0.0f;
    s->GetNearestBeatsInfo(position, beatSize, phase, beatIndex);
    EXPECT_EQ(beatSize, 22050);
    EXPECT_EQ(beatIndex, -1);
    EXPECT_NEAR(position, c.position, 1.0);
    // The one-shot that stayed put is not on the deck's beat, so its phase is not compared.
    // Elsewhere the tolerance is one frame, expressed as a fraction of a beat.
    if (c.position != 0.0) {
      EXPECT_NEAR(phase, c.deckPhase + 970.2f / 22050.0f, 1.0f / 22050.0f);
    }

    // The request is used up: the next callback leaves the slot where it is.
    s->BeforeGetSamples(1);
    int again = 0;
    s->GetNearestBeatsInfo(again, beatSize, phase, beatIndex);
    EXPECT_EQ(again, position);
  }
}

TEST_F(QVSamplerPlayerTest, TheSixtyFifthSlotIsRefused) {
  // Slots that exist already take up entries too, so the count is checked relative to them, at the
  // start and again at the end.
  int const before = QVSamplerPlayer::getTotalSamplers();
  std::vector<std::unique_ptr<QVSamplerPlayer>> made;
  while (QVSamplerPlayer* s = QVSamplerPlayer::create(int(made.size()))) made.emplace_back(s);
  EXPECT_EQ(int(made.size()) + before, QVSamplerPlayer::kMaxSamplers);
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), QVSamplerPlayer::kMaxSamplers);
  EXPECT_EQ(QVSamplerPlayer::create(99), nullptr);
  EXPECT_EQ(made.back()->GetSlotIndex(), int(made.size()) - 1);
  made.pop_back();
  // The new slot lives in a temporary that is destroyed at the end of this statement, so its entry
  // is free again before the final count.
  EXPECT_NE(std::unique_ptr<QVSamplerPlayer>(QVSamplerPlayer::create(7)), nullptr) << "a destroyed slot frees its entry";
  made.clear();
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), before);
}

TEST_F(QVSamplerPlayerTest, TheCutOffFilterRunsOnlyForAPositiveFrequency) {
  // A 10 kHz tone: a 500 Hz low-pass takes nearly all of it, a 500 Hz high-pass nearly none.
  constexpr int kFrames = 8192;
  std::vector<float> tone(size_t(kFrames) * 2);
  for (int f = 0; f < kFrames; ++f) tone[size_t(f) * 2] = tone[size_t(f) * 2 + 1] = 0.5f * std::sin(f * 2.0 * M_PI * 10000 / kSamplerSecond);
  // Root mean square over both channels, beginning at frame `from` so that the filter's settling
  // can be left out.
  auto rms = [](std::vector<float> const& v, int from) {
    double sum = 0;
    for (size_t i = size_t(from) * 2; i < v.size(); ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(v.size() - size_t(from) * 2));
  };
  double const input = rms(tone, 0);
  struct Case {
    bool lowPass;
    float frequency;
    double minRatio, maxRatio;  // output RMS / input RMS after the filter settled
  } const cases[] = {{true, -1.0f, 1.0, 1.0}, {false, 0.0f, 1.0, 1.0}, {true, 500.0f, 0.0, 0.01}, {false, 500.0f, 0.9, 1.1}};
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.lowPass ? "low-pass " : "high-pass ") << c.frequency);
    auto s = slot();
    ASSERT_EQ(s->Open(tone.data(), kFrames), 1);
    s->setCutoffFilter(c.lowPass, c.frequency, 0.707f);
    s->SetPlaying(1);
    uint64_t violations = 0;
    std::vector<float> out = renderBlocks(*s, kFrames, 512, &violations);
    if (c.frequency <= 0.0f) {
      EXPECT_EQ(out, tone) << "untouched, bit for bit";
    } else {
      double const ratio = rms(out, 2048) / input;
      EXPECT_GE(ratio, c.minRatio);
      EXPECT_LE(ratio, c.maxRatio);
      // Stopping clears the filter: a restart sounds exactly like the first start.
      s->SetPlaying(0);
      s->SetPlaying(1);
      // The first frames are the ones compared because state left in the filter would show there,
      // and they must match exactly.
      std::vector<float> again = renderBlocks(*s, 512, 512);
      EXPECT_TRUE(std::equal(again.begin(), again.end(), out.begin()));
    }
    EXPECT_EQ(violations, 0u) << rtcheck::lastViolation();
  }
}

TEST_F(QVSamplerPlayerTest, RecordsTheProgramOutputOnlyIntoRecordingSlots) {
  std::unique_ptr<QVSamplerPlayer> recording(QVSamplerPlayer::create(0));
  std::unique_ptr<QVSamplerPlayer> idle(QVSamplerPlayer::create(1));
  ASSERT_TRUE(recording && idle);
  EXPECT_TRUE(idle->startStopRecordingFromAudioRecCallback(false, QVString())) << "never recorded: already stopped";
  EXPECT_EQ(idle->getRecordingTime(), 0.0f);
  EXPECT_TRUE(idle->getRecordingFilename().isEmpty());
  // A slot whose recording has ended keeps its recorder and takes nothing more.
  std::string const earlier = dir.file("earlier.wav");
  // Started and stopped at once, which leaves a file with nothing but its header; its size at the
  // end shows whether later blocks leaked into this slot.
  ASSERT_TRUE(idle->startStopRecordingFromAudioRecCallback(true, QVString::fromUtf8(earlier)));
  ASSERT_TRUE(idle->startStopRecordingFromAudioRecCallback(false, QVString()));

  std::string const path = dir.file("take.wav");
  ASSERT_TRUE(recording->startStopRecordingFromAudioRecCallback(true, QVString::fromUtf8(path)));
  EXPECT_EQ(recording->getRecordingFilename().toStdString(), path);
  constexpr int kBlock = 441;
  constexpr int kBlocks = 20;
  std::vector<float> block(kBlock * 2);
  rtcheck::resetViolations();
  for (int b = 0; b < kBlocks; ++b) {
    // The pattern runs on across blocks (i / 2 is the frame, i % 2 the channel), so a lost,
    // repeated or swapped block would show up in the file.
    for (int i = 0; i < kBlock * 2; ++i) block[size_t(i)] = patternSample(b * kBlock + i / 2, i % 2);
    rtcheck::ScopedAudioCallback callback;
    QVSamplerPlayer::audioRecCallback(block.data(), kBlock, 2);
    // If this call were recorded, the time and the frame count checked below would come out too
    // large.
    QVSamplerPlayer::audioRecCallback(block.data(), kBlock / 2, 1);  // not stereo: ignored
  }
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  // The time shown is what reached the file: the recorder's worker writes every 250 ms, and
  // sooner, in parts, once an eighth of its ring has filled.
  float const recorded = float(kBlock * kBlocks) / kSamplerSecond;
  // Waits for the worker for up to 200 * 10 ms, two seconds, until all 8820 frames, 0.2 seconds,
  // have been written.
  for (int wait = 0; wait < 200 && recording->getRecordingTime() < recorded; ++wait) QVThread::sleep_ms(10);
  EXPECT_FLOAT_EQ(recording->getRecordingTime(), recorded);
  // Stopped before the file is opened for reading, so the reader meets a finished recording.
  EXPECT_TRUE(recording->startStopRecordingFromAudioRecCallback(false, QVString()));
  EXPECT_EQ(recording->getRecordingTime(), 0.0f);
  EXPECT_EQ(readFileText(earlier).size(), size_t(QVDecoderWav::kHeaderBytes)) << "no frames reached the stopped slot";

  QVDecoderWav reader(1);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  ASSERT_TRUE(reader.open(&request));
  ASSERT_EQ(request.format.frames, kBlock * kBlocks);
  ASSERT_EQ(request.format.bitsPerSample, 16);
  std::vector<int16_t> pcm(size_t(kBlock) * kBlocks * 2);
  ASSERT_EQ(reader.getSamples(reinterpret_cast<char*>(pcm.data()), kBlock * kBlocks, 0), kBlock * kBlocks);
  for (int i = 0; i < kBlock * kBlocks * 2; ++i) {
    float const v = patternSample(i / 2, i % 2);
    // Full scale is 30000 and the fraction is cut off towards zero: 0.25001 gives 7500.3 and is
    // stored as 7500, and -0.25001 as -7500.
    ASSERT_EQ(pcm[size_t(i)], int16_t(std::trunc(v * 30000.0f))) << "sample " << i;
  }
}

TEST_F(QVSamplerPlayerTest, AClosedSampleIsFreedOnlyAfterTheCallbacksThatMayHoldItHaveEnded) {
  RunningDevice device;
  // Leftovers from earlier tests are collected first; otherwise the later collect could free them
  // as well and the count would end below `before`.
  QVAudioRetireList::instance().collect();
  size_t const before = QVAudioRetireList::instance().pending();
  std::vector<float> const frames = patternFrames(kSamplerSecond);
  auto s = slot();
  ASSERT_EQ(s->Open(frames.data(), kSamplerSecond), 1);
  s->SetPlaying(1);
  renderBlocks(*s, 512, 512);
  s->Close();
  // Close hands the sample to the retire list instead of freeing it, because a callback might
  // still be reading it. Only a collect after further callbacks have ended brings the count back.
  EXPECT_EQ(QVAudioRetireList::instance().pending(), before + 1);
  EXPECT_TRUE(isSilent(renderBlocks(*s, 1024, 512), 0, 1024)) << "closed: silence";
  QVAudioRetireList::instance().collect();
  EXPECT_EQ(QVAudioRetireList::instance().pending(), before);
}

TEST_F(QVSamplerPlayerTest, LoadsStartsAndClosesWhileTheAudioThreadPlays) {
  RunningDevice device;
  std::vector<float> const shortSample = patternFrames(700);
  std::vector<float> const longSample = patternFrames(5000);
  auto s = slot();
  std::vector<float> out(512 * 2);
  rtcheck::resetViolations();
  runWithControlThread(
      3000,
      [&](int) {
        {
          rtcheck::ScopedAudioCallback callback;
          s->BeforeGetSamples(1);
          s->GetSamples(out.data(), 512);
        }
        // Reported after the block's last use of the sample; this is what lets the control
        // thread's collect release samples closed in the meantime.
        QVAudioEpoch::callbackEnded();
        // Speed, filter, loop and sample all change during the run, so exact frames cannot be
        // predicted. The check is for values that stray memory or a runaway filter would produce.
        for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f) << v;
      },
      [&](int step) {
        // Odd steps load the short sample and even steps the long one; the pointer and the count
        // must be chosen by the same condition. The differing step periods below keep the
        // combinations of settings changing.
        if (step % 3 == 0) s->Open(step % 2 ? shortSample.data() : longSample.data(), step % 2 ? 700 : 5000);
        s->SetLooping(step % 5 == 0);
        s->SetSpeed(step % 7 == 0 ? 1.5 : 1.0);
        s->setCutoffFilter(true, step % 4 == 0 ? -1.0f : 2000.0f, 0.707f);
        s->SetPlaying(step % 11 != 0);
        // Below 700, so the position lies within either sample.
        if (step % 13 == 0) s->SetCurrentPos(step % 700);
        // The slot stays empty until the next load, so some steps work on a closed slot: step 34
        // closes it, step 35 changes settings and starts it, and step 36 loads again.
        if (step % 17 == 0) s->Close();
        QVAudioRetireList::instance().collect();
      });
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

// A stop is never cut: the sound goes on from where it was and fades out over 64 frames,
// whatever the block size, so no step between output frames is larger than the tone's own
// plus the fade's slope; then silence, and the slot stands rewound. A cut near the tone's
// peak would step by its whole amplitude.
TEST_F(QVSamplerPlayerTest, StoppingFadesOutFromWhereItPlayed) {
  constexpr int kPeriod = 25;
  std::vector<float> tone(2 * size_t(kSamplerSecond));
  for (int f = 0; f < kSamplerSecond; ++f) tone[2 * size_t(f)] = tone[2 * size_t(f) + 1] = std::sin(2.0f * 3.14159265f * float(f) / kPeriod);
  // The largest difference between neighbouring samples of a unit sine with this period, 2 *
  // sin(pi / 25), about 0.251.
  float const toneStep = 2.0f * std::sin(3.14159265f / kPeriod);
  for (int block : {16, 64, 333}) {
    SCOPED_TRACE(block);
    auto s = slot();
    ASSERT_EQ(s->Open(tone.data(), kSamplerSecond), 1);
    s->SetPlaying(1);
    // 256 frames are heard, so the next one is the seventh of its period, sin(2 * pi * 6 / 25),
    // about 0.998. A hard cut there would be a step of nearly 1.
    std::vector<float> heard = renderBlocks(*s, 10 * kPeriod + 6, block);  // stops near the peak
    s->SetPlaying(0);
    // The slot reports itself stopped at once, although its fade has still to be rendered.
    EXPECT_EQ(s->GetPlaying(), 0);
    uint64_t violations = 0;
    // The fade spans four blocks of 16, fills exactly one of 64, or ends inside one of 333.
    std::vector<float> after = renderBlocks(*s, 700, block, &violations);
    EXPECT_EQ(violations, 0u) << rtcheck::lastViolation();
    EXPECT_GT(std::fabs(after[0]), 0.5f);  // the sound goes on ...
    EXPECT_TRUE(isSilent(after, QVSamplerPlayer::kStopFadeFrames, 700 - QVSamplerPlayer::kStopFadeFrames));  // ... briefly
    // Joined so that the seam between the last playing frame and the first fading one is measured
    // too.
    heard.insert(heard.end(), after.begin(), after.end());
    float largest = 0.0f;
    // Only the left channel is compared, since the tone is the same in both. The limit is about
    // 0.251 + 1 / 64 = 0.266.
    for (size_t k = 2; k < heard.size(); k += 2) largest = std::max(largest, std::fabs(heard[k] - heard[k - 2]));
    EXPECT_LE(largest, toneStep + 1.0f / QVSamplerPlayer::kStopFadeFrames);
    EXPECT_EQ(s->GetCurrentPos(), 0);
    s->SetPlaying(1);
    std::vector<float> again = renderBlocks(*s, 10, 10);
    // Frame 1 is compared because frame 0 of the sine is zero and would look the same as silence.
    EXPECT_FLOAT_EQ(again[2], tone[2]);  // the start again
  }
}

/*
 * Drives the deck loader against the simulated service: a test asks for a song on a deck, then
 * plays the service by calling the callbacks the fake stored, and checks what reached the deck,
 * the log and the media object. A load goes from the cache lookup, through a song request on a
 * miss, to started, progress and then complete or failed. Nearly everything runs on the test's own
 * thread, so the order of events is exact; the last test adds a service thread to race a finishing
 * load against a cancel.
 */
#include "pulselocker/QVPulselocker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/QVLogging.h"
#include "tests/pulselocker/FakeStreamingSdk.h"
#include "tests/support/TempDir.h"

using fakesdk::FakeMedia;
using fakesdk::FakeStreamingSdk;

namespace {

// What one deck's callbacks received.
struct DeckCallbacks {
  struct Completion {
    std::istream* stream;
    std::string message;
    bool isError;
  };

  // The callback captures this object, so the DeckCallbacks must outlive any load that may still
  // call it. The lock is there for completions that arrive on a service thread.
  QVPulselocker::CompleteCallback onComplete() {
    return [this](std::istream* stream, std::string const& message, bool isError) {
      std::lock_guard<std::mutex> guard(lock);
      completions.push_back({stream, message, isError});
      return true;
    };
  }
  // The answer tells the loader whether the deck still wants the song; false makes it cancel the
  // load.
  QVPulselocker::ProgressCallback onProgress() {
    return [this](float fraction) {
      std::lock_guard<std::mutex> guard(lock);
      fractions.push_back(fraction);
      return keepLoading;
    };
  }
  // Gives nothing for two or more completions as well as for none, so a request answered twice
  // fails the test just as an unanswered one does.
  std::optional<Completion> only() {
    std::lock_guard<std::mutex> guard(lock);
    if (completions.size() != 1) return std::nullopt;
    return completions[0];
  }

  std::mutex lock;
  std::vector<Completion> completions;
  std::vector<float> fractions;
  bool keepLoading = true;
};

// Each test gets its own log file, service and loader, so songs, logins and recorded calls do not
// carry over from one test to the next.
class QVPulselockerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(logDir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::string log() { return readFileText(logDir.file("log.txt")); }

  void load(int deck, std::string const& path, DeckCallbacks& callbacks) {
    loader.loadSong(deck, path, callbacks.onComplete(), callbacks.onProgress());
  }

  TempDir logDir;
  std::shared_ptr<FakeStreamingSdk> sdk = std::make_shared<FakeStreamingSdk>();
  // Declared after sdk because members are initialised in the order of their declaration and this
  // one is built from it.
  QVPulselocker loader{sdk};
};

}  // namespace

// The fixture has built a loader by now, so this also shows that constructing one leaves the
// global pointer null.
TEST_F(QVPulselockerTest, NothingCreatesTheDecksLoader) { EXPECT_EQ(thePulselocker, nullptr); }

TEST_F(QVPulselockerTest, SongIdIsTheDigitsAfterThePrefixAndNothingElse) {
  struct Case {
    char const* path;
    bool valid;
    uint64_t id;
  };
  // 18446744073709551615 is the largest 64-bit value; one more has to be refused, not wrapped
  // round to 0. The prefix must stand at the very start of the path and match in case.
  Case const cases[] = {
      {"pulselocker://song/12345", true, 12345},
      {"pulselocker://song/0", true, 0},
      {"pulselocker://song/18446744073709551615", true, 18446744073709551615ull},
      {"pulselocker://song/18446744073709551616", false, 0},
      {"pulselocker://song/", false, 0},
      {"pulselocker://song/12a", false, 0},
      {"pulselocker://song/-5", false, 0},
      {"pulselocker://song/+5", false, 0},
      {"pulselocker://song/ 5", false, 0},
      {"pulselocker://song/5/../6", false, 0},
      {"pulselocker://song/\xd9\xa3", false, 0},  // an Arabic-Indic digit
      {"pulselocker://Song/5", false, 0},
      {"xpulselocker://song/5", false, 0},
      {"/music/pulselocker://song/5", false, 0},
  };
  for (Case const& c : cases) {
    uint64_t id = 0;
    EXPECT_EQ(QVPulselocker::parseSongId(c.path, &id), c.valid) << c.path;
    // What a refused path leaves in id is not checked, so callers should go by the return value.
    if (c.valid) {
      EXPECT_EQ(id, c.id) << c.path;
    }
  }
}

// A deck outside 0 to 2 is answered with an empty message that is not an error, so the reason
// shows in the log alone. A missing login or a bad song id gives the deck a text and the error
// flag.
TEST_F(QVPulselockerTest, RequestsThatCannotStartAnswerAtOnceWithoutAskingTheService) {
  struct Case {
    int deck;
    char const* path;
    bool loggedIn;
    char const* message;
    bool isError;
    char const* logLine;
  };
  Case const cases[] = {
      {-1, "pulselocker://song/1", true, "", false, "error: deck number not valid"},
      {3, "pulselocker://song/1", true, "", false, "error: deck number not valid"},
      {0, "pulselocker://song/1", false, "Please login to Pulselocker first", true, "error: user not logged in"},
      {1, "pulselocker://song/1x", true, "Pulselocker song id not valid", true, "error: song id not valid"},
      {2, "/music/a.mp3", true, "Pulselocker song id not valid", true, "error: song id not valid"},
  };
  for (Case const& c : cases) {
    loader.setLoggedIn(c.loggedIn);
    DeckCallbacks deck;
    // The log grows over the cases and two of them expect the same line, so the search starts
    // where this case began.
    std::size_t before = log().size();
    load(c.deck, c.path, deck);
    std::optional<DeckCallbacks::Completion> done = deck.only();
    ASSERT_TRUE(done) << c.path;
    EXPECT_EQ(done->stream, nullptr);
    EXPECT_EQ(done->message, c.message);
    EXPECT_EQ(done->isError, c.isError);
    EXPECT_NE(log().find(c.logLine, before), std::string::npos) << c.logLine;
  }
  // Cache lookups are included, so a refused request must end before the loader looks for the song
  // at all.
  EXPECT_EQ(sdk->calls(), 0);

  // Without a service nobody can be logged in.
  QVPulselocker alone(nullptr);
  alone.setLoggedIn(true);
  DeckCallbacks deck;
  alone.loadSong(0, "pulselocker://song/1", deck.onComplete(), deck.onProgress());
  ASSERT_TRUE(deck.only());
  EXPECT_EQ(deck.only()->message, "Please login to Pulselocker first");
}

TEST_F(QVPulselockerTest, CachedSongLoadsAndItsStreamIsHandedToTheDeck) {
  loader.setLoggedIn(true);
  sdk->addToCache(42);
  DeckCallbacks deck;
  load(1, "pulselocker://song/42", deck);
  ASSERT_EQ(sdk->loads.size(), 1u);
  // This reference into the vector holds only while no further load is recorded, since growing the
  // vector may move its elements.
  fakesdk::Load& running = sdk->loads[0];
  EXPECT_EQ(running.songId, 42u);
  EXPECT_TRUE(sdk->requests.empty());

  auto media = std::make_shared<FakeMedia>("the song");
  running.started(media);
  running.progress(50, 200);
  running.progress(7, 0);  // a size the service does not know yet
  EXPECT_TRUE(deck.completions.empty());
  running.complete();

  // The first 0 comes from started, then 50 of 200 gives 0.25, and a total of 0 is reported as 0
  // instead of being divided by.
  EXPECT_EQ(deck.fractions, (std::vector<float>{0.0f, 0.25f, 0.0f}));
  std::optional<DeckCallbacks::Completion> done = deck.only();
  ASSERT_TRUE(done);
  ASSERT_NE(done->stream, nullptr);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*done->stream), {}), "the song");
  EXPECT_EQ(done->message, "");
  EXPECT_FALSE(done->isError);
  EXPECT_FALSE(running.cancel->cancelled);
  std::string lines = log();
  EXPECT_LT(lines.find("loadSongMedia started"), lines.find("loadSongMedia fully loaded"));

  // The deck's plays now reach the service for this song.
  loader.sendPlayEvent(1, QVPulselocker::play, 1500, 0);
  EXPECT_EQ(media->takeEvents(), (std::vector<std::string>{"play 1500000"}));
}

// Both kinds of miss, notFound and shape, lead to a request to the service, and the load starts
// once that request delivers the song.
TEST_F(QVPulselockerTest, SongMissingFromTheCacheIsRequestedFromTheService) {
  loader.setLoggedIn(true);
  for (pl::Error::Kind miss : {pl::Error::Kind::notFound, pl::Error::Kind::shape}) {
    sdk->missKind = miss;
    DeckCallbacks deck;
    load(0, "pulselocker://song/7", deck);
    ASSERT_EQ(sdk->requests.size(), 1u);
    EXPECT_EQ(sdk->requests[0].songId, 7u);
    EXPECT_TRUE(sdk->loads.empty());
    sdk->requests[0].done(std::make_shared<fakesdk::FakeSong>(7), nullptr);
    ASSERT_EQ(sdk->loads.size(), 1u);
    EXPECT_EQ(sdk->loads[0].songId, 7u);
    // Cleared so that index 0 is the next round's call again.
    sdk->requests.clear();
    sdk->loads.clear();
  }

  // The service cannot deliver it either.
  DeckCallbacks deck;
  load(0, "pulselocker://song/8", deck);
  ASSERT_EQ(sdk->requests.size(), 1u);
  pl::Error offline{pl::Error::Kind::other, "service offline", 5};
  // The service's own text is passed on to the deck, and no load is started.
  sdk->requests[0].done(nullptr, &offline);
  ASSERT_TRUE(deck.only());
  EXPECT_EQ(deck.only()->message, "service offline");
  EXPECT_TRUE(deck.only()->isError);
  EXPECT_NE(log().find("loadSongMedia cannot get song error 'service offline'"), std::string::npos);
  EXPECT_TRUE(sdk->loads.empty());
}

// A cache error of the kind other is no miss: the deck gets its text at once and the service is
// not asked for the song.
TEST_F(QVPulselockerTest, OtherCacheFailuresEndTheRequestWithTheirText) {
  loader.setLoggedIn(true);
  sdk->cacheFailure = std::make_unique<pl::Error>(pl::Error{pl::Error::Kind::other, "cache broken", 9});
  DeckCallbacks deck;
  load(2, "pulselocker://song/3", deck);
  ASSERT_TRUE(deck.only());
  EXPECT_EQ(deck.only()->stream, nullptr);
  EXPECT_EQ(deck.only()->message, "cache broken");
  EXPECT_TRUE(deck.only()->isError);
  EXPECT_NE(log().find("loadSongMedia cannot get song error 'cache broken'"), std::string::npos);
  EXPECT_TRUE(sdk->requests.empty());
  EXPECT_TRUE(sdk->loads.empty());
}

TEST_F(QVPulselockerTest, LoadErrorsReachTheDeckShownUnlessOfTheQuietClass) {
  loader.setLoggedIn(true);
  sdk->addToCache(1);
  struct Case {
    int classCode;
    bool shown;
  };
  // Only the flag differs between the cases, the text arrives each time. 0x1040000 is quiet while
  // 0x1040001, which contains all of its bits, is shown, so the code must be compared as a whole
  // and not tested as a bit mask.
  for (Case c : {Case{0x1040000, false}, Case{0x1040001, true}, Case{0, true}}) {
    sdk->loads.clear();
    DeckCallbacks deck;
    load(0, "pulselocker://song/1", deck);
    ASSERT_EQ(sdk->loads.size(), 1u);
    sdk->loads[0].started(std::make_shared<FakeMedia>());
    sdk->loads[0].failed(pl::Error{pl::Error::Kind::other, "stalled", c.classCode});
    ASSERT_TRUE(deck.only()) << c.classCode;
    EXPECT_EQ(deck.only()->stream, nullptr);
    EXPECT_EQ(deck.only()->message, "stalled");
    EXPECT_EQ(deck.only()->isError, c.shown) << c.classCode;
  }
  EXPECT_NE(log().find("loadSongMedia error 'stalled'"), std::string::npos);
}

TEST_F(QVPulselockerTest, DeckThatStopsWantingTheSongCancelsTheLoad) {
  loader.setLoggedIn(true);
  sdk->addToCache(1);
  // Answering false at the start, or during the download.
  for (int stopAt : {0, 1}) {
    sdk->loads.clear();
    DeckCallbacks deck;
    // With stopAt 0 the deck already answers false to the report that started makes; with 1 it
    // accepts that one and refuses the next.
    deck.keepLoading = stopAt != 0;
    load(0, "pulselocker://song/1", deck);
    fakesdk::Load& running = sdk->loads.at(0);
    running.started(std::make_shared<FakeMedia>());
    deck.keepLoading = false;
    running.progress(1, 2);
    EXPECT_TRUE(running.cancel->cancelled) << stopAt;
    // A service may still finish a load that was cancelled; the deck must not hear of it.
    running.complete();
    EXPECT_TRUE(deck.completions.empty()) << stopAt;
    // With stopAt 0 the refused 0 is the only report, because the later progress call is no longer
    // passed on. With stopAt 1 there are two, the 0 and then 1 of 2, which is refused.
    EXPECT_EQ(deck.fractions.size(), stopAt == 0 ? 1u : 2u);
  }
}

// Three ways for a load to lose its deck: a newer song on the same deck, an unload while loading,
// and an unload while the song is still being requested. In each, callbacks that come late must
// change nothing.
TEST_F(QVPulselockerTest, CancellingReleasesTheSongAndSilencesItsLoad) {
  loader.setLoggedIn(true);
  sdk->addToCache(1);
  sdk->addToCache(2);
  DeckCallbacks first;
  load(0, "pulselocker://song/1", first);
  auto firstMedia = std::make_shared<FakeMedia>("first");
  sdk->loads[0].started(firstMedia);

  // A new song for the deck cancels the first; what the first load still sends goes nowhere.
  DeckCallbacks second;
  load(0, "pulselocker://song/2", second);
  EXPECT_TRUE(sdk->loads[0].cancel->cancelled);
  auto secondMedia = std::make_shared<FakeMedia>("second");
  sdk->loads[1].started(secondMedia);
  // A late start brings a media object of its own. Were it accepted, it would take the place of
  // the second song's media, and the pause below would not reach secondMedia.
  sdk->loads[0].started(std::make_shared<FakeMedia>("late"));
  sdk->loads[0].complete();
  sdk->loads[0].failed(pl::Error{pl::Error::Kind::other, "cancelled", 0x1040000});
  EXPECT_TRUE(first.completions.empty());
  // Just the report from its own start, made before the second song came.
  EXPECT_EQ(first.fractions, (std::vector<float>{0.0f}));

  loader.sendPlayEvent(0, QVPulselocker::pause, 10, 0);
  EXPECT_EQ(secondMedia->takeEvents(), (std::vector<std::string>{"pause 10000"}));
  EXPECT_TRUE(firstMedia->takeEvents().empty());

  // Unloading the deck cancels its load and drops its song: no more play reports.
  loader.cancelAndDestroySong(0);
  EXPECT_TRUE(sdk->loads[1].cancel->cancelled);
  // Completing after the unload must not hand the deck a stream.
  sdk->loads[1].complete();
  EXPECT_TRUE(second.completions.empty());
  loader.sendPlayEvent(0, QVPulselocker::eject, 10, 0);
  EXPECT_TRUE(secondMedia->takeEvents().empty());

  // A song request still under way is cancelled with the deck as well.
  sdk->missKind = pl::Error::Kind::notFound;
  DeckCallbacks third;
  load(1, "pulselocker://song/99", third);
  loader.cancelAndDestroySong(1);
  // The song arrives after the deck was unloaded, so no load may follow: the count stays at the
  // two loads made above.
  sdk->requests.at(0).done(std::make_shared<fakesdk::FakeSong>(99), nullptr);
  EXPECT_EQ(sdk->loads.size(), 2u);
  EXPECT_TRUE(third.completions.empty());

  // Deck 3 is one past the last, so cancelling there is logged as an error.
  std::size_t before = log().size();
  loader.cancelAndDestroySong(3);
  EXPECT_NE(log().find("error: deck number not valid", before), std::string::npos);
}

TEST_F(QVPulselockerTest, PlayReportsReachTheServiceInMicroseconds) {
  loader.setLoggedIn(true);
  sdk->addToCache(1);
  DeckCallbacks deck;
  load(2, "pulselocker://song/1", deck);
  auto media = std::make_shared<FakeMedia>();
  // Being started is enough for play reports; this load is never completed.
  sdk->loads[0].started(media);

  using T = QVPulselocker::PlayEventType;
  struct Case {
    int deck;
    T type;
    int positionMs;
    int targetMs;
    std::vector<std::string> sent;
  };
  // A seek is sent from a distance of 250 ms on, in either direction: 1000 to 1250 goes out, 1000
  // to 1249 does not. A negative position sends nothing, nor does a negative seek target, while
  // pause ignores its target of -1. The 40 minutes make 2400000000 microseconds, more than a
  // 32-bit int holds, so the conversion has to be done in 64 bits.
  Case const cases[] = {
      {2, QVPulselocker::play, 0, 0, {"play 0"}},
      {2, QVPulselocker::pause, 2500, -1, {"pause 2500000"}},
      {2, QVPulselocker::eject, 3000, 0, {"eject 3000000"}},
      {2, QVPulselocker::play, 2400000, 0, {"play 2400000000"}},  // 40 minutes
      {2, QVPulselocker::seek, 1000, 1250, {"seek 1000000 1250000"}},
      {2, QVPulselocker::seek, 1250, 1000, {"seek 1250000 1000000"}},
      {2, QVPulselocker::seek, 1000, 1249, {}},
      {2, QVPulselocker::seek, 1249, 1000, {}},
      {2, QVPulselocker::seek, 1000, -1, {}},
      {2, QVPulselocker::seek, 0, 2147483647, {"seek 0 2147483647000"}},
      {2, QVPulselocker::play, -1, 0, {}},
      {1, QVPulselocker::play, 100, 0, {}},  // no song on that deck
      {-1, QVPulselocker::play, 100, 0, {}},
      {3, QVPulselocker::play, 100, 0, {}},
      {2, static_cast<T>(7), 100, 0, {}},
  };
  for (Case const& c : cases) {
    loader.sendPlayEvent(c.deck, c.type, c.positionMs, c.targetMs);
    // Taking the events empties the list, so each case is compared with its own reports only.
    EXPECT_EQ(media->takeEvents(), c.sent) << c.deck << " " << c.type << " " << c.positionMs << " " << c.targetMs;
  }
}

// Repeated 200 times because the outcome depends on how the two threads interleave: the cancel may
// fall before, between or after the three service calls.
TEST_F(QVPulselockerTest, LoadFinishingOnTheServiceThreadWhileTheDeckCancels) {
  loader.setLoggedIn(true);
  sdk->addToCache(1);
  for (int round = 0; round < 200; ++round) {
    sdk->loads.clear();
    DeckCallbacks deck;
    load(0, "pulselocker://song/1", deck);
    // A copy, so the service thread has its own callbacks and does not depend on the fake's
    // vector.
    fakesdk::Load running = sdk->loads.at(0);
    auto media = std::make_shared<FakeMedia>();
    std::thread service([&] {
      running.started(media);
      running.progress(1, 2);
      running.complete();
    });
    // May run before or after the media is handed over, so whether it is reported is left
    // unchecked; it is here to use the deck's song while the other thread sets it.
    loader.sendPlayEvent(0, QVPulselocker::play, 5, 0);
    loader.cancelAndDestroySong(0);
    service.join();
    // Either the stream arrived before the cancel, or nothing did.
    std::lock_guard<std::mutex> guard(deck.lock);
    ASSERT_LE(deck.completions.size(), 1u);
    if (!deck.completions.empty()) {
      // The media is still held by this round, so the stream pointer can be compared even though
      // the deck has dropped its song.
      EXPECT_EQ(deck.completions[0].stream, media->getInputStream());
    }
  }
}

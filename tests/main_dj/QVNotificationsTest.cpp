/*
 * Checks the path of a state change from the notification table to its two receivers, the
 * controller fan-out and the skin. Producers write named values into the table at any time; a call
 * of HandleControllerNotifications is one pass, which brings the engine's deck and sampler states
 * into the table and sends what has changed. The fixtures record the fan-out calls in a list and
 * read the skin's buttons and labels from a node table. Table, fan-out and node manager are
 * global, so each test starts from a reset table and detaches its receivers afterwards.
 */
#include "main_dj/engine/QVNotifications.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"
#include "tests/support/TempDir.h"

namespace {

// One recorded fan-out call. Name and text are copied into strings because the callback gets bare
// pointers, which need not stay valid after it returns.
struct Sent {
  std::string name;
  int deck, value;
  double number;
  std::string text;
  // Lets whole lists of calls be compared, so a wrong order or an extra call fails as well as a
  // wrong value.
  bool operator==(Sent const&) const = default;
};

// The notification table reset, a node table for the skin side, and the controller fan-out
// recorded.
class QVNotificationsTest : public testing::Test {
 protected:
  void SetUp() override {
    resetControllerNotifications();
    manager_.initializeAllNodes();
    setSkinNodeManager(&manager_);
    setNotificationFanOut([this](char const* name, int deck, int value, double number, char const* text) {
      // A null text is recorded as "(null)" to keep it apart from an empty one; the tests expect
      // an empty text where none was ever set.
      sent_.push_back({name, deck, value, number, text != nullptr ? text : "(null)"});
    });
  }
  void TearDown() override {
    // The callback captures this fixture, so it is taken out before the fixture goes away.
    setNotificationFanOut(nullptr);
    setSkinNodeManager(nullptr);
    appState().objects.audioEngine = nullptr;
    resetControllerNotifications();
  }
  // The values `name` of `deck` was sent with over `passes` passes (0 for a pass without).
  std::vector<int> valuesOver(char const* name, int deck, int passes) {
    std::vector<int> values;
    // Kept from pass to pass, because an unchanged value is not sent again: a value sent in the
    // first pass only also fills the entries of the later ones. Before anything is sent it is 0.
    int last = 0;
    for (int i = 0; i < passes; ++i) {
      sent_.clear();
      HandleControllerNotifications();
      for (Sent const& s : sent_) {
        if (s.name == name && s.deck == deck) last = s.value;
      }
      values.push_back(last);
    }
    return values;
  }
  QVDrawNode* control(char const* action, int deck = 0) { return skinControl(GetActionIndex(action), deck); }

  QVNodeManager manager_;
  std::vector<Sent> sent_;
};

}  // namespace

TEST_F(QVNotificationsTest, TheTableHoldsEachDeckNameForDecks0To3ThenTheGlobalNames) {
  // 53 deck names with four slots each make 212, and 24 global names follow. A deck name's index
  // is its place times four plus the deck: "cue" is the third name, so deck 1 has 2 * 4 + 1 = 9.
  // Global names carry deck -1.
  ASSERT_EQ(getCtrlNotifsTotal(), 236);
  struct Entry {
    int index;
    char const* name;
    int deck;
  };
  for (Entry const& e : {Entry{0, "beatPos", 0}, Entry{3, "beatPos", 3}, Entry{4, "play", 0}, Entry{5, "play", 1}, Entry{9, "cue", 1},
                         Entry{40, "onbeat", 0}, Entry{44, "cuepos1", 0}, Entry{80, "cuepos10", 0},
                         Entry{92, "artist", 0}, Entry{112, "justLoaded", 0}, Entry{116, "looppos1", 0},
                         Entry{136, "reverse", 0}, Entry{140, "fxPan", 0}, Entry{180, "fxTremolo", 0},
                         Entry{184, "killLow", 0}, Entry{208, "sequencer", 0}, Entry{211, "sequencer", 3},
                         Entry{212, "sampler1", -1}, Entry{220, "samplerBlink1", -1}, Entry{228, "onAir", -1},
                         Entry{234, "lbBrowsing", -1}, Entry{235, "pitchRange", -1}}) {
    EXPECT_STREQ(getCtrlNotifName(e.index), e.name) << e.index;
    EXPECT_EQ(getCtrlNotifDeck(e.index), e.deck) << e.index;
  }
  // One past the last index gives null and does not read beyond the table.
  EXPECT_EQ(getCtrlNotifName(236), nullptr);

  // A name without a slot for that deck changes nothing; the exact name and deck do.
  SetControllerNotification("play", 5, 1, 0, nullptr);
  // Names are matched with their case, so this one finds no slot.
  SetControllerNotification("Play", 0, 1, 0, nullptr);
  SetControllerNotification("brake", 3, 1, 0, nullptr);
  for (int i = 0; i < getCtrlNotifsTotal(); ++i) {
    TQVNotificationValue v;
    ASSERT_TRUE(getCtrlNotifValue(i, v));
    // Goes through the whole table, so a write that landed in a neighbouring slot would show too.
    EXPECT_EQ(v.value, std::strcmp(getCtrlNotifName(i), "brake") == 0 && getCtrlNotifDeck(i) == 3 ? 1 : 0) << i;
  }
}

TEST_F(QVNotificationsTest, OnlyChangesAreSentOncePerPassAndOneShotSlotsClearWithoutBeingSent) {
  SetControllerNotification("brake", 1, 1, 0, nullptr);
  SetControllerNotification("brake", 1, 0, 0, nullptr);
  SetControllerNotification("reverse", 0, 1, 0, nullptr);
  SetControllerNotification("reverse", 0, 1, 0, nullptr);
  SetControllerNotification("justLoaded", 0, 2, 0.0, nullptr);
  SetControllerNotification("autoDj", -1, 1, 0.5, "on");
  // Values are compared when the pass runs and not when they are written: "brake" went to 1 and
  // back to 0 and is not sent, "reverse" was written twice and is sent once.
  HandleControllerNotifications();
  // The calls come in table order, not in the order written: "justLoaded" is at 112, "reverse" at
  // 136 and the global names start at 212.
  EXPECT_EQ(sent_, (std::vector<Sent>{{"justLoaded", 0, 2, 0.0, ""}, {"reverse", 0, 1, 0.0, ""},
                                      {"autoDj", -1, 1, 0.5, "on"}}));
  sent_.clear();
  HandleControllerNotifications();
  EXPECT_TRUE(sent_.empty());
  TQVNotificationValue v;
  // A one-shot slot falls back to 0 by itself after it was sent, and that 0 is not passed on. This
  // is what lets the same value 2 count as a change and go out again below.
  getCtrlNotifValue(112, v);  // justLoaded, deck 0
  EXPECT_EQ(v.value, 0);
  SetControllerNotification("justLoaded", 0, 2, 0.0, nullptr);
  HandleControllerNotifications();
  EXPECT_EQ(sent_, (std::vector<Sent>{{"justLoaded", 0, 2, 0.0, ""}}));
}

TEST_F(QVNotificationsTest, ALongTextIsCutTo511BytesOnACharacterBoundary) {
  std::string artist;
  while (artist.size() < 4096) artist += "\xE2\x82\xAC";  // the euro sign, three bytes
  SetControllerNotification("artist", 0, 0, 0, artist.c_str());
  HandleControllerNotifications();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].text.size(), 510u);  // 170 whole signs; the 171st would end at byte 513
  EXPECT_EQ(sent_[0].text, artist.substr(0, 510));
  // A null text keeps the text, a shorter one replaces all of it.
  SetControllerNotification("artist", 0, 1, 0, nullptr);
  // The slot is read directly, without a pass in between: a write is visible in the table at once,
  // only the sending waits.
  TQVNotificationValue v;
  getCtrlNotifValue(92, v);
  EXPECT_EQ(std::strlen(v.text), 510u);
  SetControllerNotification("artist", 0, 1, 0, "ab");
  getCtrlNotifValue(92, v);
  EXPECT_STREQ(v.text, "ab");
}

TEST_F(QVNotificationsTest, TheSkinLightsButtonsAndShowsCueAndLoopTimes) {
  // These calls reach the skin directly, without going through the table, so no pass is needed
  // before the controls are read.
  MainNotification("play", 1, 1, 0, nullptr);
  EXPECT_TRUE(dynamic_cast<QVNodeButton*>(control("deck_play_pause", 1))->mouseOverHeld);
  MainNotification("play", 1, 0, 0, nullptr);
  EXPECT_FALSE(dynamic_cast<QVNodeButton*>(control("deck_play_pause", 1))->mouseOverHeld);

  struct Label {
    char const* name;
    int value;
    char const* action;
    char const* shown;
  };
  // Positions are frames at 44100 per second: 75 * 44100 reads 01:15.0 and half a second 00:00.5.
  // Cues and loops mark an empty slot differently: a cue at 0 is empty, while a loop may start at
  // 0 and is empty at -1.
  for (Label const& l : {Label{"cuepos3", 75 * 44100, "deck_cue3_label", "01:15.0"},
                         Label{"cuepos1", 0, "deck_cue1_label", "-"},
                         Label{"cueposout", 44100 / 2, "deck_cue_out_label", "00:00.5"},
                         Label{"looppos2", 0, "deck_loop2_label", "00:00.0"},
                         Label{"looppos4", -1, "deck_loop4_label", "-"}}) {
    MainNotification(l.name, 0, l.value, 0, nullptr);
    EXPECT_EQ(dynamic_cast<QVNodeText*>(control(l.action))->getCaption().toStdString(), l.shown) << l.name;
  }
  EXPECT_TRUE(dynamic_cast<QVNodeButton*>(control("deck_loop2"))->mouseOverHeld);
  EXPECT_FALSE(dynamic_cast<QVNodeButton*>(control("deck_loop4"))->mouseOverHeld);
  // A pad lights while its slot holds a cue; the loop buttons while a start is set or a loop plays.
  // The mix-point pads follow the deck's slots, not the "cueposout" value (the track length).
  MainNotification("loopIn", 1, 1, 0, nullptr);
  // Looping goes on and off again while "loopIn" stays set. The rows below therefore expect deck
  // 1's loop-in button lit and its loop-out button dark.
  MainNotification("looping", 1, 1, 0, nullptr);
  MainNotification("looping", 1, 0, 0, nullptr);
  // Rows for the other deck and the other cue are there to catch a light that is set on the wrong
  // control.
  for (auto const& [action, deck, lit] : {std::tuple{"deck_cuepos_3", 0, true}, std::tuple{"deck_cuepos_1", 0, false},
                                         std::tuple{"deck_cue_out", 0, false}, std::tuple{"deck_cuepos_3", 1, false},
                                         std::tuple{"deck_loop_in_end", 1, true}, std::tuple{"deck_loop_out", 1, false}}) {
    EXPECT_EQ(dynamic_cast<QVNodeButton*>(control(action, deck))->mouseOverHeld, lit) << action << " of deck " << deck;
  }
  MainNotification("cuepos3", 0, 0, 0, nullptr);
  EXPECT_FALSE(dynamic_cast<QVNodeButton*>(control("deck_cuepos_3"))->mouseOverHeld) << "a cleared cue unlights";
  // For a sampler it is the fourth argument that decides the light: the value is 1 in both calls,
  // and only the change from 1.0 to 0.0 turns the button off.
  MainNotification("sampler3", -1, 1, 1.0, nullptr);
  EXPECT_TRUE(dynamic_cast<QVNodeButton*>(control("sampler3_play"))->mouseOverHeld);
  MainNotification("sampler3", -1, 1, 0.0, nullptr);
  EXPECT_FALSE(dynamic_cast<QVNodeButton*>(control("sampler3_play"))->mouseOverHeld);
}

// Deck states are written straight into the deck's shared fields: what a loaded, standing
// deck shows, without a track on disk.
class QVNotificationsEngineTest : public QVNotificationsTest {
 protected:
  void SetUp() override {
    QVNotificationsTest::SetUp();
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    appState().objects.audioEngine = engine_.get();
  }
  void TearDown() override {
    // The base class clears the application's engine pointer first; only then is the engine
    // destroyed, so the pointer does not outlast it.
    QVNotificationsTest::TearDown();
    engine_.reset();
  }
  // Declared before the engine, which is given this directory's path, and so removed after it.
  TempDir dir_;
  std::unique_ptr<QVAudioEngine> engine_;
};

TEST_F(QVNotificationsEngineTest, BlinkRhythmsOfAStandingDeckAnArmedLoopAndAPlayingSampler) {
  CSoundSource& deck = engine_->deck(0);
  DeckProbe(deck).pretendTrack(10 * 44100);
  // A loop start is set and its end is still awaited, the state in which the loop light blinks.
  DeckProbe(deck).edit([&](TDeckState& s) { s.loops.inPending = 1; });
  std::vector<int> play, loop;
  std::vector<int> const loopExpected = {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1};
  // 28 passes cover two full periods of the slow blink. The values are read from the table and not
  // from the fan-out, so passes without a change count as well.
  for (int i = 0; i < 28; ++i) {
    sent_.clear();
    HandleControllerNotifications();
    TQVNotificationValue v;
    getCtrlNotifValue(4, v);  // play, deck 0
    play.push_back(v.value);
    getCtrlNotifValue(32, v);  // loopBlink, deck 0
    loop.push_back(v.value);
  }
  // The slow blink: seven passes on, seven off (the first on-phase is one short).
  std::vector<int> const playExpected = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                                         1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(play, playExpected);
  // The armed loop blinks faster than the standing deck, three passes on and three off. The first
  // 14 passes show that rhythm more than twice.
  EXPECT_EQ(std::vector<int>(loop.begin(), loop.begin() + 14), loopExpected);
  // Closing the loop holds it on; playing holds "play" on.
  DeckProbe(deck).edit([&](TDeckState& s) { s.loops.inPending = 0; });
  DeckProbe(deck).edit([&](TDeckState& s) { s.loops.active = 1; });
  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.playing = 1; });
  // If the rhythm of three has gone on, the last of the 28 passes was dark, so the steady light
  // arrives as a change that the recorder can see.
  EXPECT_EQ(valuesOver("loopBlink", 0, 8), std::vector<int>(8, 1));
  DeckProbe(deck).edit([&](TDeckState& s) { s.transport.playing = 0; });
  DeckProbe(deck).edit([&](TDeckState& s) { s.loops.active = 0; });
  DeckProbe(deck).pretendTrack(0);

  // A tenth of a second of silent stereo, 4410 frames of two samples. The sampler needs something
  // loaded to light up, not something to hear.
  float const frames[2 * 4410] = {};
  ASSERT_EQ(engine_->sampler(2).Open(frames, 4410), 1);
  // Samplers count from 0 in the engine and from 1 in the names, so sampler(2) is "samplerBlink3".
  // Loaded but not playing, it is lit without blinking.
  EXPECT_EQ(valuesOver("samplerBlink3", -1, 3), (std::vector<int>{1, 1, 1}));
  engine_->sampler(2).SetPlaying(1);
  std::vector<int> const blink = valuesOver("samplerBlink3", -1, 12);
  // Compares passes with each other and not with a fixed list, so the phase in which the blink
  // starts does not matter: three passes on it must have flipped, six on it must be the same
  // again.
  for (int i = 0; i + 6 < 12; ++i) {
    EXPECT_NE(blink[i], blink[i + 3]) << "three on, three off, pass " << i;
    EXPECT_EQ(blink[i], blink[i + 6]) << "pass " << i;
  }
}

TEST_F(QVNotificationsEngineTest, TheCueLightsWithin440FramesOfTheCueOnAStandingDeck) {
  CSoundSource& deck = engine_->deck(1);
  DeckProbe(deck).pretendTrack(10 * 44100);
  DeckProbe(deck).edit([&](TDeckState& s) { s.cues.mode = 0; });  // no cue may be set now: no blink
  DeckProbe(deck).edit([&](TDeckState& s) { s.cues.frames[0] = 20000; });
  DeckProbe(deck).edit([&](TDeckState& s) { s.cues.selected = 0; });
  // Both edges are included: 440 frames to either side, about 10 ms, still light the cue and 441
  // do not. The exact hit comes last, to show that the light returns after it went out.
  for (auto const& [position, lit] : {std::pair{20000 + 440, 1}, std::pair{20000 - 440, 1},
                                      std::pair{20000 + 441, 0}, std::pair{20000, 1}}) {
    DeckProbe(deck).edit([&](TDeckState& s) { s.transport.position = position + 0.5; });  // read back rounded
    HandleControllerNotifications();
    TQVNotificationValue v;
    // The index follows the table's layout: third name, second deck.
    getCtrlNotifValue(2 * 4 + 1, v);  // cue, deck 1
    EXPECT_EQ(v.value, lit) << position;
    // The same pass that fills the table also updates the skin, so the slot and the button must
    // agree.
    EXPECT_EQ(dynamic_cast<QVNodeButton*>(control("deck_cue", 1))->mouseOverHeld, lit == 1) << position;
  }
  DeckProbe(deck).pretendTrack(0);
}

// "cueposin" and "cueposout" stay 0 and the length (on the labels); the pads show whether the
// deck's mix-in and mix-out slots hold a point.
TEST_F(QVNotificationsEngineTest, TheMixPadsLightFromTheDecksMixPointSlots) {
  CSoundSource& deck = engine_->deck(0);
  DeckProbe(deck).pretendTrack(10 * 44100);
  struct Case {
    int mixIn, mixOut;
    bool inLit, outLit;
  };
  // A slot at 0 holds no mix point. The four rows cover each combination of the two slots, so a
  // pad that followed the other pad's slot would be found.
  for (Case const& c : {Case{0, 0, false, false}, Case{22050, 0, true, false}, Case{0, 9 * 44100, false, true},
                        Case{44100, 8 * 44100, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.mixIn << " " << c.mixOut);
    DeckProbe(deck).edit([&](TDeckState& s) {
      s.cues.frames[CSoundSource::kMixInSlot] = c.mixIn;
      s.cues.frames[CSoundSource::kMixOutSlot] = c.mixOut;
    });
    HandleControllerNotifications();
    EXPECT_EQ(dynamic_cast<QVNodeButton*>(control("deck_cue_in"))->mouseOverHeld, c.inLit);
    EXPECT_EQ(dynamic_cast<QVNodeButton*>(control("deck_cue_out"))->mouseOverHeld, c.outLit);
    // Stays at the ten seconds of the track in each row, wherever the mix-out point lies: the
    // label shows the length and only the pad follows the slot.
    EXPECT_EQ(dynamic_cast<QVNodeText*>(control("deck_cue_out_label"))->getCaption().toStdString(), "00:10.0");
  }
  DeckProbe(deck).pretendTrack(0);
  // The pads change only during a pass, so one more is needed after the track is taken away.
  HandleControllerNotifications();
  EXPECT_FALSE(dynamic_cast<QVNodeButton*>(control("deck_cue_out"))->mouseOverHeld) << "no track, no mix points";
}

// Producers on other threads write while the render thread sends: every text sent is one that
// was written, whole, and the last write is sent.
TEST_F(QVNotificationsTest, TextsWrittenFromAnotherThreadAreSentWhole) {
  // Longer than a slot's 511 bytes, and very different from the other text in length and content.
  // A text mixed from two writes would match none of the accepted ones.
  std::string const a(700, 'a');
  std::string const b = "short title";
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < 2000; ++i) SetControllerNotification("title", 1, i, i * 0.5, i % 2 == 0 ? a.c_str() : b.c_str());
    // No write in the loop uses the value -1, so this last one differs from whatever was sent
    // before and has to go out.
    SetControllerNotification("title", 1, -1, 0, "last");
    done = true;
  });
  while (!done.load()) HandleControllerNotifications();
  // The list of calls needs no lock, because the fan-out runs inside the pass and the passes run
  // on this thread. The pass after the join picks up a last write that the loop did not get to.
  producer.join();
  HandleControllerNotifications();
  ASSERT_FALSE(sent_.empty());
  for (Sent const& s : sent_) {
    // One-byte characters fill all 511 bytes, where the three-byte signs of the earlier test stop
    // at 510.
    EXPECT_TRUE(s.text == a.substr(0, 511) || s.text == b || s.text == "last") << s.text.size();
  }
  EXPECT_EQ(sent_.back(), (Sent{"title", 1, -1, 0.0, "last"}));
}

// Engine values by name over a bound node table: the key list, the scroll window, which
// control a key reads, and keys that must answer nothing.
#include "main_dj/script/QVEngineValues.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/frame/QVSkinControls.h"
#include "tests/main_dj/BindingHarness.h"

namespace {

struct Value {
  int type = -1;
  int integer = 0;
  double number = 0;
  std::string text;
};

Value valueOf(char const* key, int deck, int scrollWidth = -1) {
  Value v;
  char text[kEngineValueTextBytes] = "untouched";
  GetEngineValue(key, deck, v.integer, v.number, text, v.type, scrollWidth);
  v.text = text;
  return v;
}

std::vector<std::string> windows(char const* text, int width, int count, int deck = 0) {
  std::vector<std::string> out;
  char buffer[kEngineValueTextBytes];
  for (int i = 0; i < count; ++i) {
    getScrollTextValue(deck, 0, width, text, buffer);
    out.emplace_back(buffer);
  }
  return out;
}

class QVEngineValuesTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_.bindAll();
    setSkinNodeManager(&harness_.manager);
    resetScrollTextValues();
  }
  void TearDown() override { setSkinNodeManager(nullptr); }

  void setButton(char const* action, int deck, bool on) {
    skinControlAs<QVNodeButton>(GetActionIndex(action), deck)->setSwitched(on, false);
  }
  void setKnob(char const* action, int deck, int pos) {
    skinControlAs<QVNodeSliderKnob>(GetActionIndex(action), deck)->SetPos(pos, false);
  }

  BindingHarness harness_;
};

}  // namespace

TEST_F(QVEngineValuesTest, ThereAre129DistinctKeys) {
  std::set<std::string> keys;
  for (int i = 0; i < getEngineValueKeyCount(); ++i) keys.insert(getEngineValueKey(i));
  EXPECT_EQ(getEngineValueKeyCount(), 129);
  EXPECT_EQ(keys.size(), 129u);
  EXPECT_EQ(getEngineValueKey(129), nullptr);
  EXPECT_EQ(getEngineValueKey(-1), nullptr);
}

TEST_F(QVEngineValuesTest, ScrollWindowRunsToTheEndAndBack) {
  EXPECT_EQ(windows("ABCDEFGH", 3, 10),
            (std::vector<std::string>{"ABC", "BCD", "CDE", "DEF", "EFG", "FGH", "EFG", "DEF", "CDE", "BCD"}));
  // A new text starts over; a window as wide as the text shows all of it and stays.
  EXPECT_EQ(windows("XYZ", 3, 2), (std::vector<std::string>{"XYZ", "XYZ"}));
  EXPECT_EQ(windows("ABCDEFGH", 3, 1), (std::vector<std::string>{"ABC"}));
  // The other deck keeps its own position.
  EXPECT_EQ(windows("ABCDEFGH", 7, 3, 1), (std::vector<std::string>{"ABCDEFG", "BCDEFGH", "ABCDEFG"}));
}

TEST_F(QVEngineValuesTest, ScrollWindowCountsCharactersAndCutsLongTextsOnABoundary) {
  // Two-byte characters: a byte count would split them.
  EXPECT_EQ(windows("\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB", 2, 4),
            (std::vector<std::string>{"\xC3\xA9\xC3\xA8", "\xC3\xA8\xC3\xAA", "\xC3\xAA\xC3\xAB",
                                      "\xC3\xA8\xC3\xAA"}));
  // 300 two-byte characters: the record keeps 255 of them (510 bytes), never half of one.
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "\xC3\xA9";
  char out[kEngineValueTextBytes];
  getScrollTextValue(0, 2, 1000, longText.c_str(), out);
  EXPECT_EQ(std::string(out).size(), 510u);
  // Decks and texts outside the records pass the text through.
  getScrollTextValue(5, 0, 2, "ABCDEF", out);
  EXPECT_STREQ(out, "ABCDEF");
  getScrollTextValue(0, -1, 2, "ABCDEF", out);
  EXPECT_STREQ(out, "ABCDEF");
}

TEST_F(QVEngineValuesTest, ControlKeysReadTheirControlAndGlobalControlsWhateverTheDeck) {
  struct Case {
    char const* key;
    char const* action;
    int controlDeck;  // -1: the global control
  };
  for (Case const& c : {
           Case{"micKillLow", "mic_kill_low", -1}, Case{"micKillMid", "mic_kill_mid", -1},
           Case{"micKillHigh", "mic_kill_high", -1}, Case{"onAir", "onair", -1}, Case{"talkOver", "talkover", -1},
           Case{"autoDj", "autodj", -1}, Case{"keyLock", "deck_key_lock", 1}, Case{"killMid", "deck_kill_mid", 1},
           Case{"fxEcho", "deck_fx_echo", 1}, Case{"reverse", "deck_reverse", 1},
       }) {
    setButton(c.action, c.controlDeck < 0 ? 0 : c.controlDeck, true);
    Value const on = valueOf(c.key, 1);
    EXPECT_EQ(on.type, kEngineValueInt) << c.key;
    EXPECT_EQ(on.integer, 1) << c.key;
    setButton(c.action, c.controlDeck < 0 ? 0 : c.controlDeck, false);
    EXPECT_EQ(valueOf(c.key, 1).integer, 0) << c.key;
  }
  setKnob("crossfader", 0, 100);
  setKnob("cf_audio", 0, 33);
  EXPECT_EQ(valueOf("crossfader", 0).integer, 100);
  EXPECT_EQ(valueOf("cfAudio", 1).integer, 33);
  // A per-deck key on a deck that is not there answers nothing.
  setButton("deck_key_lock", 1, true);
  for (int deck : {-1, 2, -100, 1000000}) EXPECT_EQ(valueOf("keyLock", deck).type, kEngineValueUnknown) << deck;
}

TEST_F(QVEngineValuesTest, EffectKnobsAndSlotKnobsScaleAsTheyShould) {
  setKnob("deck_fx_flanger_drywet", 0, 640);
  setKnob("deck_fx1_drywet", 0, 500);
  setKnob("deck_fx2_param2", 0, 1000);
  EXPECT_EQ(valueOf("fxFlangerDryWet", 0).integer, 640);
  EXPECT_EQ(valueOf("fx1DryWet", 0).integer, 64);  // lrintf(500 / 1000 x 127)
  EXPECT_EQ(valueOf("fx2Param2", 0).integer, 127);
}

TEST_F(QVEngineValuesTest, UnknownKeysAnswerTypeZeroAndWriteNothing) {
  for (char const* key : {"fxNothing", "fx", "fx3DryWet", "Play", "play ", "", "fxPanDryWet2", "sampler9loaded"}) {
    Value const v = valueOf(key, 0);
    EXPECT_EQ(v.type, kEngineValueUnknown) << key;
    EXPECT_EQ(v.text, "untouched") << key;
  }
  Value const beat = valueOf("onbeat", 0);
  EXPECT_EQ(beat.type, kEngineValueInt);
  EXPECT_EQ(beat.integer, 0);
  // Without an engine the deck keys have nothing to read.
  EXPECT_EQ(valueOf("play", 0).type, kEngineValueUnknown);
}

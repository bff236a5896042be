/*
 * Checks a waveform display against a fake deck: how often it locks, reads and redraws, when its
 * end flash runs, where its play head sits and which handlers its events reach. The display draws
 * into a texture that records calls, so a redraw is seen as an upload and the flash through the
 * current data colour. Tests of drawing attach the deck, change its state or envelope directly and
 * step the display with frames() or render(), whose time argument advances the flash. The cursor,
 * zoom and event tests need no deck.
 */
#include "gui_nodes/QVNodeSoundDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gui_nodes/NodeTestSupport.h"

namespace {

constexpr int kThreeMinutes = 180 * 44100;

// A deck whose state the test sets; it counts the display lock and checks that the state is
// read only under it.
class FakeDeck : public QVDeckDisplaySource {
 public:
  // One peak stands for 100 audio frames, 79380 in all. The state points into this vector, so
  // tests refill it in place; a reallocation would leave that pointer dangling.
  FakeDeck() : envelope(kThreeMinutes / 100, 0.5f) {
    state.lengthFrames = kThreeMinutes;
    state.envelope = envelope.data();
    state.peakCount = static_cast<int>(envelope.size());
  }
  void StartUseDisplayData() override {
    ++starts;
    ++depth;
  }
  void StopUseDisplayData() override {
    ++stops;
    --depth;
  }
  QVDeckDisplayState readDisplayState() override {
    // Exactly one lock has to be held: depth 0 is a read without it, depth 2 a nested one, and
    // either is counted.
    if (depth != 1) ++readsOutsideLock;
    return state;
  }
  std::vector<float> envelope;
  QVDeckDisplayState state;
  int starts = 0, stops = 0, depth = 0, readsOutsideLock = 0;
};

class QVNodeSoundDisplayTest : public ::testing::Test {
 protected:
  QVNodeSoundDisplayTest() : display(new QVNodeSoundDisplay(&manager, 1, 0, 0, -1)) {
    CQVParameterList list = attributes({{"width", "400"},
                                        {"height", "60"},
                                        {"datacolor", "#87D8B480"},
                                        {"dataflashcolor", "#FF000080"}});
    display->refreshCoordinates(&list);
  }
  // Texture uploads of the display's drawing so far: one per rebuild.
  int rebuilds() const {
    auto* texture = static_cast<RecordingTexture*>(display->texture);
    // There is no texture until something has been drawn, which counts as no upload.
    return texture == nullptr ? 0 : static_cast<int>(RecordingSkin::callsOf(*texture, "initWithOrRefreshData").size());
  }
  void frames(int count, double dt = 1.0 / 60) {
    for (int i = 0; i < count; ++i) display->render(dt);
  }
  // Red tells the two colours apart: the flash colour has FF, which is 1.0, and the data colour
  // 87, about 0.53.
  float red() const { return display->currentDataColor().r; }

  RecordingSkin skin;
  QVNodeManager manager;
  FakeDeck deck;
  QVNodeSoundDisplay* display;
};

TEST_F(QVNodeSoundDisplayTest, WithoutADeckNothingIsDrawnAndNoLockTaken) {
  frames(3);
  EXPECT_TRUE(skin.skin->calls.empty());
  EXPECT_EQ(display->texture, nullptr);
  display->setCSoundSource(&deck);
  // A deck alone is not enough: a hidden display must leave the lock alone too.
  display->show(0, false);
  frames(3);
  EXPECT_EQ(deck.starts, 0);
}

TEST_F(QVNodeSoundDisplayTest, TakesTheDisplayLockOnceAFrameAndReadsOnlyUnderIt) {
  display->setCSoundSource(&deck);
  for (int frame = 0; frame < 5; ++frame) {
    // 735 audio frames are 1/60 s at 44100, so the deck plays at normal speed.
    deck.state.positionFrames += 735;
    display->render(1.0 / 60);
  }
  EXPECT_EQ(deck.starts, 5);
  EXPECT_EQ(deck.stops, 5);
  EXPECT_EQ(deck.readsOutsideLock, 0);
  EXPECT_EQ(rebuilds(), 5);  // a moving deck is drawn anew every frame
}

// The arrays of a paused deck fill in while its track loads: the still picture catches up
// with them every fourth frame. A rebuild that comes out as the picture already shown is not
// uploaded, so a paused deck with nothing filling in costs the skin no redraw.
TEST_F(QVNodeSoundDisplayTest, APausedDeckIsRebuiltEveryFourthFrame) {
  display->setCSoundSource(&deck);
  float level = 0.5f;
  auto fillingFrames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // The level changes before every frame, so each rebuild gives a new picture and shows up as
      // an upload. The rebuilds fall on frames 1, 5 and 9.
      level = level > 0.8f ? 0.2f : level + 0.1f;
      std::fill(deck.envelope.begin(), deck.envelope.end(), level);
      frames(1);
    }
  };
  fillingFrames(1);
  EXPECT_EQ(rebuilds(), 1);
  fillingFrames(3);
  EXPECT_EQ(rebuilds(), 1);
  fillingFrames(1);
  EXPECT_EQ(rebuilds(), 2);
  fillingFrames(4);
  EXPECT_EQ(rebuilds(), 3);
  // Frames 13 and 17 are rebuild turns as well, but the level now stands still.
  frames(8);
  EXPECT_EQ(rebuilds(), 3) << "rebuilt twice more with nothing filled in: nothing new to upload";
}

TEST_F(QVNodeSoundDisplayTest, TheEndFlashStartsAlternatesAndStopsOnAJumpBack) {
  display->setCSoundSource(&deck);
  float const dataRed = red();
  deck.state.positionFrames = kThreeMinutes - 13230 * 100;  // just over 30 s left
  frames(1);
  EXPECT_FALSE(display->isFlashing());
  // 13230 * 100 frames are 30 s at 44100. With that much left the flash is off; 100 frames later
  // it is on and starts with the flash colour.
  deck.state.positionFrames = kThreeMinutes - 13229 * 100;
  frames(1);
  EXPECT_TRUE(display->isFlashing());
  EXPECT_FLOAT_EQ(red(), 1.0f);
  display->render(0.2);
  EXPECT_FLOAT_EQ(red(), 1.0f);
  display->render(0.2);  // 0.4 s: one period passed
  EXPECT_FLOAT_EQ(red(), dataRed);
  // 0.3 s alone is shorter than a period, so the colour changes only because the 0.07 s left over
  // from the last one is carried on.
  display->render(0.3);  // 0.07 + 0.3: the next
  EXPECT_FLOAT_EQ(red(), 1.0f);
  deck.state.positionFrames = 0;
  frames(1);
  EXPECT_FALSE(display->isFlashing());
  EXPECT_FLOAT_EQ(red(), dataRed);
}

TEST_F(QVNodeSoundDisplayTest, ATrackShorterThanAHundredFramesNeverFlashes) {
  display->setCSoundSource(&deck);
  // With 49 frames left the deck is well within its last 30 s, but 99 / 100 is 0 whole steps of
  // 100 frames.
  deck.state.lengthFrames = 99;
  deck.state.positionFrames = 50;
  frames(2);
  EXPECT_FALSE(display->isFlashing());
}

TEST_F(QVNodeSoundDisplayTest, TheCursorSitsAtItsAttributeOrAThird) {
  struct Case {
    char const* width;
    char const* height;
    char const* cursor;
    int column;
  };
  // 5000 lies outside the 400 columns and falls back to a third, 400 / 3 = 133, while 50 is in
  // range and kept. The tall display is measured along its height: 300 / 3 = 100.
  for (Case c : {Case{"400", "60", "5000", 133}, {"400", "60", "50", 50}, {"400", "60", nullptr, 133},
                 {"50", "300", nullptr, 100}}) {
    CQVParameterList list = attributes({{"width", c.width}, {"height", c.height}});
    if (c.cursor != nullptr) list.Add("cursorpos", c.cursor);
    display->refreshCoordinates(&list);
    EXPECT_EQ(display->mainLayer().playHeadColumn, c.column) << c.width << "x" << c.height;
  }
}

TEST_F(QVNodeSoundDisplayTest, ZoomAndOverlayColourReachBothLayers) {
  display->setZoom(5);
  EXPECT_EQ(display->getZoom(), 5);
  EXPECT_EQ(display->overlayLayer().zoom, 5);
  QVWaveformPrivateData const& main = display->mainLayer();
  QVWaveformPrivateData const& overlay = display->overlayLayer();
  // Each colour channel is divided by 1.35, so 0.54 would become 0.4; alpha is left out of this,
  // as the overlay must stay as opaque as the main layer.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(overlay.color[k], main.color[k] / 1.35f) << k;
  EXPECT_FLOAT_EQ(overlay.color[3], main.color[3]);
}

// The handlers are plain functions and cannot capture, so they record into this global, which each
// case clears first.
std::vector<std::string> handled;
void onAction(int value, int, int, QVDrawNode*) { handled.push_back("action " + std::to_string(value)); }
void onMove(int value, int x, int y, int button, int, int, QVDrawNode*) {
  handled.push_back("move " + std::to_string(value) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(button));
}

TEST_F(QVNodeSoundDisplayTest, EventsGoToTheirSlots) {
  using namespace QVSoundDisplaySlots;
  for (int slot : {kLeftDown, kLeftUp, kRightDown, kRightUp}) display->setHandler(slot, QVNodeHandler(&onAction));
  display->setHandler(kMove, QVNodeHandler(&onMove));
  display->setHandler(kLeftDownMove, QVNodeHandler(&onMove));
  CQVParameterList tall = attributes({{"width", "50"}, {"height", "300"}});
  display->refreshCoordinates(&tall);
  struct Case {
    int code;
    int button;
    bool handled;
    std::vector<std::string> calls;
  };
  // A left press calls its action first and then the move handler, with 7.6 and 9.2 cut to 7 and
  // 9. The middle button, double-clicks and drags entering or leaving count as handled without
  // reaching a handler, while wheel and key events are returned unhandled.
  Case const cases[] = {
      {kNodeButtonDown, 0, true, {"action -1", "move 1 7 9 0"}},
      {kNodeButtonDown, 1, true, {"action -1"}},
      {kNodeButtonDown, 2, true, {}},
      {kNodeButtonUp, 0, true, {"action -1"}},
      {kNodeCursorMoves, 2, true, {"move 1 7 9 2"}},
      {kNodeDoubleClick, 0, true, {}},
      {kNodeDragEnters, 0, true, {}},
      {kNodeDragLeaves, 0, true, {}},
      {kNodeWheelVertical, 0, false, {}},
      {kNodeKey, 0, false, {}},
  };
  for (Case const& c : cases) {
    handled.clear();
    EXPECT_EQ(display->executeAction(c.code, 0, 7.6f, 9.2f, c.button, -1, 0, -1, -1, -1, L' ', -1), c.handled)
        << c.code;
    EXPECT_EQ(handled, c.calls) << c.code << " button " << c.button;
  }
  EXPECT_TRUE(display->dropCallback(nullptr, 1, 1, true));
}

}  // namespace

/*
 * Checks how an overlay layer hands sets of items from the thread that builds them to the render
 * pass that draws them. Items gather in a building set, commitChanges publishes that set, and the
 * next updateFromRenderThread or pickUp takes it as the shown one. A recording callback takes the
 * place of real drawing, so the tests compare strings instead of pixels. The list it fills has no
 * lock, so the tests read or clear it only while no other thread runs passes. Alignment, refused
 * items and the order of several layers are covered as well.
 */
#include "gui_nodes/video/QVOverlayGraphicsLayer.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gui_nodes/video/QVOverlayGraphicsLayers.h"
#include "gui_nodes/video/QVVideoSimpleRenderer.h"
#include "opengl_directx/QVTexture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

// What the render thread's item drawing was given, one line per call.
std::vector<std::string>& layerDrawn() {
  static std::vector<std::string> calls;
  return calls;
}

// The user pointer carries the layer's name, so a text "one" on layer "L" is recorded as "L:one"
// and calls from several layers can be told apart in one list.
void recordLayerItem(TOverlayItem* item, TOverlayPage const*, int, float, float, double, int, int, void* user) {
  layerDrawn().push_back(std::string(static_cast<char const*>(user)) + ":" + item->text);
}

std::unique_ptr<QVVideoSimpleRenderer> idlePlayer() { return std::make_unique<QVVideoSimpleRenderer>(nullptr, false); }

class QVOverlayGraphicsLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    RecordingTexture::install();
    layerDrawn().clear();
    layer_.setClipPlayerFactory(&idlePlayer);
  }
  void TearDown() override {
    // Engine registration and the current engine are static state of QVTexture, so they are reset
    // here or they would carry over into later tests of the same process.
    QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  }
  bool addText(char const* text) { return layer_.addItemText(text, 0.5f, 0.5f, 0.2f, 0.1f, 20, "", 1, 1, 1, 1, 0, -1, -1); }
  void pass() { layer_.updateFromRenderThread(0.02, 1, 160, 90, 0, 0); }

  // Declared before layer_ because members are built in this order and the layer is given a
  // pointer to it. The array is not const since the callback's user argument is a plain void*.
  char name_[2] = "L";
  QVOverlayGraphicsLayer layer_{&recordLayerItem, name_};
};

}  // namespace

TEST(QVOverlayGraphicsLayerAlignTest, NineAlignmentsPlaceTheCentreInsideTheMargin) {
  double const a = 16.0 / 9.0;
  double const m = 0.02;
  struct Case {
    int align;
    bool keepAspect;
    bool fitHeight;
    double x, y;
  };
  // Plain: size 0.2 x 0.1. Fit height: width 0.1 x 2 / a. Fit width: height 0.2 x a / 2.
  double const fw = 0.1 * 2 / a, fh = 0.2 * a / 2;
  // With a = 16/9, fw is 0.1125 and fh about 0.1778. The y axis grows upwards, so alignTop gives 1
  // - 0.02 - 0.05 = 0.93. Fitting to the height divides the horizontal margin by a: the left edge
  // is at 0.01125 and the centre at 0.0675. Fitting to the width multiplies the vertical margin by
  // a instead: 1 - 0.0356 - 0.0889 = 0.8756. alignNone leaves the position at 0.3, 0.7.
  Case const cases[] = {
      {alignCenter, false, false, 0.5, 0.5},
      {alignTop, false, false, 0.5, 1 - m - 0.05},
      {alignTopRight, false, false, 1 - m - 0.1, 1 - m - 0.05},
      {alignRight, false, false, 1 - m - 0.1, 0.5},
      {alignBottomRight, false, false, 1 - m - 0.1, m + 0.05},
      {alignBottom, false, false, 0.5, m + 0.05},
      {alignBottomLeft, false, false, m + 0.1, m + 0.05},
      {alignLeft, false, false, m + 0.1, 0.5},
      {alignTopLeft, false, false, m + 0.1, 1 - m - 0.05},
      {alignNone, false, false, 0.3, 0.7},
      {alignTopLeft, true, true, m / a + fw / 2, 1 - m - 0.05},
      {alignBottomRight, true, true, 1 - m / a - fw / 2, m + 0.05},
      {alignTopLeft, true, false, m + 0.1, 1 - a * m - fh / 2},
      {alignBottom, true, false, 0.5, a * m + fh / 2},
  };
  for (Case const& c : cases) {
    TOverlayItem item;
    item.x = 0.3;
    item.y = 0.7;
    item.width = 0.2;
    item.height = 0.1;
    item.pictureWidth = 200;
    item.pictureHeight = 100;
    item.align = static_cast<textAlign>(c.align);
    item.keepAspect = c.keepAspect;
    item.sizeFromHeight = c.fitHeight;
    // The aspect and the margin go in as floats while the expected values are doubles, hence the
    // tolerance of 1e-6 below.
    QVOverlayGraphicsLayer::alignOverlayItem(item, static_cast<float>(a), static_cast<float>(m));
    EXPECT_NEAR(item.x, c.x, 1e-6) << c.align << c.keepAspect << c.fitHeight;
    EXPECT_NEAR(item.y, c.y, 1e-6) << c.align << c.keepAspect << c.fitHeight;
    EXPECT_DOUBLE_EQ(item.width, 0.2) << "the stored size stays";
  }
}

TEST_F(QVOverlayGraphicsLayerTest, ACommittedSetIsDrawnFromTheNextPassUntilReplaced) {
  EXPECT_TRUE(addText("one"));
  EXPECT_TRUE(addText("two"));
  pass();
  EXPECT_TRUE(layerDrawn().empty()) << "nothing committed yet";
  ASSERT_TRUE(layer_.commitChanges());
  // A commit empties the building set, so the next one starts from nothing instead of adding to
  // what is shown.
  EXPECT_EQ(layer_.buildingCount(), 0);
  pass();
  pass();
  EXPECT_EQ(layerDrawn(), (std::vector<std::string>{"L:one", "L:two", "L:one", "L:two"}));

  layerDrawn().clear();
  ASSERT_TRUE(layer_.commitChanges());  // an empty set clears the layer
  pass();
  EXPECT_TRUE(layerDrawn().empty());
  EXPECT_EQ(layer_.shownCount(), 0);
}

TEST_F(QVOverlayGraphicsLayerTest, ANewerCommitReplacesASetNoPassHasTaken) {
  LogCapture log;
  // No pass runs meanwhile, as before the video window first draws: each commit replaces the
  // last, at once, and the output shows the last one when it draws. The commits run on a thread
  // of their own, and no pass runs until they have all returned: a commit that waited for a
  // pass to take the set before it would never return (the wait below only gives up on a hung
  // test), and one that gave up waiting would have dropped a set or logged it.
  std::future<void> committed = std::async(std::launch::async, [this] {
    for (char const* text : {"first", "second", "third"}) {
      addText(text);
      EXPECT_TRUE(layer_.commitChanges()) << text;
      EXPECT_EQ(layer_.buildingCount(), 0);
    }
  });
  ASSERT_EQ(committed.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a commit waited for a pass";
  // Hands on an exception thrown in the task, and makes its commits happen before the passes
  // below.
  committed.get();
  pass();
  pass();
  EXPECT_EQ(layerDrawn(), (std::vector<std::string>{"L:third", "L:third"}));
  layerDrawn().clear();
  addText("fourth");
  ASSERT_TRUE(layer_.commitChanges());
  pass();
  EXPECT_EQ(layerDrawn(), std::vector<std::string>{"L:fourth"});
  EXPECT_EQ(log.lines("graphics layer"), 0) << "nothing dropped, nothing logged";
}

// The commits race with passes on purpose. Which of the earlier sets get drawn depends on timing,
// so only the final state is checked.
TEST_F(QVOverlayGraphicsLayerTest, CommitsWhileAnotherThreadPassesEndWithTheLastSetShown) {
  std::atomic<bool> committing{true};
  std::thread renderThread([&] {
    while (committing.load()) pass();
  });
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back("set " + std::to_string(i));
  for (std::string const& text : texts) {
    addText(text.c_str());
    ASSERT_TRUE(layer_.commitChanges());
  }
  committing = false;
  // The join has to come before the clear, because the passes on that thread append to the same
  // unlocked list.
  renderThread.join();
  layerDrawn().clear();
  // The other thread may have stopped before it took the last set. One more pass here picks it up
  // in that case, and otherwise draws it again, so the result is the same either way.
  pass();
  EXPECT_EQ(layerDrawn(), std::vector<std::string>{"L:" + texts.back()});
}

TEST_F(QVOverlayGraphicsLayerTest, AHiddenLayerTakesNewSetsButDrawsNothing) {
  addText("old");
  layer_.commitChanges();
  pass();
  layer_.setVisible(false);
  addText("new");
  layer_.commitChanges();
  layerDrawn().clear();
  pass();
  EXPECT_TRUE(layerDrawn().empty());
  // The pass took the new set although the layer is hidden; shownCount counts the items taken, not
  // those visible. Otherwise "old" could flash up when the layer is shown again.
  EXPECT_EQ(layer_.shownCount(), 1);
  layer_.setVisible(true);
  pass();
  EXPECT_EQ(layerDrawn(), std::vector<std::string>{"L:new"});
}

// A pass that makes no mix only picks the set up; it tells whether the layer's picture changed
// since it was last drawn, so that the next pass draws it.
TEST_F(QVOverlayGraphicsLayerTest, PickingUpTellsWhatChangedSinceTheLayerWasDrawn) {
  // This first pass sets the state that the later pickUp calls are compared with.
  pass();
  EXPECT_FALSE(layer_.pickUp()) << "drawn, nothing committed since";
  addText("set");
  layer_.commitChanges();
  EXPECT_TRUE(layer_.pickUp());
  EXPECT_EQ(layer_.shownCount(), 1) << "taken without drawing";
  EXPECT_TRUE(layerDrawn().empty());
  EXPECT_FALSE(layer_.pickUp()) << "a set is taken once";
  EXPECT_TRUE(layer_.isStill());
  pass();
  EXPECT_EQ(layerDrawn(), std::vector<std::string>{"L:set"});

  layer_.setVisible(false);
  EXPECT_TRUE(layer_.pickUp()) << "hidden since drawn";
  pass();
  // The pass while hidden drew no item but still counts as the layer's last drawn state, so
  // nothing has changed since.
  EXPECT_FALSE(layer_.pickUp());
  layer_.setVisible(true);
  EXPECT_TRUE(layer_.pickUp()) << "shown again";
}

TEST_F(QVOverlayGraphicsLayerTest, ItemsAreRefusedWithoutTextOrFileAndClipsGetAPlayer) {
  // wxWidgets needs its image handlers registered before it can write or read the PNG below.
  wxInitAllImageHandlers();
  TempDir dir;
  EXPECT_FALSE(addText(""));
  EXPECT_FALSE(layer_.addItemImageOrVideo(dir.file("none.png"), 0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0));
  EXPECT_FALSE(layer_.addItemImageOrVideo("", 0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0));
  EXPECT_EQ(layer_.buildingCount(), 0);

  std::string const picture = dir.file("p.png");
  wxImage(8, 8).SaveFile(wxString::FromUTF8(picture), wxBITMAP_TYPE_PNG);
  std::string const clip = dir.file("c.mp4");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // added. Its content cannot be decoded, yet the item is accepted below.
  std::ofstream(clip) << "not really a video";
  EXPECT_TRUE(layer_.addItemImageOrVideo(picture, 0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0));
  EXPECT_TRUE(layer_.addItemImageOrVideo(clip, 0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0));
  EXPECT_EQ(layer_.buildingCount(), 2);

  struct Seen {
    int type;
    float durationMs;
    bool player;
    int pictures;
    std::string font;
  };
  // Static because the lambda below captures nothing and could not reach a local vector. It is
  // cleared since a repeated run in the same process would find the old entries.
  static std::vector<Seen> seen;
  seen.clear();
  QVOverlayGraphicsLayer probe(
      [](TOverlayItem* item, TOverlayPage const*, int, float, float, double, int, int, void*) {
        seen.push_back({item->type, item->durationMs, item->videoRenderer != nullptr, item->pictureCount,
                        item->fontName});
      },
      nullptr);
  probe.setClipPlayerFactory(&idlePlayer);
  probe.addItemImageOrVideo(picture, 0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0);
  probe.addItemImageOrVideo(clip, 0.5f, 0.5f, 0.2f, 0.2f, 1, 0, 0);
  probe.addItemText("t", 0.5f, 0.5f, 0.2f, 0.1f, 20, "", 1, 1, 1, 1, 0, -1, -1);
  probe.commitChanges();
  probe.updateFromRenderThread(0.02, 1, 160, 90, 0, 0);
  // Stops the test here if an item is missing, as the lines below index the vector unchecked.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, TOverlayItem::kTypeImage);
  EXPECT_EQ(seen[0].pictures, 1);
  EXPECT_EQ(seen[1].type, TOverlayItem::kTypeVideo);
  // The value is 2 to the power of 31, which a float holds exactly.
  EXPECT_FLOAT_EQ(seen[1].durationMs, 2147483648.0f);
  EXPECT_TRUE(seen[1].player);
  EXPECT_EQ(seen[2].font, "Arial") << "the font when none is given";
}

TEST_F(QVOverlayGraphicsLayerTest, TheListStepsItsLayersInTheOrderAdded) {
  char otherName[2] = "M";
  QVOverlayGraphicsLayer other(&recordLayerItem, otherName);
  // The list is given pointers to a local object and a fixture member, so it must not delete its
  // layers. Being declared after them, it is also destroyed before them.
  QVOverlayGraphicsLayers layers(&recordLayerItem, nullptr);
  layers.addLayer(&other);
  layers.addLayer(&layer_);
  addText("a");
  layer_.commitChanges();
  other.addItemText("b", 0.5f, 0.5f, 0.2f, 0.1f, 20, "", 1, 1, 1, 1, 0, -1, -1);
  other.commitChanges();
  layers.updateFromRenderThread(0.02, 1, 160, 90, 0, 0);
  // layer_ was filled and committed first but added second, so the order comes from addLayer and
  // not from the commits.
  EXPECT_EQ(layerDrawn(), (std::vector<std::string>{"M:b", "L:a"}));
  layers.releaseShownItems();
  EXPECT_EQ(layer_.shownCount(), 0);
}

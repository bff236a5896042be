/*
 * Checks where an overlay item is placed, when it is shown and what one drawing pass does to it.
 * displayOverlayItem is the centre: it creates the textures from the item's pictures, draws one of
 * them, and moves the frame counter and the animated values on for the next pass. Recording
 * textures stand in for a real graphics engine, so a test can ask which frame was drawn.
 * Placement, show modes and stillness are plain functions of the item and are tested without
 * drawing.
 */
#include "gui_nodes/video/QVOverlayItemDrawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_nodes/video/QVOverlayItem.h"
#include "opengl_directx/QVTexture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

class QVOverlayItemDrawingTest : public testing::Test {
 protected:
  void SetUp() override { RecordingTexture::install(); }
  void TearDown() override {
    QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  }

  // A picture item of `frames` frames of 4 x 2 pixels.
  static TOverlayItem pictureItem(int frames) {
    TOverlayItem item;
    item.type = TOverlayItem::kTypeImage;
    item.pictureWidth = 4;
    item.pictureHeight = 2;
    item.pictureHasAlpha = 1;
    item.pictureCount = item.textureCount = frames;
    // Each frame is 32 bytes, 4 x 2 pixels of four bytes, filled with the frame's own index.
    for (int i = 0; i < frames; ++i) item.pictures.emplace_back(4 * 2 * 4, static_cast<uint8_t>(i));
    item.x = item.y = 0.5;
    item.width = item.height = 0.5;
    return item;
  }
  // Which texture drew on each pass: the index of the texture whose drawFull count grew.
  static int drawnFrame(TOverlayItem& item) {
    // The cast below relies on SetUp having installed the recording engine. The calls of the
    // texture found are cleared, so the next query sees only newer drawing; -1 means that none was
    // drawn.
    for (std::size_t i = 0; i < item.textures.size(); ++i) {
      auto* texture = static_cast<RecordingTexture*>(item.textures[i].get());
      for (std::string const& call : texture->calls) {
        if (call.rfind("drawFull", 0) == 0) {
          texture->calls.clear();
          return static_cast<int>(i);
        }
      }
    }
    return -1;
  }
};

}  // namespace

TEST_F(QVOverlayItemDrawingTest, KeepingAspectFromTheHeightOnAWideOutput) {
  TOverlayItem item;
  item.pictureWidth = 200;
  item.pictureHeight = 100;
  item.keepAspect = item.sizeFromHeight = 1;
  item.x = 0.75;
  item.y = 0.25;
  item.width = 0.9;
  item.height = 0.25;
  // The picture is twice as wide as high and the output is 16:9, so the width becomes 0.25 x 2 /
  // (16/9) = 0.28125 and the stored 0.9 is ignored. For OpenGL the centre moves from the 0 to 1
  // range to -1 to 1: (0.75 - 0.5) x 2 = 0.5 and (0.25 - 0.5) x 2 = -0.5.
  OverlayPlacement const gl = placeOverlayItem(item, nullptr, true, 1600, 900);
  EXPECT_DOUBLE_EQ(gl.w, 0.28125);
  EXPECT_DOUBLE_EQ(gl.h, 0.25);
  EXPECT_DOUBLE_EQ(gl.x, 0.5);
  EXPECT_DOUBLE_EQ(gl.y, -0.5);
  OverlayPlacement const other = placeOverlayItem(item, nullptr, false, 1600, 900);
  EXPECT_DOUBLE_EQ(other.x, 1.0);
  EXPECT_DOUBLE_EQ(other.y, -0.75);

  item.sizeFromHeight = 0;
  // Now the width of 0.9 leads and the height follows from it: 0.45 x 16/9 = 0.8.
  EXPECT_DOUBLE_EQ(placeOverlayItem(item, nullptr, true, 1600, 900).h, 0.9 / 2 * (16.0 / 9.0));
  TOverlayPage page;
  page.offsetX = 0.1f;
  page.scaleX = 0.5f;
  item.keepAspect = 0;
  // The page scales the position before its offset is added: 0.1 + 0.5 x 0.75 = 0.475, which
  // becomes -0.05 in the -1 to 1 range.
  EXPECT_NEAR(placeOverlayItem(item, &page, true, 1600, 900).x, (0.1 + 0.5 * 0.75 - 0.5) * 2, 1e-6);

  item.keepAspect = 1;
  // Without a picture size there is no ratio to keep, so the stored width and height are used as
  // they are.
  item.pictureWidth = item.pictureHeight = 0;  // a clip before its first frame
  OverlayPlacement const unknown = placeOverlayItem(item, nullptr, true, 1600, 900);
  EXPECT_DOUBLE_EQ(unknown.w, 0.9);
  EXPECT_DOUBLE_EQ(unknown.h, 0.25);
}

TEST_F(QVOverlayItemDrawingTest, ShowModesAgainstTheSuppressionArgument) {
  struct Case {
    int showMode, suppress;
    bool shown;
  };
  // Modes 0 and 2 show only without suppression, mode 1 only with it, and mode 4 in both cases.
  for (Case const c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}, Case{4, 0, true},
                       Case{4, 1, true}, Case{2, 0, true}, Case{2, 1, false}}) {
    EXPECT_EQ(overlayItemShown(c.showMode, c.suppress), c.shown) << c.showMode << " " << c.suppress;
  }
}

TEST_F(QVOverlayItemDrawingTest, AnAnimationShowsOneFrameAPassAndWrapsAround) {
  TOverlayItem item = pictureItem(10);
  std::vector<int> frames;
  for (int pass = 1; pass <= 11; ++pass) {
    displayOverlayItem(&item, nullptr, 1, 160, 90, 0.02, 0, 0);
    frames.push_back(drawnFrame(item));
  }
  // Ten frames over eleven passes: the last pass is back at frame 0.
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
  auto* first = static_cast<RecordingTexture*>(item.textures[0].get());
  EXPECT_EQ(first->getWidth(), 4) << "uploaded from its picture";

  displayOverlayItem(&item, nullptr, 1, 160, 90, 0.02, 1, 0);  // keep still
  displayOverlayItem(&item, nullptr, 1, 160, 90, 0.02, 1, 0);
  // The eleventh pass drew frame 0 and moved the counter on to 1. The two passes with the
  // keep-still argument set leave it there.
  EXPECT_EQ(item.currentFrame, 1);
}

TEST_F(QVOverlayItemDrawingTest, AnimatedValuesMoveByTheirShareOfTheDuration) {
  TOverlayItem item = pictureItem(1);
  item.durationMs = 2000;
  item.animate = {1, 0, 0, 0, 1, 0};
  item.animStart = {0.0f, 0, 0, 0, 1.0f, 0};
  item.animEnd = {1.0f, 0, 0, 0, 0.0f, 0};
  // Half a second is a quarter of the 2000 ms. The change is added to the current value, not set
  // from animStart: x goes from 0.5 to 0.5 + 0.25 x (1 - 0) = 0.75, and opacity loses 0.25. The
  // flag for y is 0, so y stays.
  displayOverlayItem(&item, nullptr, 1, 160, 90, 0.5, 0, 0);
  EXPECT_DOUBLE_EQ(item.x, 0.75);
  EXPECT_DOUBLE_EQ(item.opacity, 0.75);
  EXPECT_DOUBLE_EQ(item.y, 0.5);
}

TEST_F(QVOverlayItemDrawingTest, FreeingNotifiesBeforeGraphicsThenBeforeData) {
  static std::vector<std::pair<int, int>> heard;
  heard.clear();
  TOverlayItem item = pictureItem(2);
  // One pass is needed first so that the textures exist; without them the first notification could
  // not report any.
  displayOverlayItem(&item, nullptr, 1, 160, 90, 0.02, 0, 0);
  item.notify = [](TOverlayItem* it, int what) {
    // Packs both counts into one number: 22 means two textures and two pictures, 2 means the
    // textures are gone and the pictures remain. So each notification comes while the data it
    // announces is still there.
    heard.emplace_back(what, static_cast<int>(it->textures.size() * 10 + it->pictures.size()));
  };
  freeOverlayItem(item, true, true);
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{1, 22}, {2, 2}}));
  EXPECT_EQ(item.textureCount, 0);
  EXPECT_EQ(item.pictureCount, 0);
  EXPECT_TRUE(item.pictures.empty());
}

TEST_F(QVOverlayItemDrawingTest, AnItemWithoutPicturesOrOfNoKnownTypeDrawsNothing) {
  LogCapture log;
  TOverlayItem empty;  // a file that could not be loaded
  empty.type = TOverlayItem::kTypeImage;
  displayOverlayItem(&empty, nullptr, 1, 160, 90, 0.02, 0, 0);
  EXPECT_TRUE(empty.textures.empty());
  TOverlayItem odd;
  odd.type = 9;
  displayOverlayItem(&odd, nullptr, 1, 160, 90, 0.02, 0, 0);
  EXPECT_EQ(log.lines("unknown item type"), 1);
  // A null item must simply return; the test passes by not crashing.
  displayOverlayItem(nullptr, nullptr, 1, 160, 90, 0.02, 0, 0);
}

TEST_F(QVOverlayItemDrawingTest, OnlyTextsAndPicturesOfOneFrameThatDoNotMoveAreStill) {
  auto item = [](int type, int textures, float durationMs, int animated) {
    TOverlayItem it;
    it.type = type;
    it.textureCount = textures;
    it.durationMs = durationMs;
    // The argument is an index into the animation flags, with -1 for none. As in the test of
    // animated values, 0 is the x position and 4 the opacity.
    if (animated >= 0) it.animate[static_cast<size_t>(animated)] = 1;
    return it;
  };
  struct Case {
    char const* name;
    TOverlayItem item;
    bool still;
  } const cases[] = {
      {"a text", item(TOverlayItem::kTypeText, 1, -1.0f, -1), true},
      {"a picture", item(TOverlayItem::kTypeImage, 1, -1.0f, -1), true},
      {"a picture with a duration and nothing moving", item(TOverlayItem::kTypeImage, 1, 5000.0f, -1), true},
      {"an animated picture", item(TOverlayItem::kTypeImage, 12, -1.0f, -1), false},
      {"a text sliding in", item(TOverlayItem::kTypeText, 1, 5000.0f, 0), false},
      {"a picture fading", item(TOverlayItem::kTypeImage, 1, 5000.0f, 4), false},
      {"a clip", item(TOverlayItem::kTypeVideo, 0, 2147483648.0f, -1), false},
      {"a ticker", item(TOverlayItem::kTypeTicker, 0, -1.0f, -1), false},
      {"the live picture", item(TOverlayItem::kTypeLiveInput, 0, -1.0f, -1), false},
  };
  // A duration alone does not make an item move; a set animation flag, more than one texture or
  // one of the other types does.
  for (Case const& c : cases) EXPECT_EQ(overlayItemIsStill(c.item), c.still) << c.name;
}

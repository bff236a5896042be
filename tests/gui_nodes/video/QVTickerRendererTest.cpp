#include "gui_nodes/video/QVTickerRenderer.h"

#include <gtest/gtest.h>

#include "opengl_directx/QVTexture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

TTickerItem* tickerItem(int w, int h) {
  auto* item = new TTickerItem;
  item->imageWidth = w;
  item->imageHeight = h;
  item->pixels.assign(static_cast<std::size_t>(w) * h * 4, 255);
  item->hasAlpha = true;
  return item;
}

}  // namespace

TEST(QVTickerRendererTest, AnItemKeepsItsAspectInTheBand) {
  TTickerItem item;
  item.imageWidth = 400;
  item.imageHeight = 100;
  QVTickerRenderer::calculateTickerItemSizeAndPos(item, 0.25f, 0.1f, 0.2f, 16.0 / 9.0, 0.3f, true);
  EXPECT_FLOAT_EQ(item.height, 0.1f);
  EXPECT_FLOAT_EQ(item.width, 0.1f * 4 / (16.0f / 9.0f));  // 0.225
  EXPECT_FLOAT_EQ(item.posX, (0.225f / 2 + 0.3f - 0.5f) * 2);
  EXPECT_FLOAT_EQ(item.posY, (0.2f - 0.5f) * 2);
  EXPECT_TRUE(item.positioned);
  QVTickerRenderer::calculateTickerItemSizeAndPos(item, 0.25f, 0.1f, 0.2f, 16.0 / 9.0, 0.3f, false);
  EXPECT_FLOAT_EQ(item.posX, (0.225f / 2 + 0.3f - 0.5f) * 4);
  EXPECT_FLOAT_EQ(item.posY, (0.2f - 0.5f) * 3);
}

// Items 0.25 of the output wide (band 0.1, pictures 4.5:1 on 16:9 would be 0.253; these are
// made 40:9 so the width is exactly 0.25), spacing 0.05: four fit from the left edge.
TEST(QVTickerRendererTest, ItemsFillTheBandScrollOutOnTheLeftAndGoBack) {
  RecordingTexture::install();
  LogCapture log;
  {
    QVTickerRenderer ticker({0.1f, 0.1f, 0.05f, 50.0});  // half the width a second
    for (int i = 0; i < 5; ++i) ticker.newItems().push(tickerItem(400, 90));
    ticker.updateFromRenderThread(0.1, 1, 160, 90, 0, 0);
    EXPECT_EQ(ticker.itemsOnScreen().size(), 4u) << "0, 0.3, 0.6, 0.9";
    EXPECT_DOUBLE_EQ(ticker.scrollOffset(), -0.05);
    for (TTickerItem* item : ticker.itemsOnScreen()) {
      ASSERT_NE(item->texture, nullptr);
      EXPECT_EQ(static_cast<RecordingTexture*>(item->texture.get())->calls.back().rfind("drawFull", 0), 0u);
    }
    EXPECT_FALSE(ticker.noItems());

    // The fifth comes on when room opens at the right (the sixth pass); on the eighth the
    // first is past the left edge: it goes back and the offset jumps by its advance.
    for (int i = 0; i < 7; ++i) ticker.updateFromRenderThread(0.1, 1, 160, 90, 0, 0);
    TTickerItem* back = nullptr;
    ASSERT_TRUE(ticker.usedItems().try_dequeue(back));
    EXPECT_EQ(back->texture, nullptr) << "its texture went when it left";
    delete back;
    EXPECT_NEAR(ticker.scrollOffset(), -0.35 + 0.3 - 0.05, 1e-6);  // float widths
    EXPECT_EQ(ticker.itemsOnScreen().size(), 4u);
    EXPECT_FALSE(ticker.noItems());
    for (int i = 0; i < 4; ++i) ticker.updateFromRenderThread(0.1, 1, 160, 90, 0, 0);
    EXPECT_TRUE(ticker.noItems()) << "room at the right and nothing queued";
    EXPECT_GE(log.lines("*** no items available"), 1);

    ticker.freeAllGraphicsResourcesInUse();
    for (TTickerItem* item : ticker.itemsOnScreen()) EXPECT_EQ(item->texture, nullptr);
    EXPECT_EQ(log.lines("*** QVTickerRenderer::resetAllGraphicsResourcesInUse"), 1);
  }
  QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
  QVTexture::setRenderEngine(0, nullptr, nullptr);
}

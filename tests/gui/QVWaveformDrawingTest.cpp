#include "gui/QVWaveformDrawing.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gui/QVDrawContext.h"

namespace {

constexpr int kInk = 100;

// Rows of column x with ink, first and last; (-1, -1) for none.
std::pair<int, int> columnSpan(QVDrawContext& dc, int x) {
  unsigned char const* p = dc.getDataAlwaysInRGBA(true);
  int top = -1, bottom = -1;
  for (int y = 0; y < dc.getHeight(); ++y) {
    if (p[(static_cast<size_t>(y) * dc.getWidth() + x) * 4 + 3] < kInk) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  return {top, bottom};
}

bool rowInked(QVDrawContext& dc, int x, int y) {
  return dc.getDataAlwaysInRGBA(true)[(static_cast<size_t>(y) * dc.getWidth() + x) * 4 + 3] >= kInk;
}

// A layer of `columns` x 40 reading peaks one per column (decimation 1, zoom 1, play head at
// column 0), so column i shows peaks[i].
QVWaveformPrivateData directLayer(std::vector<float> const& peaks, int columns) {
  QVWaveformPrivateData d;
  resetWaveformPrivateData(&d);
  d.width = columns;
  d.height = 40;
  d.peaks = peaks.data();
  d.peakCount = static_cast<int>(peaks.size());
  d.decimation = 1;
  d.playHeadColumn = 0;
  return d;
}

TEST(QVWaveformDrawingTest, TheLayerStartsAtTheUnitLeftOfThePlayHead) {
  std::vector<float> peaks(1000, 0.5f);
  QVDrawContext dc(20, 40, 1);
  QVWaveformPrivateData d;
  resetWaveformPrivateData(&d);
  d.width = 20;
  d.height = 40;
  d.peaks = peaks.data();
  d.peakCount = 1000;
  d.position = 300;
  updateWaveformDisplay(&dc, &d);
  EXPECT_EQ(d.position, 99);
  EXPECT_EQ(d.firstDrawn, 99);
  EXPECT_DOUBLE_EQ(d.firstUnit, 99);
  EXPECT_EQ(d.lastColumn, 19);
}

TEST(QVWaveformDrawingTest, ColumnsBeforeTheStartAndPastTheEndShowNoDataMarks) {
  std::vector<float> peaks(9, 0.5f);
  QVDrawContext dc(12, 40, 1);
  QVWaveformPrivateData d = directLayer(peaks, 12);
  d.playHeadColumn = 2;  // two columns before the track's start
  updateWaveformDisplay(&dc, &d);
  std::pair<int, int> const noData{19, 20};  // two pixels at the centre
  EXPECT_EQ(columnSpan(dc, 0), noData);
  EXPECT_EQ(columnSpan(dc, 1), noData);
  EXPECT_EQ(columnSpan(dc, 2), (std::pair<int, int>{10, 29}));  // 0.5 of w = 18 about the centre
  EXPECT_EQ(columnSpan(dc, 11), noData);                          // past the end
}

TEST(QVWaveformDrawingTest, MarkerPeaksDrawAtThreeQuartersAndOversizePeaksAtFullHeight) {
  std::vector<float> peaks{0.75f, 100.0f, 1.0f, 1.5f, -2.0f, 0.0f, 0.0f, 0.0f};
  QVDrawContext dc(6, 40, 1);
  QVWaveformPrivateData d = directLayer(peaks, 6);
  updateWaveformDisplay(&dc, &d);
  EXPECT_EQ(columnSpan(dc, 1), columnSpan(dc, 0));
  EXPECT_EQ(columnSpan(dc, 3), columnSpan(dc, 2));
  EXPECT_EQ(columnSpan(dc, 2), (std::pair<int, int>{1, 38}));
  EXPECT_EQ(columnSpan(dc, 4), columnSpan(dc, 5));  // negative peaks draw as silence
  EXPECT_GT(columnSpan(dc, 0).first, 1);
}

TEST(QVWaveformDrawingTest, BaselineModesDrawFromTheirEdge) {
  std::vector<float> peaks(8, 0.5f);
  struct Case {
    int mode;
    std::pair<int, int> span;
  };
  // w = 18, 2 v w + 1 = 19.
  for (Case c : {Case{2, {0, 19}}, Case{1, {21, 39}}}) {
    QVDrawContext dc(4, 40, 1);
    QVWaveformPrivateData d = directLayer(peaks, 4);
    d.mode = c.mode;
    updateWaveformDisplay(&dc, &d);
    EXPECT_EQ(columnSpan(dc, 1), c.span) << "mode " << c.mode;
  }
}

TEST(QVWaveformDrawingTest, TheOverviewSkipsMarkersAndDrawsEveryInnerColumn) {
  // 12 x 10: T = 8, L = 11, columns 1..10 of 10 entries each.
  std::vector<float> peaks(110, 0.0f);
  for (int k = 20; k < 30; ++k) peaks[k] = 5.0f;  // column 3: markers only
  for (int k = 40; k < 50; ++k) peaks[k] = 0.5f;  // column 5
  peaks[61] = 0.5f;
  peaks[62] = 3.0f;  // column 7: a marker beside a level
  QVDrawContext dc(12, 10, 1);
  updateWholeWaveformDisplay(&dc, 12, 10, peaks.data(), 110, 1, 1, 1, 1);
  EXPECT_EQ(columnSpan(dc, 0).first, -1);
  EXPECT_EQ(columnSpan(dc, 11).first, -1);
  for (int x = 1; x <= 10; ++x) EXPECT_NE(columnSpan(dc, x).first, -1) << x;
  EXPECT_EQ(columnSpan(dc, 3), columnSpan(dc, 1));  // the markers count as nothing
  EXPECT_EQ(columnSpan(dc, 7), columnSpan(dc, 5));
  EXPECT_GT(columnSpan(dc, 5).second - columnSpan(dc, 5).first, columnSpan(dc, 1).second - columnSpan(dc, 1).first);
}

// The marks of a layer whose first drawn unit is 10 (decimation 1, zoom 1).
class QVWaveformDrawingMarksTest : public ::testing::Test {
 protected:
  QVWaveformDrawingMarksTest() : peaks(200, 0.0f), dc(20, 40, 1), d(directLayer(peaks, 20)) {
    d.position = 10;
    d.hidePlayHead = 1;
    QVDrawContext scratch(20, 40, 1);
    updateWaveformDisplay(&scratch, &d);
  }
  std::vector<float> peaks;
  QVDrawContext dc;
  QVWaveformPrivateData d;
};

TEST_F(QVWaveformDrawingMarksTest, ACueOnTheFirstColumnIsNotDrawn) {
  d.cuePosition = 10;
  updateWaveformDisplayExtras(&dc, &d);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(columnSpan(dc, x).first, -1) << x;
}

TEST_F(QVWaveformDrawingMarksTest, ACueOnScreenIsAFullHeightLine) {
  d.cuePosition = 13;
  updateWaveformDisplayExtras(&dc, &d);
  // The marks are drawn at alpha 0.75: the half-covered end pixels stay under the ink mark.
  EXPECT_EQ(columnSpan(dc, 3), (std::pair<int, int>{1, 38}));
}

TEST_F(QVWaveformDrawingMarksTest, TheClosingBracketStandsAtTheLoopEndWhenTheStartIsOffScreen) {
  d.loopActive = 1;
  d.loopStart = 2;  // left of the layer
  d.loopEnd = 18;   // column 8
  updateWaveformDisplayExtras(&dc, &d);
  EXPECT_EQ(columnSpan(dc, 8), (std::pair<int, int>{1, 38}));
  EXPECT_TRUE(rowInked(dc, 6, 1));    // the ticks point back into the loop
  EXPECT_FALSE(rowInked(dc, 6, 20));  // ...and are only ticks
  EXPECT_FALSE(rowInked(dc, 11, 1));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(columnSpan(dc, x).first, -1) << x;
}

TEST_F(QVWaveformDrawingMarksTest, BothBracketsAndNoneOnColumnZero) {
  d.loopActive = 1;
  d.loopStart = 10;  // column 0: not drawn
  d.loopEnd = 15;
  updateWaveformDisplayExtras(&dc, &d);
  EXPECT_FALSE(rowInked(dc, 0, 20));
  EXPECT_EQ(columnSpan(dc, 5), (std::pair<int, int>{1, 38}));

  QVDrawContext both(20, 40, 1);
  d.loopStart = 13;
  d.loopEnd = 17;
  updateWaveformDisplayExtras(&both, &d);
  EXPECT_TRUE(rowInked(both, 3, 20));
  EXPECT_TRUE(rowInked(both, 5, 1));  // opening ticks to the right of 3
  EXPECT_TRUE(rowInked(both, 7, 20));
}

TEST_F(QVWaveformDrawingMarksTest, AnOpenLoopShowsOnlyItsStart) {
  d.loopOpen = 1;
  d.loopStart = 13;
  d.loopEnd = 17;
  updateWaveformDisplayExtras(&dc, &d);
  EXPECT_TRUE(rowInked(dc, 3, 20));
  EXPECT_FALSE(rowInked(dc, 7, 20));
}

}  // namespace

#include "common/QVScroller.h"

#include <gtest/gtest.h>

namespace {

struct ScrollerCase {
  char const* name;
  int mode;
  double display, data, track, minThumb;
  bool setThumb;  // else the offset is set
  double value;
  double thumbSize, thumbPos, offset;
};

TEST(QVScrollerTest, CalculationsTable) {
  ScrollerCase const cases[] = {
      // Data smaller than the display: the thumb fills the track, mode 0 keeps the offset at 0.
      {"small data, offset", 0, 400, 200, 398, 16, false, 50, 398, 0, 0},
      {"small data, thumb", 0, 400, 200, 398, 16, true, 30, 398, 0, 0},
      // No data at all: the thumb is the track.
      {"empty data", 0, 400, 0, 398, 16, false, 0, 398, 0, 0},
      // A thumb beyond the track's end gives data - display + 1.
      {"thumb past end", 0, 100, 1000, 100, 10, true, 500, 10, 90, 901},
      {"thumb in middle", 0, 100, 1000, 100, 10, true, 45, 10, 45, 450.5},
      {"negative thumb", 0, 100, 1000, 100, 10, true, -5, 10, 0, 0},
      // Mode 1 lets the content be pulled below the top, thumb staying at 0.
      {"rubber band top", 1, 400, 4000, 398, 16, false, -50, 39.8, 0, -50},
      {"rubber band too far", 1, 400, 4000, 398, 16, false, -900, 39.8, 0, -399},
      {"past the end, mode 1", 1, 400, 4000, 398, 16, false, 3900, 39.8, 358.2, 3900},
      {"past the data, mode 1", 1, 400, 4000, 398, 16, false, 9000, 39.8, 358.2, 3999},
      {"past the end, mode 0", 0, 400, 4000, 398, 16, false, 9000, 39.8, 358.2, 3601},
      // The thumb never shrinks below its minimum.
      {"minimum thumb", 0, 100, 100000, 100, 16, false, 0, 16, 0, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    CQVScroller s(c.mode);
    s.SetDisplaySize(c.display);
    s.SetDataSize(c.data);
    s.SetSliderSizes(c.track, c.minThumb);
    if (c.setThumb)
      s.SetSliderPos(c.value);
    else
      s.SetDataOffset(c.value);
    double size = -1, pos = -1, offset = -1;
    s.GetCalculations(size, pos, offset);
    EXPECT_NEAR(size, c.thumbSize, 1e-9);
    EXPECT_NEAR(pos, c.thumbPos, 1e-9);
    EXPECT_NEAR(offset, c.offset, 1e-9);
    EXPECT_DOUBLE_EQ(s.GetSliderCurrentPos(), pos);
    EXPECT_DOUBLE_EQ(s.GetDataCurrentOffset(), offset);
  }
}

TEST(QVScrollerTest, DefaultsAndSizeLimits) {
  CQVScroller s(0);
  EXPECT_DOUBLE_EQ(s.GetDisplaySize(), 100);
  EXPECT_DOUBLE_EQ(s.GetTrackSize(), 100);
  EXPECT_DOUBLE_EQ(s.GetSliderCurrentSize(), 10);
  EXPECT_DOUBLE_EQ(s.GetDataSize(), 100);
  EXPECT_DOUBLE_EQ(s.GetDataCurrentOffset(), 0);

  // A track no longer than the minimum thumb grows to leave it one pixel of travel.
  s.SetSliderSizes(5, 16);
  EXPECT_DOUBLE_EQ(s.GetTrackSize(), 17);
  s.SetSliderSizes(0, 0);
  EXPECT_DOUBLE_EQ(s.GetTrackSize(), 2);
  s.SetDisplaySize(-3);
  EXPECT_DOUBLE_EQ(s.GetDisplaySize(), 1);
  s.SetDataSize(-3);
  EXPECT_DOUBLE_EQ(s.GetDataSize(), 0);
}

}  // namespace

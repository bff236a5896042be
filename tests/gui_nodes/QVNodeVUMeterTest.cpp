/*
 * Checks a level meter through its decibel table, its motion over time and the sprites it draws.
 * Each case lays out a meter with makeMeter, feeds it with setValueDB or setValue, then reads
 * pixel positions back or renders it and inspects the recorded drawRect calls. setValueDB moves
 * the bar by the time passed on the stepped clock, so a first call has to start the timer before
 * an advance counts. setValue takes effect at once and needs no clock.
 */
#include "gui_nodes/QVNodeVUMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/gui_nodes/NodeTestSupport.h"

namespace {

// The meter keeps a pointer to the manager it is given, so each test declares the manager first.
// The sprite origin (200, 300) differs from the node position (10, 20), so a mix-up of source and
// destination shows in the numbers.
QVNodeVUMeter* makeMeter(QVNodeManager& manager, int width, int height,
                         std::initializer_list<std::pair<char const*, std::string>> extra = {}) {
  auto* meter = new QVNodeVUMeter(&manager, 1, 0, -1, -1);
  CQVParameterList list = attributes({{"width", std::to_string(width)},
                                      {"height", std::to_string(height)},
                                      {"posx", "10"},
                                      {"posy", "20"},
                                      {"upx", "200"},
                                      {"upy", "300"}});
  for (auto const& [name, value] : extra) list.Add(name, value.c_str());
  meter->refreshCoordinates(&list);
  return meter;
}

// The segments cover pixels 0-32, 33-48, 49-81 and 82-99, that is 33 + 16 + 33 + 18 = 100.
// Checking both ends of each one pins the borders, and the loop after it checks that no entry
// drops below the one before.
TEST(QVNodeVUMeterTest, LevelTableOfAHundredPixelMeter) {
  QVNodeManager manager;
  QVNodeVUMeter* meter = makeMeter(manager, 100, 10);
  auto const& table = meter->levelTable();
  ASSERT_EQ(table.size(), 100u);
  struct Case {
    int pixel;
    float value;
  };
  // The ends of the four segments: t = 33, s = 16.
  for (Case c : {Case{0, -45}, {32, -10}, {33, -8.5f}, {48, -4}, {49, -3}, {81, 4}, {82, 5.5f}, {99, 10}}) {
    EXPECT_NEAR(table[c.pixel], c.value, 1e-4) << "pixel " << c.pixel;
  }
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LE(table[i - 1], table[i]) << i;
}

// Below four pixels the four segments can't each have a pixel, and a segment of one pixel has no
// distance between its ends. A division by that distance would show up here as an infinite or NaN
// entry.
TEST(QVNodeVUMeterTest, ShortMetersHaveAFiniteOrderedTable) {
  QVNodeManager manager;
  for (int length = 1; length <= 13; ++length) {
    QVNodeVUMeter* meter = makeMeter(manager, length, 1);
    auto const& table = meter->levelTable();
    ASSERT_EQ(static_cast<int>(table.size()), length);
    for (int i = 0; i < length; ++i) {
      EXPECT_TRUE(std::isfinite(table[i])) << "length " << length << " pixel " << i;
      if (i > 0) {
        EXPECT_LE(table[i - 1], table[i]) << "length " << length << " pixel " << i;
      }
    }
    meter->setValueDB(30);
    EXPECT_TRUE(std::isfinite(meter->getValueDB())) << length;
  }
}

TEST(QVNodeVUMeterTest, LongMetersAndOutOfRangeFractionsStayOnTheTable) {
  QVNodeManager manager;
  SteppedClock clock;
  QVNodeVUMeter* meter = makeMeter(manager, 3000, 20);
  EXPECT_EQ(meter->getMeterLength(), 3000);
  EXPECT_EQ(meter->levelTable().size(), 3000u);
  meter->setValueDB(0);
  clock.advanceMs(2000);
  meter->setValueDB(40);
  // Two seconds at four lengths a second would be 24000 pixels, so the bar stops at its target,
  // the last index 2999.
  EXPECT_FLOAT_EQ(meter->displayedPixels(), 2999);
  EXPECT_FLOAT_EQ(meter->getValueDB(), meter->levelTable().back() - 8);
  // 1.0 is the edge case: 1.0 * 3000 is one past the last table index, yet getValueDB still has to
  // give a finite level.
  for (float fraction : {-3.0f, 1.0f, 7.5f}) {
    meter->setValue(fraction);
    EXPECT_GE(meter->displayedPixels(), 0) << fraction;
    EXPECT_LE(meter->displayedPixels(), 3000) << fraction;
    EXPECT_TRUE(std::isfinite(meter->getValueDB())) << fraction;
  }
}

TEST(QVNodeVUMeterTest, RisesInAQuarterSecondFallsInOneAndHoldsThePeakTwo) {
  QVNodeManager manager;
  SteppedClock clock;
  QVNodeVUMeter* meter = makeMeter(manager, 100, 10);
  meter->setValueDB(-100);  // starts the timer
  // The clock moves before the value is set because setValueDB works out the step from the time
  // since the previous call. On 100 pixels, 50 ms is 20 pixels up or 5 pixels down.
  auto stepMs = [&](int ms, float db) {
    clock.advanceMs(ms);
    meter->setValueDB(db);
  };
  for (int i = 0; i < 4; ++i) stepMs(50, 20);
  EXPECT_FLOAT_EQ(meter->displayedPixels(), 80);  // 4 lengths a second
  stepMs(50, 20);
  EXPECT_FLOAT_EQ(meter->displayedPixels(), 99);  // stops at the target
  EXPECT_FLOAT_EQ(meter->getValueDB(), meter->levelTable()[99] - 8);

  // 19 steps of 5 pixels take the bar from 99 to 4, and the next one would reach -1 but stops at
  // 0.
  for (int i = 0; i < 19; ++i) stepMs(50, -100);
  EXPECT_FLOAT_EQ(meter->displayedPixels(), 4);  // 1 length a second
  stepMs(50, -100);
  EXPECT_FLOAT_EQ(meter->displayedPixels(), 0);
  EXPECT_FLOAT_EQ(meter->peakPixels(), 99);  // held 1 s so far
  for (int i = 0; i < 18; ++i) stepMs(50, -100);
  EXPECT_FLOAT_EQ(meter->peakPixels(), 99);  // still held at 1.9 s
  // These steps end 2.1 s after the fall began. Past the two second hold the peak drops 20 pixels
  // a second, so about 2 pixels are gone and 97 is the lower bound.
  for (int i = 0; i < 4; ++i) stepMs(50, -100);
  EXPECT_LT(meter->peakPixels(), 99);
  EXPECT_GE(meter->peakPixels(), 97);  // falls a fifth of the meter's speed
}

TEST(QVNodeVUMeterTest, AnInputLevelLightsThePixelWhoseValueReachesIt) {
  QVNodeManager manager;
  SteppedClock clock;
  QVNodeVUMeter* meter = makeMeter(manager, 100, 10);
  meter->setValueDB(-40);
  clock.advanceMs(1000);
  meter->setValueDB(-40);  // v = -28
  // The input is shifted by 12 before the lookup, so -40 becomes -28. The pixel sought is the last
  // one whose value doesn't exceed that, which lies in the first segment, between -45 and -10.
  int const pixel = static_cast<int>(meter->displayedPixels());
  auto const& table = meter->levelTable();
  EXPECT_LE(table[pixel], -28);
  EXPECT_GT(table[pixel + 1], -28);
}

TEST(QVNodeVUMeterTest, SetValueLightsAtOnceAndHidesThePeak) {
  QVNodeManager manager;
  RecordingSkin skin;
  QVNodeVUMeter* meter = makeMeter(manager, 200, 10);
  meter->setValue(0.5f);
  EXPECT_FLOAT_EQ(meter->displayedPixels(), 100);
  meter->render(0);
  auto const draws = skin.callsOf("drawRect");
  ASSERT_EQ(draws.size(), 1u);  // no peak marker
  // Pixels 0 to 100, the displayed pixel included.
  EXPECT_EQ(draws[0][2], 101);
  EXPECT_EQ(draws[0][4], 10);
}

// The longer side decides the direction. A bar that grows from the right or the bottom skips the
// 100 - 31 = 69 unlit pixels in both source and destination: 200 + 69 = 269 and 10 + 69 = 79.
TEST(QVNodeVUMeterTest, GrowsFromTheSideItsShapeAndReversalSay) {
  struct Case {
    char const* name;
    int width, height;
    bool reversed;
    double srcX, srcY, w, h, dstX, dstY;
  };
  // 30 of 100 pixels lit: 31 pixels drawn; sprite at (200, 300), node at (10, 20).
  Case const cases[] = {
      {"left", 100, 10, false, 200, 300, 31, 10, 10, 20},
      {"right", 100, 10, true, 269, 300, 31, 10, 79, 20},
      {"bottom", 10, 100, false, 200, 369, 10, 31, 10, 89},
      {"top", 10, 100, true, 200, 300, 10, 31, 10, 20},
  };
  for (Case const& c : cases) {
    QVNodeManager manager;
    RecordingSkin skin;
    QVNodeVUMeter* meter = makeMeter(manager, c.width, c.height, {{"reversed", c.reversed ? "yes" : "no"}});
    meter->setValue(0.3f);
    meter->render(0);
    auto const draws = skin.callsOf("drawRect");
    ASSERT_EQ(draws.size(), 1u) << c.name;
    std::vector<double> const expected{c.srcX, c.srcY, c.w, c.h, c.dstX, c.dstY};
    EXPECT_EQ(std::vector<double>(draws[0].begin(), draws[0].begin() + 6), expected) << c.name;
  }
}

TEST(QVNodeVUMeterTest, DrawsWholeGranulesAndThePeakMarker) {
  QVNodeManager manager;
  RecordingSkin skin;
  SteppedClock clock;
  QVNodeVUMeter* meter = makeMeter(manager, 100, 10, {{"granularity", "4"}});
  meter->setValueDB(-100);
  clock.advanceMs(200);
  meter->setValueDB(-20);  // a target a third of the way up, reached within 0.2 s
  meter->render(0);
  auto const draws = skin.callsOf("drawRect");
  ASSERT_EQ(draws.size(), 2u);
  float const shown = meter->displayedPixels();
  // With 34 pixels shown, for example, lit is 32, the bar is 36 wide and the marker starts at 10 +
  // 32 = 42.
  double const lit = std::floor(shown / 4) * 4;
  EXPECT_EQ(draws[0][2], lit + 4);
  EXPECT_EQ(draws[1][2], 4);                 // one granule
  EXPECT_EQ(draws[1][4], 10 + lit);          // at the peak, which is the level while rising
}

}  // namespace

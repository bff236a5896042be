#include "dsp/timecode/CTimecodeFrameReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <vector>

namespace {

// The 32 codes of one frame as it passes forwards.
std::vector<int> frameCodes(int position, bool flipParity = false) {
  std::vector<int> codes = {100, -10, 10, -100};
  int ones = static_cast<int>(std::bitset<13>(position).count());
  bool const parity = (ones % 2 == 1) != flipParity;
  for (int bit = 0; bit < 14; ++bit) {
    bool const one = bit < 13 ? ((position >> bit) & 1) != 0 : parity;
    codes.push_back(one ? 100 : 10);
    codes.push_back(-10);
  }
  return codes;
}

struct Decoded {
  bool found;
  int position;
  int left;  // codes kept after the call
};

Decoded feed(std::vector<int> const& codes, int direction) {
  CTimecodeFrameReader reader;
  for (int c : codes) reader.append(c);
  int position = -7;
  bool found = reader.tryDecode(direction, &position);
  return {found, position, reader.count()};
}

std::vector<int> reversed(std::vector<int> codes) {
  std::reverse(codes.begin(), codes.end());
  return codes;
}

TEST(CTimecodeFrameReaderTest, ReadsTheSequenceOfPositionOne) {
  std::vector<int> const codes = {100, -10, 10, -100, 100, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10,
                                  10,  -10, 10, -10,  10,  -10, 10, -10, 10, -10, 10, -10, 10, -10, 100, -10};
  Decoded d = feed(codes, 1);
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.position, 1);
  EXPECT_EQ(d.left, 0);
}

TEST(CTimecodeFrameReaderTest, FramesForwardsAndBackwards) {
  struct Case {
    int position;
    bool flipParity;
    int expected;
  } const cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {0x1555, false, 0x1555}, {8191, false, 8191},
                     {1234, true, -1}, {0, true, -1}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.position);
    std::vector<int> codes = frameCodes(c.position, c.flipParity);
    // Quiet carrier before the frame forwards; backwards one code must precede the frame.
    std::vector<int> forward = {10, -10, 10};
    forward.insert(forward.end(), codes.begin(), codes.end());
    Decoded f = feed(forward, 1);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.position, c.expected);
    EXPECT_EQ(f.left, 0);

    std::vector<int> backward = {-10};
    std::vector<int> back = reversed(codes);
    backward.insert(backward.end(), back.begin(), back.end());
    backward.insert(backward.end(), {-10, 10});
    Decoded b = feed(backward, -1);
    EXPECT_TRUE(b.found);
    EXPECT_EQ(b.position, c.expected);
    EXPECT_EQ(b.left, 2) << "the codes after the sync stay for the next frame";
  }
}

TEST(CTimecodeFrameReaderTest, ForeignCodeInABitPlaceFailsTheFrame) {
  std::vector<int> codes = frameCodes(5);
  codes[4 + 2 * 3] = -100;
  EXPECT_EQ(feed(codes, 1).position, -1);
  codes = frameCodes(5);
  // The odd places are not read.
  codes[5] = 100;
  codes[7] = -100;
  EXPECT_EQ(feed(codes, 1).position, 5);
}

TEST(CTimecodeFrameReaderTest, IncompleteOrUnreadableListsStayAsTheyWere) {
  std::vector<int> codes = frameCodes(9);
  std::vector<int> shortForward(codes.begin(), codes.end() - 1);
  Decoded d = feed(shortForward, 1);
  EXPECT_FALSE(d.found);
  EXPECT_EQ(d.left, 31);
  // Backwards the whole frame alone is not enough: one code must come before it.
  d = feed(reversed(codes), -1);
  EXPECT_FALSE(d.found);
  EXPECT_EQ(d.left, 32);
  d = feed(codes, 0);
  EXPECT_FALSE(d.found);
  // The forward frame played backwards has no reversed sync, and the other way round.
  std::vector<int> padded = {10};
  padded.insert(padded.end(), codes.begin(), codes.end());
  EXPECT_FALSE(feed(padded, -1).found);
  EXPECT_FALSE(feed(reversed(padded), 1).found);
  EXPECT_EQ(feed(padded, -1).position, -7);
}

TEST(CTimecodeFrameReaderTest, FullListStartsAgainFromItsBeginning) {
  CTimecodeFrameReader reader;
  for (int k = 0; k < CTimecodeFrameReader::kCapacity; ++k) EXPECT_FALSE(reader.append(k % 2 ? -10 : 10));
  EXPECT_EQ(reader.count(), 400);
  EXPECT_TRUE(reader.append(100));
  EXPECT_EQ(reader.count(), 1);
  // The frame that follows the wrap is read from the restarted list.
  std::vector<int> codes = frameCodes(77);
  for (int c : codes) reader.append(c);
  int position = -7;
  EXPECT_TRUE(reader.tryDecode(1, &position));
  EXPECT_EQ(position, 77);
}

// As the decoder uses it: a look after every code. A frame is read the moment its last code
// arrives, also after looks for the other direction and after an earlier frame was taken.
TEST(CTimecodeFrameReaderTest, LooksAfterEveryCodeFindEveryFrame) {
  struct Case {
    char const* what;
    int direction;       // of the frames
    int otherLooksUpTo;  // codes first looked at for the opposite direction: past the first frame
  } const cases[] = {{"forwards", 1, 0}, {"backwards", -1, 0}, {"backwards after forward looks", -1, 34},
                     {"forwards after backward looks", 1, 34}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> codes = {-10};
    std::vector<int> expected;
    for (int position : {300, 301, 4095}) {
      std::vector<int> frame = frameCodes(position);
      if (c.direction < 0) frame = reversed(frame);
      codes.insert(codes.end(), frame.begin(), frame.end());
      codes.insert(codes.end(), {10, -10, 10, -10});
      expected.push_back(position);
    }
    CTimecodeFrameReader reader;
    std::vector<int> read;
    for (size_t k = 0; k < codes.size(); ++k) {
      reader.append(codes[k]);
      int position = -7;
      int const direction = static_cast<int>(k) < c.otherLooksUpTo ? -c.direction : c.direction;
      bool const found = reader.tryDecode(direction, &position);
      if (direction != c.direction) {
        EXPECT_FALSE(found) << k;
        continue;
      }
      if (found) read.push_back(position);
    }
    EXPECT_EQ(read, expected);
  }
}

}  // namespace

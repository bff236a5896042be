// The marker list the waveform display and the track slider draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/DeckControlSupport.h"

using namespace deck_test;

namespace {

struct Mark {
  std::string label;
  int frame;
  int kind;
  bool operator==(Mark const&) const = default;
};

std::vector<Mark> marks(CSoundSource& deck) {
  TTrackMarker* list = nullptr;
  int count = -1;
  deck.GetTrackMarkers(&list, count);
  EXPECT_EQ(list, DeckProbe(deck).markers());
  std::vector<Mark> out;
  for (int i = 0; i < count; ++i) {
    out.push_back({list[i].label.toStdString(), int(std::lrint(list[i].position * deck.GetLength())), list[i].kind});
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, Mark const& m) { return os << '"' << m.label << "\"@" << m.frame << '/' << m.kind; }

}  // namespace

TEST(CSoundSourceMarkersTest, CuesAndLoopsSortedAlongTheTrack) {
  OpenDeck f(1000000);
  CSoundSource& deck = *f.deck;
  EXPECT_TRUE(marks(deck).empty());  // the mix points are not shown

  deck.setCuePos(100000, 0);
  deck.setCuePos(600000, 2);
  deck.SetCurrentCue(2);
  f.moveTo(200000);
  ASSERT_EQ(deck.DoLoopFixed(64, false), 1);
  EXPECT_EQ(marks(deck), (std::vector<Mark>{{"1", 100000, 4}, {">", 200000, 64}, {"", 222049, 128}, {"3", 600000, 8}}));

  // A saved loop equal to the active one is drawn once, as the active loop; others by number.
  // Equal positions keep the order they were listed in: cues before loops.
  deck.SaveOrRecallLoopNo(0);
  deck.SetLoopNo(3, 100000, 150000);
  EXPECT_EQ(marks(deck), (std::vector<Mark>{{"1", 100000, 4},
                                            {"4", 100000, 16},
                                            {"", 150000, 32},
                                            {">", 200000, 64},
                                            {"", 222049, 128},
                                            {"3", 600000, 8}}));
  deck.ExitLoop(1);
  deck.SetCurrentCue(10);  // the mix-in slot selected: no selected hot cue is shown
  EXPECT_EQ(marks(deck), (std::vector<Mark>{{"1", 100000, 4},
                                            {"4", 100000, 16},
                                            {"", 150000, 32},
                                            {"1", 200000, 16},
                                            {"", 222049, 32},
                                            {"3", 600000, 4}}));
  TTrackMarker* list = nullptr;
  int count = 0;
  deck.GetTrackMarkers(&list, count);
  EXPECT_FLOAT_EQ(list[0].position, 0.1f);
}

TEST(CSoundSourceMarkersTest, ClosedDeckHasNoMarkers) {
  OpenDeck f(1000000);
  CSoundSource& deck = *f.deck;
  deck.setCuePos(100000, 0);
  deck.SetLoopNo(0, 1000, 2000);
  ASSERT_EQ(marks(deck).size(), 3u);
  f.unload();
  TTrackMarker* list = nullptr;
  int count = -1;
  deck.GetTrackMarkers(&list, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, DeckProbe(deck).markers());
}

// The karaoke singers list: which rows give lines, their numbering, places and cuts, the
// background rules, and the refresh's guards.
#include "gui_nodes/video/QVKaraokeSingersList.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <string>
#include <thread>
#include <vector>

#include "common/AppFolders.h"
#include "common/TextAttributes.h"
#include "database/QVDatabase.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/video/QVOverlayItemSink.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace librarytest;

// One call on the sink, with text and picture calls flattened into the same fields so that their
// order can be checked in one list. The fields a picture does not have are filled with fixed
// values.
struct Item {
  bool isText;
  std::string what;  // the text or the path
  float x, y, w, h;
  int size;
  std::string font;
  float r, g, b;
  int style, align;
};

// Keeps what the singers list asks to be shown and answers true each time, so a refused item is
// not covered here. The two unnamed floats of each call are dropped.
class RecordingSink : public QVOverlayItemSink {
 public:
  bool addItemText(std::string const& text, float x, float y, float w, float h, int size, std::string const& font,
                   float r, float g, float b, float, float, int style, int align) override {
    items.push_back({true, text, x, y, w, h, size, font, r, g, b, style, align});
    return true;
  }
  bool addItemImageOrVideo(std::string const& path, float x, float y, float w, float h, float, float,
                           int align) override {
    // A picture comes without size, font, colour or style. The -1 lets the first test compare the
    // style of every item, the background included, with styleNone in one loop.
    items.push_back({false, path, x, y, w, h, 0, "", 0, 0, 0, -1, align});
    return true;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (Item const& item : items)
      if (item.isText) out.push_back(item.what);
    return out;
  }
  std::vector<Item> items;
};

// A side list of `singers.size()` rows, each a track "Artist i" - "Title i"; "" is a row
// without a singer.
ListPtr sideListOf(std::vector<std::string> const& singers, std::string const& artist = "",
                   std::string const& title = "") {
  // The path carries the row number, so the rows of one list stand for different tracks even when
  // a test gives them all the same artist and title.
  ListPtr list = makeList("side");
  for (size_t i = 0; i < singers.size(); ++i) {
    TQVDatabaseTrack record = makeTrack("/music/singers-" + std::to_string(i) + ".mp3",
                                        artist.empty() ? "Artist " + std::to_string(i) : artist,
                                        title.empty() ? "Title " + std::to_string(i) : title);
    list->addLine(row(QVDatabase::getInstance()->addOrUpdate(&record)), -1, false, false);
    // The name is set by row index, so the line has to be in the list first, and it must have
    // landed at index i.
    list->setSingerName(int(i), QVString::fromUtf8(singers[i]));
  }
  return list;
}

// The rows with a singer are 1, 3, 4 and 5, counted from 0. The first three give lines and Di is
// left out. The number at the start of a line counts lines, not rows, while "Artist 3" shows that
// Bob's text still comes from row 3.
TEST(QVKaraokeSingersListTest, FirstThreeSingersOfTheFirstTenRowsNumberedDownTheScreen) {
  ListPtr list = sideListOf({"", "Ann", "", "Bob", "Cy", "Di"});
  RecordingSink sink;
  EXPECT_EQ(addKaraokeSingerItems(sink, list.get(), nullptr), 3);
  // Five items are the background, the heading and three lines, in that order; the returned 3
  // counts the singer lines only.
  ASSERT_EQ(sink.items.size(), 5u);
  Item const& background = sink.items[0];
  EXPECT_FALSE(background.isText);
  EXPECT_EQ(background.what, (getResourcesDir("images") + "black160x90.png").toStdString());
  // The place is the centre of the item, so 0.5, 0.5 with size 1, 1 covers the whole picture.
  EXPECT_EQ(std::vector<float>({background.x, background.y, background.w, background.h}),
            std::vector<float>({0.5f, 0.5f, 1, 1}));
  Item const& title = sink.items[1];
  EXPECT_EQ(title.what, "Next singer ...");
  EXPECT_EQ(std::vector<float>({title.x, title.y, title.w, title.h, title.r, title.g, title.b}),
            std::vector<float>({0.5f, 0.8f, 0.15f, 0.15f, 0.6f, 0.6f, 1}));
  EXPECT_EQ(title.size, 72);
  EXPECT_EQ(title.font, "Arial");
  for (Item const& item : sink.items) {
    EXPECT_EQ(item.align, alignNone) << item.what << ": placed by its centre, not aligned";
    EXPECT_EQ(item.style, styleNone) << item.what;
  }
  std::vector<std::string> const lines = {"1. Ann: Artist 1 - Title 1", "2. Bob: Artist 3 - Title 3",
                                          "3. Cy: Artist 4 - Title 4"};
  for (int k = 0; k < 3; ++k) {
    Item const& line = sink.items[2 + k];
    EXPECT_EQ(line.what, lines[k]);
    // The lines stand at 0.6, 0.425 and 0.25 below the heading at 0.8, so a smaller y is lower on
    // the screen.
    EXPECT_FLOAT_EQ(line.y, 0.6f - 0.175f * float(k));
    EXPECT_EQ(std::vector<float>({line.x, line.w, line.h, line.r, line.g, line.b}),
              std::vector<float>({0.5f, 0.085f, 0.085f, 1, 1, 1}));
    EXPECT_EQ(line.size, 48);
  }
}

// The limit of ten counts rows, not singers: "Late" is at index 10 and is not reached. Without a
// line there is no heading and no background either, and a null list counts as an empty one.
TEST(QVKaraokeSingersListTest, NothingWithoutASingerInTheFirstTenRows) {
  RecordingSink sink;
  ListPtr eleventh = sideListOf({"", "", "", "", "", "", "", "", "", "", "Late"});
  EXPECT_EQ(addKaraokeSingerItems(sink, eleventh.get(), nullptr), 0);
  ListPtr empty = sideListOf({});
  EXPECT_EQ(addKaraokeSingerItems(sink, empty.get(), nullptr), 0);
  EXPECT_EQ(addKaraokeSingerItems(sink, nullptr, nullptr), 0);
  EXPECT_TRUE(sink.items.empty());
}

// The limit counts bytes, and the dots come on top of it: 25 letters with limit 24 give 24 letters
// and "...", 27 bytes in all. A cut that falls inside a character moves back to its start, so the
// text stays valid UTF-8. With 14 letters, a three-byte euro sign and "x", a limit of 15 falls
// after the sign's first byte, and only the 14 letters are kept.
TEST(QVKaraokeSingersListTest, LongTextsAreCutOnACharacterBoundary) {
  struct Case {
    std::string text;
    size_t limit;
    std::string shown;
  };
  std::string const e = "\xC3\xA9";  // é, two bytes
  Case const cases[] = {
      {std::string(24, 'a'), 24, std::string(24, 'a')},
      {std::string(25, 'a'), 24, std::string(24, 'a') + "..."},
      {std::string(15, 'b'), 15, std::string(15, 'b')},
      {std::string(16, 'b'), 15, std::string(15, 'b') + "..."},
      {std::string(22, 'a') + e, 24, std::string(22, 'a') + e},      // 24 bytes
      {std::string(23, 'a') + e, 24, std::string(23, 'a') + "..."},  // 25: the é would be split
      {std::string(14, 'c') + "\xE2\x82\xAC" + "x", 15, std::string(14, 'c') + "..."},  // € split
      {"", 15, ""},
  };
  for (Case const& c : cases) EXPECT_EQ(cutForSingersList(c.text, c.limit), c.shown) << c.text;

  // The same cut seen through a whole line: the singer is held to 24 bytes, the artist and the
  // title to 15 each, and every part gets its own dots.
  ListPtr list = sideListOf({std::string(25, 's')}, std::string(16, 'r'), std::string(16, 't'));
  RecordingSink sink;
  ASSERT_EQ(addKaraokeSingerItems(sink, list.get(), nullptr), 1);
  // The heading is the first text, so the last one is the only singer's line.
  EXPECT_EQ(sink.texts().back(), "1. " + std::string(24, 's') + "...: " + std::string(15, 'r') + "... - " +
                                     std::string(15, 't') + "...");
}

// Switched on, the custom file is the only candidate: if it is missing or not set there is no
// background at all, not the black one. The black picture belongs to the switch being off or
// absent, even when a custom file is set.
TEST(QVKaraokeSingersListTest, BackgroundFollowsThePreferences) {
  TempDir dir;
  std::string const custom = dir.file("stage.png");
  writeFileText(custom, "picture");
  std::string const black = (getResourcesDir("images") + "black160x90.png").toStdString();
  struct Case {
    char const* name;
    int enabled;  // -1: key absent
    std::string file;
    std::string background;  // "" for none
  };
  Case const cases[] = {
      {"a custom file that exists", 1, custom, custom},
      {"a custom file that is missing", 1, dir.file("gone.png"), ""},
      {"switched on without a file", 1, "", ""},
      {"switched off", 0, custom, black},
      {"no switch", -1, custom, black},
  };
  ListPtr list = sideListOf({"Ann"});
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    QVPreferences preferences(dir.file("prefs.xml").c_str(), nullptr);
    // An enabled of -1 and an empty file name leave their keys unset, which is how the cases get
    // an absent key instead of a zero or empty value.
    if (c.enabled >= 0) preferences.setValue("KSRBackgroundEnabled", c.enabled, 0, false, false);
    if (!c.file.empty()) preferences.setValue("KSRBackgroundFile", c.file.c_str(), 0, false, false);
    RecordingSink sink;
    ASSERT_EQ(addKaraokeSingerItems(sink, list.get(), &preferences), 1);
    ASSERT_FALSE(sink.items.empty());
    // Without a background the heading moves up to index 0. A text there is therefore read as
    // "none" and compared with the empty string.
    EXPECT_EQ(sink.items[0].isText ? std::string() : sink.items[0].what, c.background);
    EXPECT_EQ(sink.texts().size(), 2u) << "the texts show either way";
  }
}

// Without layers a refresh logs one error and gives up; once shutdown has begun it returns before
// that check, so the log stays silent. Both entry points are tried, the one given its layers and
// list and the one that asks the sources.
TEST(QVKaraokeSingersListTest, RefreshWaitsForTheLayersAndStopsAtShutdown) {
  ListPtr list = sideListOf({"Ann"});
  {
    LogCapture log;
    refreshKaraokeSingersListWith(nullptr, list.get());
    EXPECT_EQ(log.lines("error: overlay graphics layers object does not exist"), 1);
    // The application's sources without layers (no video output yet) count as none.
    QVKaraokeSingersSources onlyTheList;
    onlyTheList.sideList = [&] { return list.get(); };
    setKaraokeSingersSources(onlyTheList);
    refreshKaraokeSingersList();
    // The count runs on from the first call: one line from the explicit null, one from the sources
    // that have no layers.
    EXPECT_EQ(log.lines("error: overlay graphics layers object does not exist"), 2);
  }
  // The inner scope has ended the first capture, so this one counts from zero.
  LogCapture log;
  QVKaraokeSingersSources closing;
  closing.shuttingDown = [] { return true; };
  setKaraokeSingersSources(closing);
  refreshKaraokeSingersListWith(nullptr, list.get());
  refreshKaraokeSingersList();
  // The sources are shared by the whole process. They are put back to empty so that later tests do
  // not find the application shutting down.
  setKaraokeSingersSources({});
  EXPECT_EQ(log.lines("overlay graphics layers"), 0);
}

// Side-list changes on the database worker and the render thread all at once: no refresh runs
// on them, and everything asked before the main thread gets round to it is one refresh there.
TEST(QVKaraokeSingersListTest, ChangesOnOtherThreadsFoldIntoOneRefreshOnTheMainThread) {
  // Each round makes 4 x 200 = 800 notifications and expects a single refresh. The second round
  // shows that folding does not stick: after a refresh has run, the next change asks for a new
  // one.
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  LogCapture log;
  // Lets the main thread handle its waiting events, over at least 40 ms, so that a refresh handed
  // over by another thread gets its turn.
  auto pump = [] {
    for (int i = 0; i < 20; ++i) {
      wxYield();
      wxMilliSleep(2);
    }
  };
  for (int round = 1; round <= 2; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([] {
        for (int i = 0; i < 200; ++i) OnSidelistChanged(nullptr);
      });
    }
    for (std::thread& thread : threads) thread.join();
    // All threads have been joined but no event has been handled yet, so only the lines of earlier
    // rounds may be there: 0 in the first round, 1 in the second.
    EXPECT_EQ(log.lines("overlay graphics layers object does not exist"), round - 1) << "nothing off the main thread";
    pump();
    // Without a video output the refresh logs that it cannot show anything: one line a round.
    EXPECT_EQ(log.lines("overlay graphics layers object does not exist"), round);
  }
}

}  // namespace

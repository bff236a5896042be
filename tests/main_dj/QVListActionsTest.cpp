// The list actions as the skin's buttons start them, over real lists and the real database,
// with scripted answers for the choosers and questions.
#include "main_dj/actions/QVListActions.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>

#include "common/QVThread.h"
#include "controllers/QVKeyDispatch.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeEditText.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/main_dj/SkinActionsFixture.h"
#include "tests/support/LogCapture.h"

using namespace librarytest;

namespace {

// A file that cannot be opened gives an empty text, so a missing export shows up as a failed
// search in it.
std::string readAll(std::string const& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts two lists on screen, one in the current view and one in the side view, so that a test can
// see which of them an action touches. Choosers and questions take their replies from the queues
// in answers_, which a test fills before it starts the action, and asked keeps what was put to the
// user.
class QVListActionsTest : public SkinActionsFixture {
 protected:
  void SetUp() override {
    SkinActionsFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so without this
    // line the lists would be made on a fixture that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    current_ = makeList("current");
    side_ = makeList("side");
    show(currentView(), current_.get());
    show(sideView(), side_.get());
  }
  // The filter and the media type in force belong to the application and not to these lists, so
  // they would carry over into the next test.
  void TearDown() override {
    QVList::endFilteringForAllLists(true);
    appState().lists.filterMediaType = -1;
    SkinActionsFixture::TearDown();
  }
  // A real file the library accepts, in the database, as a row of `list`.
  int addTrack(QVList& list, std::string const& name, int mediaType = 0, int64_t added = -1, bool marked = false) {
    std::string const path = dir_.file(name);
    std::ofstream(path) << "audio";
    TQVDatabaseTrack record = makeTrack(path, "Artist", name);
    record.mediatype = mediaType;
    int const id = QVDatabase::getInstance()->addOrUpdate(&record);
    TQVListTrack r = row(id, marked);
    r.added = added;
    list.addLine(r, -1, false, true);
    return id;
  }
  // Reads rows until the list has no more to give. Under a filter these are the rows still shown,
  // which the filter tests rely on.
  static std::vector<std::string> paths(QVList& list) {
    std::vector<std::string> out;
    TQVListTrack r;
    TQVDatabaseTrack record;
    for (int i = 0; list.getRowDataFull(i, &r, &record); ++i) out.push_back(record.tag(TagFieldTypes::fnam).toStdString());
    return out;
  }
  // Imported and added files reach the list some time after the click, so the count is polled for
  // up to 5 s, 500 times 10 ms.
  static bool waitForCount(QVList& list, int count) {
    for (int i = 0; i < 500 && list.getCount() != count; ++i) QVThread::sleep_ms(10);
    return list.getCount() == count;
  }
  bool lit(char const* action) { return dynamic_cast<QVNodeButton*>(control(action))->getSwitched(); }

  ListPtr current_, side_;
};

}  // namespace

TEST_F(QVListActionsTest, ImportReplacesFromTheListButtonAndAppendsFromTheAddDialog) {
  addTrack(*current_, "old.mp3");
  std::string const a = dir_.file("a.mp3"), b = dir_.file("b.mp3");
  std::ofstream(a) << "audio";
  std::ofstream(b) << "audio";
  std::string const m3u = dir_.file("set.m3u");
  std::ofstream(m3u) << a << "\n" << b << "\n";

  answers_.files.push_back({QVString::fromUtf8(m3u)});
  click("list_import");
  ASSERT_TRUE(waitForCount(*current_, 2));
  EXPECT_EQ(paths(*current_), (std::vector<std::string>{a, b})) << "the old row is replaced";
  EXPECT_EQ(answers_.asked.back(), "open: Open a list: List (*.vrl, *.m3u)|*.vrl;*.m3u");

  // The add dialog's list button appends to the current list.
  answers_.buttons.push_back(kAddDialogListId);
  // The dialog takes the button answer first, and the chooser it opens then takes this one.
  answers_.files.push_back({QVString::fromUtf8(m3u)});
  click("add");
  ASSERT_TRUE(waitForCount(*current_, 4));
  EXPECT_EQ(paths(*current_), (std::vector<std::string>{a, b, a, b}));

  // A cancelled chooser changes nothing.
  click("list_import");
  // With no change in the count to wait for, a fixed pause gives an import started by mistake time
  // to add its rows.
  QVThread::sleep_ms(50);
  EXPECT_EQ(current_->getCount(), 4);
}

// Three names are tried: one without an extension gets .m3u, while one that ends in .M3U and one
// with .m3u in its middle are written as typed. The chooser has not seen a name that the action
// completed, so the action itself has to ask before it replaces that file.
TEST_F(QVListActionsTest, ExportCompletesTheNameAndAsksBeforeReplacingACompletedName) {
  addTrack(*current_, "one.mp3");
  struct Case {
    char const* typed;
    char const* written;
  } const cases[] = {{"set", "set.m3u"}, {"Set.M3U", "Set.M3U"}, {"my.m3u.old", "my.m3u.old"}};
  for (Case const& c : cases) {
    answers_.files.push_back({QVString::fromUtf8(dir_.file(c.typed))});
    click("list_export");
    EXPECT_NE(readAll(dir_.file(c.written)).find(dir_.file("one.mp3")), std::string::npos) << c.typed;
  }
  EXPECT_EQ(answers_.asked.back(), "save: Save the list as: List (*.m3u)|*.m3u");

  // "set" again: set.m3u exists, and the chooser only saw "set".
  std::ofstream(dir_.file("set.m3u")) << "kept\n";
  answers_.files.push_back({QVString::fromUtf8(dir_.file("set"))});
  answers_.confirms.push_back(false);
  click("list_export");
  EXPECT_EQ(readAll(dir_.file("set.m3u")), "kept\n") << "refused: the earlier list stays";
  EXPECT_NE(answers_.asked.back().find("already exists"), std::string::npos);
  answers_.files.push_back({QVString::fromUtf8(dir_.file("set"))});
  answers_.confirms.push_back(true);
  click("list_export");
  EXPECT_NE(readAll(dir_.file("set.m3u")).find("one.mp3"), std::string::npos);
}

TEST_F(QVListActionsTest, MediaFiltersActAsRadioButtonsAndLeaveTheSideListAlone) {
  addTrack(*current_, "audio.mp3", 0);
  addTrack(*current_, "video.mp4", 1);
  addTrack(*current_, "karaoke.cdg", 2);
  addTrack(*side_, "side-audio.mp3", 0);
  // A skin that shows these buttons makes the three types switches.
  for (char const* b : {"list_filter_audio", "list_filter_video", "list_filter_karaoke"})
    dynamic_cast<QVNodeButton*>(control(b))->setSwitchMode(true);
  auto const press = [this](char const* action) {
    control(action)->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  };

  press("list_filter_video");
  EXPECT_EQ(current_->getCount(), 1);
  // The side list holds an audio track alone, so a video filter would empty it.
  EXPECT_EQ(side_->getCount(), 1) << "the side list is never filtered";
  EXPECT_TRUE(lit("list_filter_video"));

  press("list_filter_audio");
  // Going from video straight to audio has to start from the full list; filtering the rows left by
  // the first press would give nothing.
  EXPECT_EQ(paths(*current_), std::vector<std::string>{dir_.file("audio.mp3")});
  EXPECT_TRUE(lit("list_filter_audio"));
  EXPECT_FALSE(lit("list_filter_video")) << "only the chosen type is lit";

  press("list_filter_audio");
  EXPECT_EQ(current_->getCount(), 3) << "pressing the lit one ends filtering";
  EXPECT_FALSE(lit("list_filter_audio"));

  press("list_filter_karaoke");
  EXPECT_EQ(current_->getCount(), 1);
  press("list_filter_all");
  EXPECT_EQ(current_->getCount(), 3);
  for (char const* b : {"list_filter_audio", "list_filter_video", "list_filter_karaoke"}) EXPECT_FALSE(lit(b)) << b;
}

// The type in force is the application's: a skin whose type buttons are plain push buttons
// (never lit) still filters on the first press and ends it on the second.
TEST_F(QVListActionsTest, MediaFiltersFollowTheTypeInForceWhateverTheButtonsShow) {
  addTrack(*current_, "audio.mp3", 0);
  addTrack(*current_, "video.mp4", 1);
  auto const press = [this](char const* action) {
    control(action)->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  };
  // Without switch mode the button stays unlit, so the second press has to learn from the
  // application's own state, not from the button, that video is in force.
  dynamic_cast<QVNodeButton*>(control("list_filter_video"))->setSwitchMode(false);
  press("list_filter_video");
  EXPECT_EQ(paths(*current_), std::vector<std::string>{dir_.file("video.mp4")});
  press("list_filter_video");
  EXPECT_EQ(current_->getCount(), 2);
}

// A day in 2040 lies past the 32-bit seconds; the filter still shows exactly that day, stays
// through other filters, and "None" ends it.
TEST_F(QVListActionsTest, HistoryDateFilterShowsOneDayIn2040UntilNone) {
  auto* browser = dynamic_cast<QVNodeBrowser*>(browserNode());
  ASSERT_NE(browser, nullptr);
  QVList* history = browser->getSpecialList(kSpecialListHistory);
  ASSERT_NE(history, nullptr);
  std::tm day{};
  // A tm counts years from 1900 and months from 0, so this is 15 June. With tm_isdst at -1, mktime
  // works out daylight saving itself and gives local midnight.
  day.tm_year = 2040 - 1900;
  day.tm_mon = 5;
  day.tm_mday = 15;
  day.tm_isdst = -1;
  int64_t const midnight = std::mktime(&day);
  // About 2.22 billion seconds, against a 32-bit limit of 2147483647. This also stops the test if
  // mktime fails, as it then returns -1.
  ASSERT_GT(midnight, int64_t{INT32_MAX});
  // The four rows stand on both edges of the day: its first second and its last, 86399 s later,
  // are in, and the seconds just before and after are out.
  addTrack(*history, "day-before.mp3", 0, midnight - 1);
  addTrack(*history, "that-morning.mp3", 0, midnight);
  addTrack(*history, "that-night.mp3", 0, midnight + 86399);
  addTrack(*history, "next-day.mp3", 0, midnight + 86400);

  // The day question answers in milliseconds, while the rows keep their added time in seconds.
  answers_.days.push_back(midnight * 1000);
  FHistoryFilterDate(0, 0, -1, nullptr);
  EXPECT_EQ(paths(*history), (std::vector<std::string>{dir_.file("that-morning.mp3"), dir_.file("that-night.mp3")}));
  QVList::endFilteringForAllLists(false);
  EXPECT_EQ(history->getCount(), 2) << "the date filter is sticky";

  // -1 is the answer for None. It ends the filter that the call above left standing, and the four
  // rows are back.
  answers_.days.push_back(-1);
  FHistoryFilterDate(0, 0, -1, nullptr);
  EXPECT_EQ(history->getCount(), 4);
  EXPECT_EQ(historyDayStart(-5), -1);
  // This list is the browser's own and not one the fixture made, so the test empties it itself.
  history->clear();
}

TEST_F(QVListActionsTest, SearchEntryHintKeysAndStop) {
  auto* entry = dynamic_cast<QVNodeEditText*>(control("et_search"));
  ASSERT_NE(entry, nullptr);
  for (int i = 0; i < 3; ++i) addTrack(*current_, "row" + std::to_string(i) + ".mp3");
  entry->setCaption("Search tracks");
  OnFunctionEditText_Search(16, 0, -1, entry);
  EXPECT_EQ(entry->text.toStdString(), "") << "the hint goes when the entry gets the focus";
  OnFunctionEditText_Search(32, 0, -1, entry);
  EXPECT_EQ(entry->text.toStdString(), "Search tracks") << "left empty, the hint comes back";
  EXPECT_EQ(manager_.getKBFocusNode(), currentView());

  // Tab goes from no row to row 0, two Downs reach row 2 and Up returns to row 1. A letter is not
  // taken here, which leaves it to the entry, and the cursor stays.
  struct Key {
    int key;
    bool taken;
    int cursorAfter;
  } const keys[] = {{kKeyTab, true, 0}, {kKeyDown, true, 1}, {kKeyDown, true, 2}, {kKeyUp, true, 1}, {'a', false, 1}};
  current_->setMainCursor(-1, false, true);
  for (Key const& k : keys) {
    // A taken key hands the focus to the list, so the entry needs it back before the next one.
    manager_.changeKBFocusToNode(entry);
    EXPECT_EQ(OnCharEditText_Search(k.key, 0, entry), k.taken) << k.key;
    EXPECT_EQ(current_->getMainCursor(), k.cursorAfter) << k.key;
    if (k.taken) { EXPECT_EQ(manager_.getKBFocusNode(), currentView()) << k.key; }
  }

  // Typing searches the database into the Search results; Esc, here or from the default key
  // handler, leaves the search and shows the hint again.
  auto* browser = dynamic_cast<QVNodeBrowser*>(browserNode());
  for (bool fromDefaultHandler : {false, true}) {
    entry->setCaption("row1");
    OnFunctionEditText_Search(1, 0, -1, entry);
    EXPECT_NE(browser->getNodeBeforeSearch(), -1) << fromDefaultHandler;
    manager_.changeKBFocusToNode(entry);
    if (fromDefaultHandler) {
      EXPECT_TRUE(FOnCharDefaultHandler(kKeyEsc, 0, nullptr));
    } else {
      EXPECT_TRUE(OnCharEditText_Search(kKeyEsc, 0, entry));
    }
    EXPECT_EQ(browser->getNodeBeforeSearch(), -1) << fromDefaultHandler;
    EXPECT_EQ(entry->text.toStdString(), "Search tracks");
    EXPECT_EQ(manager_.getKBFocusNode(), currentView());
  }
}

TEST_F(QVListActionsTest, AddFilesAndFolderGoToTheCurrentList) {
  std::string const a = dir_.file("a.mp3"), b = dir_.file("b.wav");
  std::ofstream(a) << "audio";
  std::ofstream(b) << "audio";
  // The music folder holds no file of its own, so the third row can come from the subfolder alone.
  std::filesystem::create_directories(dir_.path() / "music" / "deeper");
  std::string const c = (dir_.path() / "music" / "deeper" / "c.mp3").string();
  std::ofstream(c) << "audio";
  // With the side list as the last one focused, an add that followed the focus would fill it and
  // break the count of 0 checked below.
  appState().lists.lastFocusedPlaylist = sideView();  // the add actions ignore the focus

  answers_.buttons.push_back(kAddDialogFilesId);
  answers_.files.push_back({QVString::fromUtf8(a), QVString::fromUtf8(b)});
  click("add");
  ASSERT_TRUE(waitForCount(*current_, 2));
  // Called with position 0, rfind can match at the start alone, so this checks how the question
  // begins and leaves the rest open.
  EXPECT_EQ(answers_.asked[0].rfind("buttons: Add music: Add more tracks to your music library.", 0), 0u) << answers_.asked[0];
  EXPECT_NE(answers_.asked[0].find("You can also drag files and folders onto a list."), std::string::npos);
  EXPECT_EQ(answers_.asked[1].rfind("open several: Choose files: All supported files|*.mp3;", 0), 0u) << answers_.asked[1];

  answers_.folders.push_back(QVString::fromUtf8((dir_.path() / "music").string()));
  click("add_dir");
  ASSERT_TRUE(waitForCount(*current_, 3)) << "the folder's subfolders too";
  EXPECT_EQ(paths(*current_).back(), c);
  EXPECT_EQ(side_->getCount(), 0);

  // Asked for by an empty library, the message says so.
  FAddDialog(0, kAddDialogEmptyLibraryTag, -1, nullptr);
  EXPECT_EQ(answers_.asked.back().rfind("buttons: Add music: Your music library is empty.", 0), 0u) << answers_.asked.back();
}

TEST_F(QVListActionsTest, ClearAsksFirstAndRowButtonsActOnTheFocusedList) {
  LogCapture log;
  // The row buttons and clear work on the list focused last, so the rows under test go into the
  // side list, and the one in the current list shows whether clearing spills over.
  appState().lists.lastFocusedPlaylist = sideView();
  int const first = addTrack(*side_, "1.mp3");
  int const second = addTrack(*side_, "2.mp3");
  addTrack(*current_, "current.mp3");

  int const third = addTrack(*side_, "3.mp3");
  auto const press = [this](char const* action) {
    control(action)->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  };
  // The cursor stands on 2.mp3. The drag_up button swaps it with the row above and the cursor goes
  // along, which is why the colour pressed next lands on the same track, now row 0.
  side_->setMainCursor(1, false, true);
  press("drag_up");
  EXPECT_EQ(ids(*side_), (std::vector<int>{second, first, third}));
  press("list_color_3");
  TQVDatabaseTrack record;
  QVDatabase::getInstance()->getTrackIdData(second, &record);
  // Colours are counted from 0, so list_color_3 stores 2. It is read back from the database, so it
  // belongs to the track and not to the row.
  EXPECT_EQ(record.hid, 2) << "the cursor row's track takes the third colour";
  side_->setMainCursor(2, false, true);
  press("remove");
  EXPECT_EQ(ids(*side_), (std::vector<int>{second, first}));

  answers_.confirms.push_back(false);
  click("clear");
  EXPECT_EQ(side_->getCount(), 2) << "answered no";
  EXPECT_EQ(answers_.asked.back(), "confirm: Clear the list: Take every track off this list?");
  answers_.confirms.push_back(true);
  click("clear");
  EXPECT_EQ(side_->getCount(), 0);
  EXPECT_EQ(current_->getCount(), 1);
  EXPECT_EQ(log.lines("TODO: IMPLEMENT ME"), 4) << "once on remove, twice on a clear, once on a refused clear";
  size_t const asked = answers_.asked.size();
  click("clear");
  EXPECT_EQ(answers_.asked.size(), asked) << "an empty list is not asked about";
}


// The list views and the browser with the skin's real nodes: keys moving the focus and sending
// rows to the side list, double-clicks, the context-menu commands, and files dropped on the
// window from other programs.
#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/utils.h>

#include <filesystem>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui_nodes/QVKeyCodes.h"
#include "main_dj/actions/QVListViewActions.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVStartup.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "tests/gui/WxAppScope.h"
#include "tests/main_dj/ActionsEngineHarness.h"
#include "tests/support/LogCapture.h"

namespace {

using enginesounds::tone;

// Drives the list views the way a user would, through keys, view handlers, menu commands and the
// window's drop target, and then reads the resulting rows back from the lists. The first fixture
// works without a window: it makes the playlist view the last focused one and wires the handlers.
// The second adds a real main frame and wires again with it, which gives the tests a drop target.
// The tests share current_, shown by the playlist view, side_, shown by the side list, and the
// global lastFocusedPlaylist.
class QVListViewActionsTest : public ActionsEngineHarness {
 protected:
  void SetUp() override {
    ActionsEngineHarness::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the views are used.
    if (IsSkipped() || HasFatalFailure()) return;
    appState().lists.lastFocusedPlaylist = view("playlist");
    wireListViewsAndFileDrops(nullptr);  // as start-up does after binding, still without a window
  }
  void TearDown() override {
    // The application state is global and outlives the fixture, so the pointer is cleared before
    // the harness is torn down.
    appState().lists.lastFocusedPlaylist = nullptr;
    ActionsEngineHarness::TearDown();
  }

  // Rows named by a short track each; returns the paths in order.
  std::vector<std::string> fill(QVList* list, std::vector<std::string> const& names) {
    std::vector<std::string> paths;
    for (std::string const& name : names) {
      paths.push_back(track(name.c_str(), 1, [](int f) { return tone(f, 440.0, 0.1f); }));
      addRow(list, paths.back());
    }
    return paths;
  }
  // Gives bare file names in row order, so that expectations need not know the temporary folder. A
  // row whose data can't be read is left out, which shows up as a list that is too short.
  static std::vector<std::string> names(QVList* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->getCount(); ++i) {
      TQVListTrack row;
      TQVDatabaseTrack record;
      if (list->getRowDataFull(i, &row, &record))
        out.push_back(std::filesystem::path(record.tag(TagFieldTypes::fnam).toStdString()).filename().string());
    }
    return out;
  }
  bool key(int code) { return manager_.actionRouteKeyboard(code, 0); }
  QVDrawNode* focused() { return manager_.getKBFocusNode(); }
  void menu(char const* viewAction, int id) {
    QVNodePlaylist* v = view(viewAction);
    // ASSERT leaves only this helper: without a handler the command is not sent, the test is
    // marked failed and its body goes on.
    ASSERT_NE(v->getMenuCommandHandler(), nullptr);
    v->getMenuCommandHandler()(v, 0, id);
  }
};

TEST_F(QVListViewActionsTest, TabCyclesBrowserCurrentListSideList) {
  QVDrawNode* const browser = control("browser");
  manager_.changeKBFocusToNode(browser);
  ASSERT_EQ(focused(), browser);
  EXPECT_TRUE(key(kKeyTab));
  EXPECT_EQ(focused(), view("playlist"));
  EXPECT_TRUE(key(kKeyTab));
  EXPECT_EQ(focused(), view("sidelist"));
  EXPECT_EQ(appState().lists.lastFocusedPlaylist, view("sidelist")) << "the focus handler follows the side list";
  EXPECT_TRUE(key(kKeyTab));
  EXPECT_EQ(focused(), browser);

  // Left walks the same three stops backwards, from side list to playlist to browser.
  manager_.changeKBFocusToNode(view("sidelist"));
  EXPECT_TRUE(key(kKeyLeft));
  EXPECT_EQ(focused(), view("playlist"));
  EXPECT_TRUE(key(kKeyLeft));
  EXPECT_EQ(focused(), browser);
}

TEST_F(QVListViewActionsTest, EnterSendsMarkedRowsOrTheCursorRowAndOrdersTheSideList) {
  fill(current_, {"a.wav", "b.wav", "c.wav"});
  manager_.changeKBFocusToNode(view("playlist"));
  current_->insert(0, 1);
  current_->insert(2, 1);
  EXPECT_TRUE(key(kKeyEnter));
  EXPECT_EQ(names(side_), (std::vector<std::string>{"a.wav", "c.wav"}));
  EXPECT_TRUE(responder_.prompts.empty()) << "marked rows are copied without asking";

  // Rows 0 and 2 must not stay marked, or Enter would send them a second time. With the cursor on
  // row 1 only b.wav is added, at the end: a, c becomes a, c, b.
  current_->insertAll(true);
  current_->insert(0, 0);
  current_->insert(2, 0);
  current_->setMainCursor(1, false, true);
  EXPECT_TRUE(key(kKeyEnter));
  EXPECT_EQ(names(side_), (std::vector<std::string>{"a.wav", "c.wav", "b.wav"}));

  // In the side list, Enter puts the cursor row on top.
  EXPECT_TRUE(key(kKeyTab));
  ASSERT_EQ(focused(), view("sidelist"));
  // Row 2 of a, c, b is b.wav, and moving it to the top gives b, a, c. The focus has to be on the
  // side list, because the same key in the playlist sends rows instead.
  side_->setMainCursor(2, false, true);
  EXPECT_TRUE(key(kKeyEnter));
  EXPECT_EQ(names(side_), (std::vector<std::string>{"b.wav", "a.wav", "c.wav"}));
}

TEST_F(QVListViewActionsTest, DoubleClicksAskKaraokeSingersAndOrderTheSideList) {
  std::vector<std::string> const paths = fill(current_, {"song.wav", "karaoke.wav"});
  // The file is an ordinary WAV; it is the media type in its database record that makes the
  // double-click ask for a singer.
  QVDatabase::getInstance()->mergeOrAdd(QVString::fromUtf8(paths[1]),
                                        [](TQVDatabaseTrack& record, bool) { record.mediatype = 2; });
  responder_.typed = "Ann";
  QVNodePlaylist* current = view("playlist");
  // The handler is called directly with the row as its first argument; -1 further down stands for
  // a click on no row.
  current->handler(6).callAction(0, 0, -1, current);
  EXPECT_TRUE(responder_.prompts.empty()) << "a plain track asks for no singer";
  current->handler(6).callAction(1, 0, -1, current);
  ASSERT_EQ(responder_.prompts.size(), 1u);
  EXPECT_EQ(responder_.prompts[0], "Singer's name|Please enter the singer's name");
  EXPECT_EQ(names(side_), (std::vector<std::string>{"song.wav", "karaoke.wav"}));
  EXPECT_EQ(side_->getSingerName(1).toStdString(), "Ann");
  EXPECT_EQ(side_->getSingerName(0).toStdString(), "");
  current->handler(6).callAction(-1, 0, -1, current);
  EXPECT_EQ(side_->getCount(), 2) << "no row, nothing sent";

  appState().lists.lastFocusedPlaylist = view("sidelist");
  side_->setMainCursor(1, false, true);
  view("sidelist")->handler(6).callAction(1, 0, -1, view("sidelist"));
  EXPECT_EQ(names(side_), (std::vector<std::string>{"karaoke.wav", "song.wav"}));
}

TEST_F(QVListViewActionsTest, MenuCommandsOfTheListViews) {
  // Must exist before the commands run, as the counts below are taken from the lines it has
  // caught.
  LogCapture log;
  fill(current_, {"a.wav", "b.wav"});
  menu("playlist", kListMenuSendAllToSideList);
  EXPECT_EQ(names(side_), (std::vector<std::string>{"a.wav", "b.wav"}));

  // The cursor row is b.wav, which the side list already holds. Sending it again adds a second
  // row, so two rows become three.
  current_->setMainCursor(1, false, true);
  menu("playlist", kListMenuSendToSideList);
  EXPECT_EQ(names(side_), (std::vector<std::string>{"a.wav", "b.wav", "b.wav"}));

  responder_.typed = "Bob";
  side_->setMainCursor(2, false, true);
  menu("sidelist", kListMenuEditSinger);
  EXPECT_EQ(side_->getSingerName(2).toStdString(), "Bob");

  // Each of the four ids is refused with one log line, hence the count of 4. The browser's handler
  // has its own message and is counted apart.
  for (int id : {250, 251, 252, 999}) menu("playlist", id);
  EXPECT_EQ(log.lines("menu command not understood (OnMenuCommand_Playlist_or_Sidelist)"), 4);
  ASSERT_NE(view("playlist")->getMenuCommandHandler(), nullptr);
  OnMenuCommand_Browser(control("browser"), 0, 7);
  EXPECT_EQ(log.lines("menu command not understood (OnMenuCommand_Browser)"), 1);

  turn("crossfader", 0);
  // The cursor is still on row 1 of the playlist, and that track goes to deck index 1.
  menu("playlist", kListMenuLoadDeckB);
  EXPECT_TRUE(waitLoaded(1)) << "the cursor track is not on deck B";
  EXPECT_EQ(DeckProbe(engine_->deck(1)).state().transport.playing, 0) << "a load from the menu does not play";
}

class QVListViewActionsDropTest : public QVListViewActionsTest {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    QVListViewActionsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    frame_ = new QVMainFrame(manager_, "drops", wxSize(640, 400));
    wireListViewsAndFileDrops(frame_);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, and then there is no frame to close.
    if (frame_ != nullptr) {
      // The empty callback keeps the close from running any other shutdown handler. The yields
      // then let pending events be handled while the node manager the frame was built on is still
      // set up.
      frame_->setCloseCallback([](QVMainFrame*) {});
      frame_->internalOnClose();
      for (int i = 0; i < 20; ++i) wxYield();
    }
    QVListViewActionsTest::TearDown();
  }
  // Drops the paths at the middle of the node, in window pixels.
  void dropOn(QVDrawNode* node, wxArrayString const& paths) {
    // Dividing by the ratio turns node units into window pixels: a node at 100 with width 60 and
    // ratio 2 is hit at (100 + 30) / 2 = 65.
    float const x = (node->posX + node->width / 2) / manager_.getWindowRatioX();
    float const y = (node->posY + node->height / 2) / manager_.getWindowRatioY();
    ASSERT_NE(frame_->dropTarget(), nullptr);
    frame_->dropTarget()->OnDropFiles(static_cast<int>(x), static_cast<int>(y), paths);
  }
  static bool waitForRows(QVList* list, int count) {
    // Sleeps without running the event loop, so rows still to come must arrive from another
    // thread. More rows than asked for also count as success, which is why the callers check names
    // or counts afterwards.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (list->getCount() < count && std::chrono::steady_clock::now() < end) wxMilliSleep(20);
    return list->getCount() >= count;
  }

  WxAppScope app_;
  QVMainFrame* frame_ = nullptr;
};

TEST_F(QVListViewActionsDropTest, FilesAndFoldersDroppedOnAViewGoToItsList) {
  namespace fs = std::filesystem;
  auto const sound = [](int f) { return tone(f, 440.0, 0.1f); };
  std::string const single = track("single.wav", 1, sound);
  fs::path const folder = dir_.path() / "folder";
  fs::create_directories(folder / "inner");
  ASSERT_TRUE(enginesounds::writeWav((folder / "top.wav").string(), kRate, sound));
  ASSERT_TRUE(enginesounds::writeWav((folder / "inner" / "deep.wav").string(), kRate, sound));
  fs::create_directory_symlink(folder, folder / "inner" / "loop");  // a walk that follows it never ends

  wxArrayString paths;
  paths.Add(wxString::FromUTF8(single));
  paths.Add(wxString::FromUTF8(folder.string()));
  dropOn(view("playlist"), paths);
  ASSERT_TRUE(waitForRows(current_, 3));
  // The wait ends at the third row; the pause gives surplus rows, such as repeats through the
  // link, time to appear and fail the comparison.
  wxMilliSleep(300);
  std::vector<std::string> got = names(current_);
  // The order in which a directory is walked is unspecified, so the names are sorted before
  // comparing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"deep.wav", "single.wav", "top.wav"}));
  EXPECT_EQ(side_->getCount(), 0);

  wxArrayString one;
  one.Add(wxString::FromUTF8(single));
  dropOn(view("sidelist"), one);
  ASSERT_TRUE(waitForRows(side_, 1));
  EXPECT_EQ(names(side_), (std::vector<std::string>{"single.wav"}));
  EXPECT_EQ(current_->getCount(), 3);

  // Outside both views the current list takes them.
  wxArrayString elsewhere;
  elsewhere.Add(wxString::FromUTF8(track("elsewhere.wav", 1, sound)));
  frame_->dropTarget()->OnDropFiles(1, 1, elsewhere);
  ASSERT_TRUE(waitForRows(current_, 4));
  EXPECT_EQ(names(current_).back(), "elsewhere.wav");
  EXPECT_EQ(side_->getCount(), 1);
}

// At start, and for a moment after a browser line is chosen, a view has been given its list
// but not drawn a frame with it yet: files dropped then go to that list, not the old one.
TEST_F(QVListViewActionsDropTest, FilesDroppedBeforeTheViewDrawsItsNewListGoToThatList) {
  auto const sound = [](int f) { return tone(f, 440.0, 0.1f); };
  QVList* next = QVList::create(QVString("next"), false, 0, 0);
  view("playlist")->changeList(next);  // no frame is drawn here: the view still shows current_
  wxArrayString early;
  early.Add(wxString::FromUTF8(track("early.wav", 1, sound)));
  dropOn(view("playlist"), early);
  // EXPECT rather than ASSERT, so that a failure still reaches the clean-up at the end.
  EXPECT_TRUE(waitForRows(next, 1));
  EXPECT_EQ(names(next), (std::vector<std::string>{"early.wav"}));
  EXPECT_EQ(current_->getCount(), 0) << "not the list on its way out";

  // The test owns the new list and must get the view off it before deleting it. As no frame is
  // drawn here, the forced initialisation makes the change back to current_ take hold.
  view("playlist")->changeList(current_);
  view("playlist")->forceInitWhenNotVisible();
  QVList::removeList(next);
  delete next;
}

}  // namespace

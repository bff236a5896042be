/*
 * Drives a tree browser through its public calls and its event entry point, then compares what it
 * shows with expected tables. A test usually gets a browser from makeBrowser(), finds lines or
 * nodes by name, acts on them, and reads the result from three places: the display lines, the list
 * slots, and the list the main view shows. Some work waits for the next frame, so tests call
 * forceInitWhenNotVisible() or render() before they check it. Dialog answers come from responder,
 * and the folders on disk lie under home. One test runs a render thread against the main thread.
 */
#include "gui_nodes/QVNodeBrowser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "actions_dj/Translations.h"
#include "gui_nodes/QVKeyCodes.h"
#include "tests/gui_nodes/BrowserFixture.h"

namespace {

namespace T = QVBrowserLineType;
using QVNodeBrowserTest = BrowserFixture;

// One expected row of the start-up tree. Rows are compared by position with getDisplayLine(i), so
// the order of the table is part of what is tested.
struct Shown {
  std::string name;
  int type;
  int depth;
  int specialType;  // of the line's list; -1 without a list
};

// Builds the browser by hand instead of with makeBrowser(), so that the tree and the lists can be
// checked before any view is connected, and the first frame afterwards on its own.
TEST_F(QVNodeBrowserTest, StartupScanGivesTheSourcesTheirLinesAndLists) {
  // Emptied first, so that the slots checked at the end come from this browser.
  shownSlots().clear();
  QVBrowserSetup s = setup();
  QVNodeBrowser* b = new QVNodeBrowser(&manager, nullptr, 1, 0, 0, 7, s);
  b->listChangedHandler = &listChanged;
  browser = b;
  std::vector<Shown> const expected = {
      {getTextName(129).toStdString(), T::kRoot, 0, -1},
      {getTextName(131).toStdString(), T::kDatabase, 1, kSpecialListDatabase},
      {"Special Lists", T::kSpecialLists, 1, -1},
      {getTextName(134).toStdString(), T::kHistory, 2, kSpecialListHistory},
      {"Search results", T::kSearchResults, 2, kSpecialListSearch},
      {"User Lists", T::kUserLists, 1, -1},
      {"Favorites", T::kFavorites, 1, -1},
      {"Folders", T::kFinder, 1, kSpecialListFinder},
      {"Desktop", T::kFolder, 2, -1},
      {"Home", T::kFolder, 2, -1},
      {"USB Stick", T::kVolume, 2, -1},
      {"/", T::kVolume, 2, -1},  // the system's own disk; /proc is no user's volume
  };
  // An assertion that stops the test, because the loop below would otherwise ask for rows that do
  // not exist when the tree is too short.
  ASSERT_EQ(b->getDisplayCount(), (int)expected.size());
  for (int i = 0; i < (int)expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    TBrowserDisplayLine const d = b->getDisplayLine(i);
    EXPECT_EQ(d.line.name.toStdString(), expected[i].name);
    EXPECT_EQ(d.line.type, expected[i].type);
    EXPECT_EQ(d.depth, expected[i].depth);
    // A line without a list has a negative listNo; it is turned into the -1 of the table instead
    // of being looked up.
    int const special = d.line.listNo < 0 ? -1 : b->getSpecialListType(d.line.listNo);
    EXPECT_EQ(special, expected[i].specialType);
  }
  // Rows 8 to 10 are Desktop, Home and USB Stick, counted from the root at 0 in the table above.
  EXPECT_EQ(b->getDisplayLine(8).line.path.toStdString(), (home / "Desktop").string());
  EXPECT_EQ(b->getDisplayLine(9).line.path, homePath());
  EXPECT_EQ(b->getDisplayLine(10).line.path.toStdString(), "/media/user/USB Stick");
  EXPECT_EQ(b->getCursorLine(), 1) << "the Database line";

  // The automix list has a slot and no line; five lists in all.
  int const automix = b->getSpecialListNo(kSpecialListAutomix);
  ASSERT_GE(automix, 0);
  EXPECT_EQ(b->getListSlot(automix).nodeId, -1);
  // The Database, History, search, Folders and automix lists; the user has none yet. Other tests
  // build on this number.
  EXPECT_EQ(b->getListCount(), 5);
  for (auto type : {kSpecialListDatabase, kSpecialListHistory, kSpecialListAutomix})
    EXPECT_TRUE(b->getSpecialList(type)->persistent);
  // The folder and search lists are refilled by what the user selects or searches for, unlike the
  // three above.
  for (auto type : {kSpecialListFinder, kSpecialListSearch}) EXPECT_FALSE(b->getSpecialList(type)->persistent);

  // Given its views, the first frame shows the Database and the automix list.
  mainView = makeView();
  sideView = makeView();
  // Both views must be connected before the forced frame, which is what puts the lists into them.
  b->setNodePlaylist(mainView, sideView);
  b->forceInitWhenNotVisible();
  EXPECT_EQ(mainList(), b->getSpecialList(kSpecialListDatabase));
  EXPECT_EQ(mainView->drawMode(), 0);
  sideView->forceInitWhenNotVisible();
  EXPECT_EQ(sideView->shownList(), b->getSpecialList(kSpecialListAutomix));
  EXPECT_EQ(sideView->drawMode(), 0);
  // back() on an empty vector is undefined, so the test stops here if no change was reported.
  ASSERT_FALSE(shownSlots().empty());
  EXPECT_EQ(shownSlots().back(), b->getSpecialListNo(kSpecialListDatabase));
}

// An empty name makes addList ask for one, and responder.text is the answer. An answer equal to
// the bare default text comes back with a number added to it; other answers are taken as they are.
TEST_F(QVNodeBrowserTest, NewListsTakeTheFirstFreeSlotAndNumberTheDefaultName) {
  makeBrowser();
  QVString const defaultName = getTextName(124);
  responder.text = defaultName;
  int node1 = -1;
  int const first = browser->addList("", &node1);
  int const second = browser->addList("");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::string const n1 = browser->getListSlot(first).list->name.toStdString();
  std::string const n2 = browser->getListSlot(second).list->name.toStdString();
  std::string const base = defaultName.toStdString();
  ASSERT_EQ(n1.rfind(base, 0), 0u);
  // The first number is not fixed, only the step: if the first name ends in 4, the second must end
  // in 5. std::stoi throws when no digits follow the base, so a missing number fails the test too.
  EXPECT_EQ(std::stoi(n2.substr(base.size())), std::stoi(n1.substr(base.size())) + 1);

  responder.text = "Warm-up";
  int const third = browser->addList("");
  EXPECT_EQ(browser->getListSlot(third).list->name.toStdString(), "Warm-up");
  responder.text = "";
  EXPECT_EQ(browser->addList(""), -1) << "a cancelled dialog makes nothing";
  // The slot right after third shows that the cancelled call just before did not use one up.
  EXPECT_EQ(browser->addList("Given"), third + 1) << "a given name asks nothing";

  // The lines go under User Lists, which opens; the new line is selected at the next frame.
  EXPECT_EQ(childNames(lineNamed("User Lists")), (std::vector<std::string>{n1, n2, "Warm-up", "Given"}));
  browser->forceInitWhenNotVisible();
  EXPECT_EQ(browser->getDisplayLine(browser->getCursorLine()).line.name.toStdString(), "Given");
  EXPECT_EQ(mainList(), browser->getListSlot(third + 1).list);
  EXPECT_EQ(mainView->drawMode(), -1);

  // A freed slot is taken again first.
  browser->deleteList(node1, false);
  EXPECT_EQ(browser->addList("Again"), first);
}

// Fills the slot table through AddNewList until it refuses, then checks that the ordinary addList
// refuses as well.
TEST_F(QVNodeBrowserTest, AFullListTableIsLoggedAndMakesNothing) {
  makeBrowser();
  LogCapture log;
  // Counts only successful calls. The loop ends at the first negative slot, so exactly one failure
  // has happened when the log is checked.
  int made = 0;
  while (browser->AddNewList("x", false, -1, nullptr, false, nullptr, 0, -1, kSpecialListNone, nullptr) >= 0) ++made;
  // The five lists made at start-up already hold slots, which leaves kMaxLists - 5 for the loop.
  EXPECT_EQ(made, QVNodeBrowser::kMaxLists - 5);
  EXPECT_EQ(log.lines("no empty space found"), 1);
  EXPECT_EQ(browser->addList("one more"), -1);
  // A refused list must not leave a line in the tree that points to no slot.
  EXPECT_EQ(lineNamed("one more"), -1);
}

// The second argument of deleteList asks for confirmation, which responder.answer gives or
// refuses. The list, its line and its slot must go together, or a line would refer to an empty
// slot.
TEST_F(QVNodeBrowserTest, DeletingAListShowsTheDatabaseAndFreesItsSlotAndLine) {
  makeBrowser();
  int node = -1;
  int const slot = browser->addList("Doomed", &node);
  int other = -1;
  browser->addList("Other", &other);
  // Another list is on show, so the switch to the database below cannot be explained by the shown
  // list having vanished.
  browser->SelectNode(other);
  QVList* const db = browser->getSpecialList(kSpecialListDatabase);

  responder.answer = false;
  browser->deleteList(node, true);
  EXPECT_NE(browser->getListSlot(slot).list, nullptr) << "not confirmed";
  responder.answer = true;
  browser->deleteList(node, true);
  EXPECT_EQ(browser->getListSlot(slot).list, nullptr);
  EXPECT_EQ(lineNamed("Doomed"), -1);
  // Five start-up lists plus "Other".
  EXPECT_EQ(browser->getListCount(), 6);
  EXPECT_EQ(mainList(), db) << "even though another list was shown";
  EXPECT_EQ(browser->getCursorLine(), 1);

  // Only user lists go.
  browser->deleteList(browser->databaseNode, false);
  EXPECT_NE(browser->getSpecialList(kSpecialListDatabase), nullptr);
}

// An empty name makes renameList ask, as addList does, and an empty answer leaves the old name in
// place.
TEST_F(QVNodeBrowserTest, RenamingChangesTheListTheLineAndTheTree) {
  makeBrowser();
  int node = -1;
  int const slot = browser->addList("Before", &node);
  responder.text = "After";
  browser->renameList(node, "");
  EXPECT_EQ(browser->getListSlot(slot).list->name.toStdString(), "After");
  EXPECT_GE(lineNamed("After"), 0);
  // lineNamed looks through the displayed lines while getTreeNode reads the stored node. Both are
  // checked because a rename that reached only one of them would be lost or would show late.
  TBrowserLine line;
  bool expanded = true;
  ASSERT_TRUE(browser->getTreeNode(node, line, expanded));
  EXPECT_EQ(line.name.toStdString(), "After");
  responder.text = "";
  browser->renameList(node, "");
  EXPECT_EQ(browser->getListSlot(slot).list->name.toStdString(), "After") << "cancelled";
  // Folders is not a user list, so even a name given directly is ignored.
  browser->renameList(browser->finderNode, "Nope");
  EXPECT_EQ(lineNamed("Nope"), -1);
}

TEST_F(QVNodeBrowserTest, ExpandingAFolderListsItsSubFoldersOnce) {
  makeBrowser();
  // ExpandNode is a toggle: it opens a closed node and closes an open one. Tests that call it
  // twice rely on this.
  browser->ExpandNode(nodeNamed("Home"));
  int const homeLine = lineNamed("Home");
  EXPECT_TRUE(browser->getDisplayLine(homeLine).expanded);
  auto names = childNames(homeLine);
  // Compared as a set, since the order in which a directory is listed is not what this test is
  // about.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"Desktop", "Music", "Empty"}));

  browser->ExpandNode(nodeNamed("Music"));
  struct Case {
    char const* name;
    int type;
    bool expandable;
    // Type, expandability and icon go together: a folder that can be opened is kFolder with icon
    // 11, one that cannot is kFolderLeaf with icon 9.
    int icon;
  } const cases[] = {{"Rock", T::kFolder, true, 11}, {"Jazz", T::kFolderLeaf, false, 9}, {"Tracks", T::kFolderLeaf, false, 9}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    TBrowserDisplayLine const d = browser->getDisplayLine(lineNamed(c.name));
    EXPECT_EQ(d.line.type, c.type);
    EXPECT_EQ(d.line.expandable, c.expandable);
    EXPECT_EQ(d.line.icon, c.icon);
    EXPECT_EQ(d.line.path.toStdString(), (home / "Music" / c.name).string());
  }
  EXPECT_EQ(childNames(lineNamed("Music")).size(), 3u) << "files are not lines";

  // Collapsing and expanding again reads nothing twice.
  int const count = browser->getDisplayCount();
  browser->ExpandNode(nodeNamed("Home"));
  EXPECT_LT(browser->getDisplayCount(), count);
  browser->ExpandNode(nodeNamed("Home"));
  EXPECT_EQ(browser->getDisplayCount(), count);

  // A leaf folder does not open.
  browser->ExpandNode(nodeNamed("Jazz"));
  EXPECT_FALSE(browser->getDisplayLine(lineNamed("Jazz")).expanded);
}

// Rock was listed as expandable when Music opened, so the click still tries to read it although
// the directory no longer exists. The failure must leave the node closed and not marked as loaded.
TEST_F(QVNodeBrowserTest, AFolderThatCannotBeListedStaysCollapsed) {
  makeBrowser();
  browser->ExpandNode(nodeNamed("Home"));
  browser->ExpandNode(nodeNamed("Music"));
  std::filesystem::remove_all(home / "Music/Rock");  // gone between the listing and the click
  browser->ExpandNode(nodeNamed("Rock"));
  EXPECT_FALSE(browser->getDisplayLine(lineNamed("Rock")).expanded);
  TBrowserLine line;
  bool expanded = true;
  ASSERT_TRUE(browser->getTreeNode(nodeNamed("Rock"), line, expanded));
  EXPECT_EQ(line.childrenLoaded, 0) << "it is tried again next time";
}

// A type-101 folder drops its sub-folders when it closes and reads them again when it opens.
TEST_F(QVNodeBrowserTest, AReloadingFolderDropsItsChildrenOnCollapse) {
  makeBrowser();
  int const node = nodeNamed("Home");
  TBrowserLine line;
  bool expanded = false;
  ASSERT_TRUE(browser->getTreeNode(node, line, expanded));
  // The start-up scan gives Home the type kFolder, so the node is rewritten in the tree before it
  // is opened for the first time.
  line.type = T::kFolderReloaded;
  browser->getTree().SetNode(node, line, false);
  browser->ExpandNode(node);
  EXPECT_EQ(childNames(lineNamed("Home")).size(), 3u);
  browser->ExpandNode(node);
  ASSERT_TRUE(browser->getTreeNode(node, line, expanded));
  EXPECT_EQ(line.childrenLoaded, 0);
  // The children must be gone from the tree itself; counting display lines would not tell dropped
  // children from hidden ones.
  EXPECT_FALSE(browser->getTree().FindNodeRecursive(browser->getTree().GetRoot(), node)->children.size());
  // Created while Home is closed. The first opening showed three folders, so a fourth line can
  // only come from reading the directory again.
  std::filesystem::create_directories(home / "New");
  browser->ExpandNode(node);
  EXPECT_EQ(childNames(lineNamed("Home")).size(), 4u);
}

TEST_F(QVNodeBrowserTest, SelectingALineShowsItsListWithTheDrawModeOfItsKind) {
  makeBrowser();
  browser->listChangedHandler = &listChanged;
  int const user = browser->addList("Mine");
  struct Case {
    std::string line;
    ESpecialListType special;
    // The mode follows the line and not the list: the Folders line shows the finder list with -1,
    // while a single folder's line shows that same list with 0, as the next test checks.
    int drawMode;
  } const cases[] = {
      {getTextName(131).toStdString(), kSpecialListDatabase, 0},
      {getTextName(134).toStdString(), kSpecialListHistory, -1},
      {"Search results", kSpecialListSearch, 0},
      {"Folders", kSpecialListFinder, -1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.line);
    // Cleared for each case, so that the comparison below also catches a change that is reported
    // twice.
    shownSlots().clear();
    browser->SelectNode(nodeNamed(c.line));
    EXPECT_EQ(mainList(), browser->getSpecialList(c.special));
    EXPECT_EQ(mainView->drawMode(), c.drawMode);
    EXPECT_EQ(shownSlots(), std::vector<int>{browser->getSpecialListNo(c.special)});
    EXPECT_EQ(browser->getDisplayLine(browser->getCursorLine()).line.name.toStdString(), c.line);
  }
  browser->SelectNode(nodeNamed("Mine"));
  EXPECT_EQ(mainList(), browser->getListSlot(user).list);
  EXPECT_EQ(mainView->drawMode(), -1);

  // Lines without a list change nothing shown.
  shownSlots().clear();
  browser->SelectNode(nodeNamed("User Lists"));
  EXPECT_TRUE(shownSlots().empty());
}

// A folder line fills the folder list with the folder's own tracks, not its sub-folders'.
TEST_F(QVNodeBrowserTest, SelectingAFolderFillsTheFolderListWithItsTracks) {
  makeBrowser();
  browser->ExpandNode(nodeNamed("Home"));
  browser->ExpandNode(nodeNamed("Music"));
  QVList* finder = browser->getSpecialList(kSpecialListFinder);
  // Tracks comes first on purpose: its two tracks must be gone again when Music, which has none of
  // its own, is selected.
  for (char const* folder : {"Tracks", "Music"}) {
    SCOPED_TRACE(folder);
    browser->SelectNode(nodeNamed(folder));
    EXPECT_EQ(mainList(), finder);
    EXPECT_EQ(mainView->drawMode(), 0);
    int const want = std::string(folder) == "Tracks" ? 2 : 0;
    // The list is filled in the background, so the test polls for up to ten seconds. For Music the
    // wanted count is 0 and the loop ends at once.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (finder->getCount() < want && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives surplus tracks time to arrive. Without this pause, tracks wrongly taken from
    // sub-folders could come in after the check and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(finder->getCount(), want);
  }
}

// Whatever the main view shows meanwhile (a list another action put there, say), choosing the
// Library line again by any of a user's ways shows the library.
TEST_F(QVNodeBrowserTest, AClickADoubleClickOrEnterOnALineShowsItsList) {
  makeBrowser();
  int const mine = browser->addList("Mine");
  QVList* const library = browser->getSpecialList(kSpecialListDatabase);
  int const line = lineNamed(getTextName(131).toStdString());
  ASSERT_GE(line, 0);
  float const y = line * kRowHeight + kRowHeight / 2.0f;
  // Sends an event at that row with button 0, the left one; key matters only for the keyboard
  // case.
  auto event = [&](int code, int key = 0) { browser->executeAction(code, 0, 20, y, 0, key, 0, 0, 0, 0, 0, 0); };
  struct Case {
    char const* how;
    std::function<void()> choose;
  } const cases[] = {
      {"a click", [&] { event(kNodeButtonDown), event(kNodeButtonUp); }},
      {"the second click of a double-click", [&] { event(kNodeDoubleClick); }},
      {"Enter", [&] { event(kNodeKey, kKeyEnter); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.how);
    // The cursor is put on the library's line first and the view is then changed behind the
    // browser's back. The choice therefore does not move the cursor, and the list must be shown
    // all the same.
    browser->SelectNode(browser->getDisplayLine(line).nodeId);
    mainView->changeList(browser->getListSlot(mine).list);
    // Without this the check below would pass even if the choice did nothing.
    ASSERT_NE(mainList(), library);
    c.choose();
    EXPECT_EQ(mainList(), library);
    EXPECT_EQ(browser->getCursorLine(), line);
  }
}

// One run shows a list and closes; the next run, whose library holds what the database kept,
// shows it again when it still exists, and the library otherwise.
TEST_F(QVNodeBrowserTest, TheListShownAtCloseIsShownAgainAtTheNextStart) {
  namespace fs = std::filesystem;
  std::string const tracks = (home / "Music/Tracks").string();
  // Made before any browser exists, so that the first run can list it; its own case removes it
  // between the two runs.
  fs::create_directories(home / "Music/Soon gone");
  // choose and expected are functions because browser is replaced between the runs. They look up
  // nodes and lists when called, whereas a pointer taken from the first run would be dangling in
  // the second.
  struct Case {
    char const* shown;
    std::function<void()> choose;  // in the first run
    std::string key;
    std::function<void()> between;  // what changes before the next start
    bool found;
    std::function<QVList*()> expected;  // in the next run
  } const cases[] = {
      {"the library", [] {}, "library", [] {}, true, [&] { return browser->getSpecialList(kSpecialListDatabase); }},
      {"History", [&] { browser->SelectNode(nodeNamed(getTextName(134).toStdString())); }, "history", [] {}, true,
       [&] { return browser->getSpecialList(kSpecialListHistory); }},
      {"a playlist among others", [&] { browser->SelectNode(nodeNamed("Peak")); }, "list:Peak", [] {}, true,
       [&] { return browser->getListSlot(browser->getListNoFromNodeId(nodeNamed("Peak"))).list; }},
      {"a playlist deleted since", [&] { browser->SelectNode(nodeNamed("Gone")); }, "list:Gone", [] {}, false,
       [&] { return browser->getSpecialList(kSpecialListDatabase); }},
      {"a folder",
       [&] {
         browser->ExpandNode(nodeNamed("Home"));
         browser->ExpandNode(nodeNamed("Music"));
         browser->SelectNode(nodeNamed("Tracks"));
       },
       "folder:" + tracks, [] {}, true, [&] { return browser->getSpecialList(kSpecialListFinder); }},
      {"a folder removed since",
       [&] {
         browser->ExpandNode(nodeNamed("Home"));
         browser->ExpandNode(nodeNamed("Music"));
         browser->SelectNode(nodeNamed("Soon gone"));
       },
       "folder:" + (home / "Music/Soon gone").string(), [&] { fs::remove(home / "Music/Soon gone"); }, false,
       [&] { return browser->getSpecialList(kSpecialListDatabase); }},
      {"search results, which no run keeps", [&] { browser->search("zzz", false, false); }, "library", [] {}, true,
       [&] { return browser->getSpecialList(kSpecialListDatabase); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.shown);
    makeBrowser();
    for (char const* name : {"Warm-up", "Peak", "Gone"}) browser->addList(name);
    // Adding a list selects its line at the next frame. That frame is run here, so that the
    // pending selection cannot override the case's choice.
    browser->forceInitWhenNotVisible();
    browser->SelectNode(nodeNamed(getTextName(131).toStdString()));
    c.choose();
    mainList();
    // The key is "library", "history", "list:" with the name, or "folder:" with the full path.
    // Search results give "library", since they are not kept.
    EXPECT_EQ(browser->shownListKey().toStdString(), c.key);
    // Deleted before between() runs, so the change happens while no browser exists, as it would
    // between two starts.
    delete browser;
    c.between();

    // The next start: the database's lists come first, then the views, then the stored words.
    newBrowser(setup());
    // "Gone" is left out, which is how its case stands for a playlist deleted since. Loading a
    // list this way does not move the cursor.
    for (char const* name : {"Warm-up", "Peak"}) browser->loadListCallback(name, T::kUserList, -1);
    mainView = makeView();
    sideView = makeView();
    browser->setNodePlaylist(mainView, sideView);
    // Called before the first frame, which must then show the stored list. When the key is not
    // found the call returns false and the library is shown as usual.
    EXPECT_EQ(browser->showListByKey(QVString::fromUtf8(c.key)), c.found);
    browser->forceInitWhenNotVisible();
    EXPECT_EQ(mainList(), c.expected());
    TBrowserLine const cursor = browser->getDisplayLine(browser->getCursorLine()).line;
    // All folder lines share the finder list, so the list alone does not tell which folder is
    // shown; the path of the cursor line does.
    if (c.found && c.key.starts_with("folder:")) {
      EXPECT_EQ("folder:" + cursor.path.toStdString(), c.key) << "on the folder's own line, not on Folders";
    } else {
      ASSERT_GE(cursor.listNo, 0);
      EXPECT_EQ(browser->getListSlot(cursor.listNo).list, c.expected()) << "the cursor stands on the shown list's line";
    }
    sideView->forceInitWhenNotVisible();
    EXPECT_EQ(sideView->shownList(), browser->getSpecialList(kSpecialListAutomix));
    if (c.key == "folder:" + tracks) {
      EXPECT_EQ(cursor.name.toStdString(), "Tracks");
      QVList* finder = browser->getSpecialList(kSpecialListFinder);
      // The tracks arrive in the background here as well, hence the same limited wait.
      auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (finder->getCount() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(finder->getCount(), 2) << "the folder's tracks";
    }
    delete browser;
    // The pointer is cleared so that nothing uses the deleted browser before the next one is made.
    browser = nullptr;
  }
  // Words no run writes change nothing.
  makeBrowser();
  // An empty key, two prefixes with nothing after them, an unknown prefix and a path that is not
  // absolute: each must be refused and leave the library on show.
  for (char const* words : {"", "list:", "folder:", "playlist:Peak", "folder:relative/path"}) {
    SCOPED_TRACE(words);
    EXPECT_FALSE(browser->showListByKey(words));
    EXPECT_EQ(mainList(), browser->getSpecialList(kSpecialListDatabase));
  }
}

TEST_F(QVNodeBrowserTest, CursorMoves) {
  makeBrowser();
  int const last = browser->getDisplayCount() - 1;
  struct Case {
    int from;  // -1: no cursor
    int delta;
    int to;
  } const cases[] = {
      {3, 1, 4},      {3, -1, 2},    {0, -1, 0},     {last, 10, last}, {3, 100, last},
      {3, -100, 0},   {3, 150, 3},   {3, -150, 3},   {-1, 150, 0},     {2, 10, last},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " by " << c.delta);
    if (c.from < 0) {
      browser->RescanDisks();  // leaves the cursor on the Database line
      browser->removeFavorite("", -12345);  // and this clears it
    } else {
      browser->SelectNode(browser->getDisplayLine(c.from).nodeId);
    }
    browser->moveCursor(c.delta);
    EXPECT_EQ(browser->getCursorLine(), c.to);
  }
}

// Keys the browser knows are used up by it and the rest go to keyHandler; without a handler such a
// key is reported as not handled.
TEST_F(QVNodeBrowserTest, KeysMoveTheCursorOpenLinesOrGoToTheKeyHandler) {
  makeBrowser();
  // Static because the handler is a lambda without captures and cannot reach an ordinary local. It
  // is cleared since a static keeps its contents when the test is repeated in one process.
  static std::vector<int> handled;
  handled.clear();
  auto key = [&](int k) { return browser->executeAction(kNodeKey, 0, 0, 0, 0, k, 0, 0, 0, 0, 0, 0); };
  EXPECT_FALSE(key('x')) << "no key handler yet";
  browser->keyHandler = [](int k, int, QVDrawNode*) {
    handled.push_back(k);
    return true;
  };
  EXPECT_TRUE(key(kKeyDown));
  EXPECT_EQ(browser->getCursorLine(), 2);
  EXPECT_TRUE(key(kKeyPageDown));
  EXPECT_EQ(browser->getCursorLine(), browser->getDisplayCount() - 1);
  EXPECT_TRUE(key(kKeyHome));
  EXPECT_EQ(browser->getCursorLine(), 0);
  // End, Up and Page Up together: with twelve lines the cursor goes to 11, then 10, then 0. That
  // is 1 + 1 + 10 below the line count, hence the 12.
  EXPECT_TRUE(key(kKeyEnd));
  EXPECT_TRUE(key(kKeyUp));
  EXPECT_TRUE(key(kKeyPageUp));
  EXPECT_EQ(browser->getCursorLine(), browser->getDisplayCount() - 12);
  browser->SelectNode(nodeNamed("Home"));
  EXPECT_TRUE(key(kKeyEnter));
  EXPECT_TRUE(browser->getDisplayLine(lineNamed("Home")).expanded);
  EXPECT_TRUE(key(kKeyBackspace));
  EXPECT_FALSE(browser->getDisplayLine(lineNamed("Home")).expanded);
  EXPECT_TRUE(key('x'));
  // Only the unknown key got through; the cursor keys, Enter and Backspace must not reach the
  // handler as well.
  EXPECT_EQ(handled, std::vector<int>{'x'});
}

// Compares the menu of each line type by item ids, where -1 is a separator. Types without a menu
// give an empty list.
TEST_F(QVNodeBrowserTest, ContextMenusByLineType) {
  std::vector<int> const none, others{100}, database{100}, playlist{110, 120, 130, -1, 100},
      explorer{200, -1, 300, 400, -1, 100}, favorite{210, -1, 300, 400, -1, 100};
  struct Case {
    std::vector<int> types;
    // A reference to one of the vectors above, which must therefore outlive the table.
    std::vector<int> const& ids;
  } const cases[] = {
      {{200, 202}, database},
      {{210}, playlist},
      {{100, 101, 110, 120}, explorer},
      {{111, 121}, favorite},
      {{0, 10, 11, 205, 206, 212, 213, 214, 215, 216}, others},
      {{-1, 1, 201, 300}, none},
  };
  for (auto const& c : cases) {
    for (int type : c.types) {
      SCOPED_TRACE(type);
      std::vector<int> ids;
      for (auto const& item : QVNodeBrowser::menuItemsForLineType(type)) {
        ids.push_back(item.id);
        // Checked in both directions: a separator has no text, and an item with an id has some.
        EXPECT_EQ(item.id == -1, item.text.isEmpty()) << "separators have no label";
      }
      EXPECT_EQ(ids, c.ids);
    }
  }
}

// A right click opens the cursor line's menu at the skin position; the choice runs its command.
TEST_F(QVNodeBrowserTest, RightClickOpensTheMenuOfTheLineUnderThePointer) {
  makeBrowser();
  browser->render(0.016);  // the table learns which rows it shows
  int const row = lineNamed("Home");
  float const y = row * kRowHeight + kRowHeight / 2.0f;
  MenuPick::wanted() = QVNodeBrowser::kCmdAddFavorite;
  // Button 1 is the right one. Press and release are both sent, yet only one menu may open.
  browser->executeAction(kNodeButtonDown, 0, 20, y, 1, 0, 0, 0, 0, 0, 0, 0);
  browser->executeAction(kNodeButtonUp, 0, 20, y, 1, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(browser->getCursorLine(), row);
  ASSERT_EQ(MenuPick::shown().size(), 1u);
  EXPECT_EQ(MenuPick::shown()[0].front().id, QVNodeBrowser::kCmdAddFavorite);
  ASSERT_EQ(browser->getFavoriteCount(), 1);
  EXPECT_EQ(browser->getFavorite(0)->type, T::kFavorite);
}

// Runs the commands through menuItemCallback, without opening a menu. Those the browser carries
// out itself are checked by their effect, the others by what reaches menuCommandHandler.
TEST_F(QVNodeBrowserTest, MenuCommandsActOnTheCursorLine) {
  makeBrowser();
  static std::vector<int> passed;
  passed.clear();
  browser->menuCommandHandler = [](QVNodeBrowser*, int, int command) { passed.push_back(command); };
  browser->ExpandNode(nodeNamed("Home"));
  browser->ExpandNode(nodeNamed("Music"));
  // The command acts on the line under the cursor, so the line has to be selected first.
  auto run = [&](std::string const& line, int command) {
    browser->SelectNode(nodeNamed(line));
    browser->menuItemCallback(0, command);
  };

  responder.text = "From menu";
  run("Folders", QVNodeBrowser::kCmdNewList);
  EXPECT_GE(lineNamed("From menu"), 0);
  responder.text = "Renamed";
  run("From menu", QVNodeBrowser::kCmdRenameList);
  EXPECT_GE(lineNamed("Renamed"), 0);
  // Exporting, id 130, and the unknown id 777 are handed on to the handler in the order they were
  // given.
  run("Renamed", QVNodeBrowser::kCmdExportList);
  run("Renamed", 777);
  EXPECT_EQ(passed, (std::vector<int>{130, 777}));
  run("Renamed", QVNodeBrowser::kCmdDeleteList);
  EXPECT_EQ(lineNamed("Renamed"), -1);
  run("Folders", QVNodeBrowser::kCmdDeleteList);  // not a list: nothing
  EXPECT_GE(lineNamed("Folders"), 0);

  run("Jazz", QVNodeBrowser::kCmdAddFavorite);
  run("Rock", QVNodeBrowser::kCmdAddFavorite);
  // A favorite keeps whether its folder can be opened: Jazz, a leaf, becomes kFavoriteLeaf, and
  // Rock becomes kFavorite.
  ASSERT_EQ(browser->getFavoriteCount(), 2);
  EXPECT_EQ(browser->getFavorite(0)->type, T::kFavoriteLeaf);
  EXPECT_EQ(browser->getFavorite(1)->type, T::kFavorite);
  EXPECT_EQ(childNames(lineNamed("Favorites")), (std::vector<std::string>{"Jazz", "Rock"}));
  // Jazz now has two lines, one under Music and one under Favorites, so it is picked by position:
  // the first child stands right below its parent.
  browser->SelectNode(browser->getDisplayLine(lineNamed("Favorites") + 1).nodeId);
  browser->menuItemCallback(0, QVNodeBrowser::kCmdRemoveFavorite);
  EXPECT_EQ(childNames(lineNamed("Favorites")), (std::vector<std::string>{"Rock"}));
  EXPECT_EQ(browser->getFavoriteCount(), 1);

  // Drops the questions asked so far, so that just the two messages of the next commands are
  // compared.
  responder.asked.clear();
  run("Tracks", QVNodeBrowser::kCmdNewListFromFolder);
  EXPECT_GE(lineNamed("Tracks"), 0);
  EXPECT_EQ(childNames(lineNamed("User Lists")), (std::vector<std::string>{"Tracks"}));
  run("Tracks", QVNodeBrowser::kCmdAddFolderToDatabase);
  EXPECT_EQ(responder.asked, (std::vector<std::string>{"inform:" + getTextName(121).toStdString(),
                                                       "inform:" + getTextName(120).toStdString()}));
  // The reserved commands must change no line and must not be passed on either, which is why
  // passed still holds two entries at the end.
  int const lines = browser->getDisplayCount();
  run("Tracks", QVNodeBrowser::kCmdReserved500);
  run("Tracks", QVNodeBrowser::kCmdReserved510);
  EXPECT_EQ(browser->getDisplayCount(), lines);
  EXPECT_EQ(passed.size(), 2u);
}

// For the type of a special list the callback returns the list that already exists, whatever name
// is given; for 210 it makes a user list; for the other types tried here it returns null.
TEST_F(QVNodeBrowserTest, TheDatabaseLoadAsksForListsByType) {
  makeBrowser();
  struct Case {
    int type;
    ESpecialListType special;  // kSpecialListNone: no list
  } const cases[] = {
      {10, kSpecialListFinder},  {200, kSpecialListDatabase}, {202, kSpecialListHistory}, {212, kSpecialListAutomix},
      {215, kSpecialListSearch}, {213, kSpecialListNone},     {214, kSpecialListNone},    {216, kSpecialListNone},
      {0, kSpecialListNone},     {999, kSpecialListNone},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.type);
    QVList* got = browser->loadListCallback("stored", c.type, 3);
    EXPECT_EQ(got, c.special == kSpecialListNone ? nullptr : browser->getSpecialList(c.special));
  }
  // Remembered because loading stored lists must not move the cursor, unlike a list the user adds.
  int const cursor = browser->getCursorLine();
  QVList* user = browser->loadListCallback("Stored list", 210, 3);
  ASSERT_NE(user, nullptr);
  // The third argument of the callback ends up as the list's subtype.
  EXPECT_EQ(user->subtype, 3);
  EXPECT_TRUE(user->persistent);
  EXPECT_EQ(childNames(lineNamed("User Lists")), std::vector<std::string>{"Stored list"});
  EXPECT_EQ(browser->getCursorLine(), cursor) << "not selected";
}

// The answer -1 covers a node without a list, a negative id and an id that no node has, so callers
// need one check for all of them.
TEST_F(QVNodeBrowserTest, ListSlotsOfNodes) {
  makeBrowser();
  LogCapture log;
  EXPECT_EQ(browser->getListNoFromNodeId(browser->databaseNode), browser->getSpecialListNo(kSpecialListDatabase));
  EXPECT_EQ(browser->getListNoFromNodeId(browser->userListsNode), -1);
  EXPECT_EQ(browser->getListNoFromNodeId(-4), -1);
  EXPECT_EQ(browser->getListNoFromNodeId(99999), -1);
  EXPECT_EQ(log.lines("ERROR: getnode nodeId=-4"), 1);
  EXPECT_EQ(log.lines("ERROR: getnode stop (-1)"), 1);
  EXPECT_EQ(browser->getSpecialListType(-1), kSpecialListNone);
}

// A node out of sight is shown by opening its ancestors; a node that is gone ends the
// selection without moving the cursor.
TEST_F(QVNodeBrowserTest, SelectingANodeWithoutALineOpensItsAncestorsOrGivesUp) {
  makeBrowser();
  browser->ExpandNode(nodeNamed("Home"));
  browser->ExpandNode(nodeNamed("Music"));
  // The id is taken while the line is visible, since nodes are found by the names of their lines.
  int const rock = nodeNamed("Rock");
  browser->ExpandNode(nodeNamed("Home"));  // closed again
  ASSERT_EQ(lineNamed("Rock"), -1);
  browser->SelectNode(rock);
  ASSERT_GE(lineNamed("Rock"), 0);
  EXPECT_EQ(browser->getCursorLine(), lineNamed("Rock"));

  int const cursor = browser->getCursorLine();
  // Removed from the tree directly, so the browser is not told. Selecting the stale id, or one
  // that was never given out, must end without touching the cursor.
  browser->getTree().DeleteNodeAndChildren(rock);
  browser->SelectNode(rock);
  browser->SelectNode(123456);
  EXPECT_EQ(browser->getCursorLine(), cursor);
}

// Guards against limits on the number of children or lines, and against lines being lost when one
// folder is very large.
TEST_F(QVNodeBrowserTest, TwentyThousandSubFoldersAllShow) {
  constexpr int kFolders = 20000;
  std::filesystem::path const many = home / "Many";
  std::filesystem::create_directory(many);
  for (int i = 0; i < kFolders; ++i) std::filesystem::create_directory(many / std::to_string(i));
  makeBrowser();
  browser->ExpandNode(nodeNamed("Home"));
  browser->ExpandNode(nodeNamed("Many"));
  EXPECT_EQ(childNames(lineNamed("Many")).size(), (size_t)kFolders);
  // The twelve start-up lines and Home's own children come on top of the 20000, so the total must
  // exceed this sum.
  EXPECT_GT(browser->getDisplayCount(), kFolders + 11);
  // 100 means the last line and not a hundred lines further, which only a tree this long can tell
  // apart.
  browser->moveCursor(100);
  EXPECT_EQ(browser->getCursorLine(), browser->getDisplayCount() - 1);
}

// Odd rows in the first line colour, even rows in the second, the cursor row framed.
TEST_F(QVNodeBrowserTest, RowsAlternateColoursAndTheCursorRowIsFramed) {
  makeBrowser();
  CQVParameterList attrs;
  attrs.Add("width", "200");
  attrs.Add("height", "400");
  // The row height must be the fixture's, since the pixel positions below assume it.
  attrs.Add("linesize", std::to_string(kRowHeight).c_str());
  attrs.Add("linecolor1", "#ff0000");
  attrs.Add("linecolor2", "#00ff00");
  attrs.Add("cursorcolor", "#0000ff");
  browser->refreshCoordinates(&attrs);
  browser->render(0.016);
  auto const& rows = browser->getTableView()->usedRows();
  ASSERT_GE(rows.size(), 3u);
  for (QVTableViewRow* r : rows) {
    // Three rows are enough to see both colours and the one framed row.
    if (r->index > 2) break;
    SCOPED_TRACE(r->index);
    // Row 10 of the canvas, 195 pixels from the left, at four bytes per pixel: near the right end
    // of the 200 wide row, away from the text and inside the frame.
    unsigned char const* mid = r->canvas->getDataAlwaysInRGBA(true) + (r->canvas->getWidth() * 10 + 195) * 4;
    bool const odd = r->index % 2;
    EXPECT_EQ(mid[0], odd ? 255 : 0);
    EXPECT_EQ(mid[1], odd ? 0 : 255);
    // The leftmost pixel of the same height, where the cursor's frame runs. Neither line colour
    // has any blue, so blue here comes from the frame.
    unsigned char const* corner = r->canvas->getDataAlwaysInRGBA(true) + (r->canvas->getWidth() * 10) * 4;
    EXPECT_EQ(corner[2] > 128, r->index == 1) << "the cursor is on the Database line";
  }
}

}  // namespace

namespace {

// The render thread draws and does the deferred work while the main thread changes the tree;
// run under the thread sanitizer too.
TEST_F(QVNodeBrowserTest, RenderThreadAndMainThreadShareTheBrowser) {
  makeBrowser();
  // Atomic because the main thread writes it while the render thread reads it.
  std::atomic<bool> done{false};
  std::thread render([&] {
    while (!done) {
      browser->render(0.016);
      browser->forceInitWhenNotVisible();
    }
  });
  for (int i = 0; i < 50; ++i) {
    int node = -1;
    browser->addList(QVString::fromUtf8("List " + std::to_string(i)), &node);
    // Being a toggle, this opens and closes Home in turn, so the tree keeps growing and shrinking
    // under the render thread.
    browser->ExpandNode(nodeNamed("Home"));
    browser->moveCursor(i % 2 ? 3 : -2);
    if (i % 3 == 0) browser->deleteList(node, false);
  }
  done = true;
  // The render thread must have ended before the result is read and before the fixture is taken
  // down.
  render.join();
  // Every third list, i = 0, 3, ... 48, was deleted again: 17 of 50, which leaves 33.
  EXPECT_EQ(childNames(lineNamed("User Lists")).size(), 33u);
}

}  // namespace

namespace {

TEST_F(QVNodeBrowserTest, FocusDragAndOtherEvents) {
  makeBrowser();
  // Static for the same reason as the key list above: the handler captures nothing.
  static std::vector<int> focus;
  focus.clear();
  browser->focusHandler = [](int value, int callbackId, int, QVDrawNode*) {
    focus.push_back(value);
    // The callback id is the browser's own and must come back unchanged with each focus event.
    EXPECT_EQ(callbackId, 7);
  };
  auto event = [&](int code, int button = 0) {
    return browser->executeAction(code, 0, 10, 10, button, 0, 0, 0, 0, 0, 0, 0);
  };
  LogCapture log;
  EXPECT_TRUE(event(kNodeFocusGained));
  EXPECT_TRUE(event(kNodeFocusLost));
  EXPECT_EQ(focus, (std::vector<int>{1, 0}));
  EXPECT_TRUE(event(kNodeDragEnters));
  EXPECT_TRUE(event(kNodeDragLeaves));
  EXPECT_EQ(log.lines("browser mt_DRAGDROP_ENTER"), 1);
  EXPECT_EQ(log.lines("browser mt_DRAGDROP_LEAVE"), 1);
  EXPECT_TRUE(event(kNodeDoubleClick));
  // Of the buttons tried in these tests only the left and right ones are used; for the middle one
  // the event is reported as not handled.
  EXPECT_FALSE(event(kNodeButtonDown, 2)) << "the middle button";
  EXPECT_FALSE(event(kNodeMidi));
  EXPECT_TRUE(browser->canHaveKBFocus());
}

}  // namespace

#include "actions_dj/ActionVocabulary.h"
#include "tests/support/SkinFiles.h"

namespace {

TEST_F(QVNodeBrowserTest, TheSkinsBrowserElementMakesABrowser) {
  // A manager of its own, with its node factory left as it is, because the test is about which
  // class that factory makes.
  QVNodeManager all;
  all.initializeAllNodes();
  // dynamic_cast gives null both for a missing node and for one of another class, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<QVNodeBrowser*>(all.tableNode(GetActionIndex("browser"))), nullptr);
}

// Icons come from the skin picture's strip: index n at iconx + n x (iconsize + iconspace).
TEST_F(QVNodeBrowserTest, LineIconsAreCopiedFromTheSkinPicture) {
  // An opaque grey picture of 64 x 16 pixels, four bytes each; the loop below sets just the alpha
  // bytes.
  std::vector<uint8_t> strip(64 * 16 * 4, 128);
  for (size_t i = 3; i < strip.size(); i += 4) strip[i] = 255;
  // Paints icon 1 red: with 4 pixel icons and no space between them, index 1 covers x 4 to 7,
  // while index 2 starts at 8 and stays grey.
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 8; ++x) {
      uint8_t* p = &strip[(y * 64 + x) * 4];
      p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    }
  ASSERT_TRUE(writePngFile(dir.file("skin.png"), strip, 64, 16));
  writeFileText(dir.file("layout.xml"), skinLayoutText("", ""));
  // No nodes are wanted from the layout, so the factory returns null for each one asked for.
  manager.setNodeFactory([](QVNodeManager*, int, int, int, float) -> QVDrawNode* { return nullptr; });
  manager.initializeAllNodes();  // only the root, which a layout needs
  ASSERT_TRUE(manager.loadSkin(dir.file("layout.xml").c_str(), dir.file("skin.png").c_str(), 1280, 800));
  makeBrowser();
  CQVParameterList attrs;
  attrs.Add("width", "200");
  attrs.Add("height", "400");
  attrs.Add("linesize", std::to_string(kRowHeight).c_str());
  attrs.Add("iconx", "0");
  attrs.Add("icony", "0");
  attrs.Add("iconsize", "4");
  browser->refreshCoordinates(&attrs);
  browser->render(0.016);
  auto const& rows = browser->getTableView()->usedRows();
  ASSERT_GE(rows.size(), 3u);
  // Reads one pixel of a row's canvas as red, green and blue; alpha is left out of the comparison.
  auto pixel = [&](int row, int x, int y) {
    QVDrawContext& c = *rows[row]->canvas;
    unsigned char const* p = c.getDataAlwaysInRGBA(true) + (y * c.getWidth() + x) * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Depth 1: the icon's corner is at (18, 6).
  EXPECT_EQ(pixel(1, 19, 7), (std::vector<int>{255, 0, 0})) << "the Database line's icon 1";
  EXPECT_EQ(pixel(2, 19, 7), (std::vector<int>{128, 128, 128})) << "the Special Lists line's icon 2";
  EXPECT_NE(pixel(0, 9, 7), (std::vector<int>{255, 0, 0})) << "the root has no icon";
}

}  // namespace

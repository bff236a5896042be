// The browser's favourites and their file, the search, the stored expanded states, the
// plug-in hooks and the drops of tracks onto list lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "common/UserNotices.h"
#include "common/XMLHelpers.h"
#include "gui_nodes/QVBrowserPlugin.h"
#include "gui_nodes/QVDragDropData.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "tests/gui_nodes/BrowserFixture.h"

namespace {

namespace T = QVBrowserLineType;
using QVNodeBrowserFavoritesTest = BrowserFixture;

// The header is taken from the XML helper itself, so the expected text below follows that helper
// instead of spelling the header out.
std::string favoritesHeader() {
  std::ostringstream out;
  writeXmlHeaderUTF8(out);
  return out.str();
}

// Goes the whole way round: add, save, compare the file byte for byte, then load it into a second
// browser and compare the table and the tree.
TEST_F(QVNodeBrowserFavoritesTest, TheFavoritesFileInTableOrderWithEscapedNamesAndPaths) {
  makeBrowser();
  // With its prefix the path has 3007 characters; it must reach the file and come back uncut.
  std::string const longPath = "/music/" + std::string(3000, 'x');
  browser->addFavorite("Rock & \"Roll\"", QVString::fromUtf8((home / "Music/Rock").string()), T::kFavorite, 0, 0);
  browser->addFavorite(QVString::fromUtf8("Caf\xC3\xA9 <late>"), "/music/caf\xC3\xA9", T::kFavoriteLeaf, 0, 0);
  browser->addFavorite("Long", QVString::fromUtf8(longPath), T::kFavorite, 0, 0);
  std::string const file = dir.file("favorites.xml");
  browser->saveFavorites(QVString::fromUtf8(file));
  // Markup characters are written as entities, while the accented letter stays as its two UTF-8
  // bytes. Type 121 is written for kFavorite and 111 for kFavoriteLeaf. The entries keep the order
  // in which they were added.
  std::string const expected = favoritesHeader() + "<favorites version=\"1\">\n" +
                               "<fav name=\"Rock &amp; &quot;Roll&quot;\" path=\"" + (home / "Music/Rock").string() +
                               "\" type=\"121\" />\n"
                               "<fav name=\"Caf\xC3\xA9 &lt;late&gt;\" path=\"/music/caf\xC3\xA9\" type=\"111\" />\n"
                               "<fav name=\"Long\" path=\"" + longPath + "\" type=\"121\" />\n"
                               "</favorites>\n";
  EXPECT_EQ(readFileText(file), expected);
  if (readFileText(file) != expected) writeFileText(file + ".actual", readFileText(file));

  // Saving empties the table; removing afterwards only takes the line away.
  EXPECT_EQ(browser->getFavoriteCount(), 0);
  // The save emptied the table but not the tree, so the line can still be found by its name.
  int const line = lineNamed("Long");
  ASSERT_GE(line, 0);
  // No table entry matches the path any more; the node id is what identifies the line to take
  // away.
  browser->removeFavorite(QVString::fromUtf8(longPath), browser->getDisplayLine(line).nodeId);
  EXPECT_EQ(lineNamed("Long"), -1);

  // Read back by another browser: the same favourites in the same order.
  delete browser;
  // Cleared so that no pointer to the deleted browser is left while the next one is made.
  browser = nullptr;
  makeBrowser();
  browser->loadFavorites(QVString::fromUtf8(file));
  ASSERT_EQ(browser->getFavoriteCount(), 3);
  EXPECT_EQ(browser->getFavorite(0)->name.toStdString(), "Rock & \"Roll\"");
  EXPECT_EQ(browser->getFavorite(1)->path.toStdString(), "/music/caf\xC3\xA9");
  EXPECT_EQ(browser->getFavorite(1)->type, T::kFavoriteLeaf);
  EXPECT_EQ(browser->getFavorite(2)->path.toStdString(), longPath);
  EXPECT_EQ(childNames(lineNamed("Favorites")),
            (std::vector<std::string>{"Rock & \"Roll\"", "Caf\xC3\xA9 <late>", "Long"}));
  // A favourite with sub-folders opens; one without does not.
  EXPECT_TRUE(browser->getDisplayLine(lineNamed("Rock & \"Roll\"")).line.expandable);
  EXPECT_FALSE(browser->getDisplayLine(lineNamed("Long")).line.expandable);
}

// A favourites file that cannot be read must not be lost: saving without changes leaves it alone,
// and saving after a change puts a copy beside it first. The log and the user notices are counted
// separately, since a repeated load is told to the user once only.
TEST_F(QVNodeBrowserFavoritesTest, FilesThatCannotBeReadAreLoggedAndKept) {
  makeBrowser();
  LogCapture log;
  browser->loadFavorites(QVString::fromUtf8(dir.file("none.xml")));
  EXPECT_EQ(log.lines("loadFavorites xml file not found"), 1);

  std::string const broken = dir.file("broken.xml");
  std::string const wrongRoot = dir.file("wrong.xml");
  // This one is cut off inside a tag; the next is well-formed XML but has the wrong root element.
  // Both count as damaged.
  writeFileText(broken, "<favorites version=\"1\"><fav name=\"a\"");
  writeFileText(wrongRoot, "<lists><fav name=\"a\" path=\"/a\" type=\"111\" /></lists>");
  // Throws away notices raised so far, so that each round below counts its own.
  takeUserNotices();
  for (auto const& f : {broken, wrongRoot}) {
    browser->loadFavorites(QVString::fromUtf8(f));
    // The table is empty at this point, so writing it out would replace the user's damaged file
    // with an empty list.
    browser->saveFavorites(QVString::fromUtf8(f));  // shutdown with nothing new
    std::vector<std::string> const notices = takeUserNotices();
    ASSERT_EQ(notices.size(), 1u) << "the user hears of each damaged file";
    EXPECT_NE(notices[0].find(f), std::string::npos) << notices[0];
  }
  EXPECT_EQ(log.lines("loadFavorites xml file not loaded"), 2);
  EXPECT_EQ(browser->getFavoriteCount(), 0);
  EXPECT_EQ(readFileText(broken), "<favorites version=\"1\"><fav name=\"a\"") << "left as it is";

  // Loaded again: told once only. A favourite added meanwhile is saved, and the damaged file is
  // kept as a copy beside it first.
  std::string const wrongText = readFileText(wrongRoot);
  browser->loadFavorites(QVString::fromUtf8(wrongRoot));
  EXPECT_TRUE(takeUserNotices().empty());
  browser->addFavorite("New", "/new", T::kFavorite, 0, 1);
  browser->saveFavorites(QVString::fromUtf8(wrongRoot));
  // The new favourite is in the file under the original name, which shows that the save replaced
  // the damaged text.
  EXPECT_NE(readFileText(wrongRoot).find("name=\"New\""), std::string::npos);
  int copies = 0;
  for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
    // The copy's name goes on after this prefix with a part the test does not know, so the folder
    // is searched for names that start with it.
    if (entry.path().filename().string().rfind("wrong.xml.unreadable-", 0) != 0) continue;
    ++copies;
    EXPECT_EQ(readFileText(entry.path().string()), wrongText);
  }
  EXPECT_EQ(copies, 1);

  // Only name, path and type are read; other elements are skipped.
  std::string const extra = dir.file("extra.xml");
  writeFileText(extra,
                "<favorites version=\"1\"><note/><fav name=\"n\" path=\"/p\" type=\"111\" colour=\"red\" />"
                "<fav path=\"/q\" type=\"121\" /></favorites>");
  browser->loadFavorites(QVString::fromUtf8(extra));
  // The save above left the table empty, so the two entries are this file's; the note element adds
  // none. A missing name is read as an empty one instead of dropping the entry.
  ASSERT_EQ(browser->getFavoriteCount(), 2);
  EXPECT_EQ(browser->getFavorite(0)->name.toStdString(), "n");
  EXPECT_EQ(browser->getFavorite(1)->name.toStdString(), "");
  EXPECT_EQ(browser->getFavorite(1)->type, T::kFavorite);
}

TEST_F(QVNodeBrowserFavoritesTest, TheTableHoldsOneHundredAndTwentyEight) {
  makeBrowser();
  // Tries five more than the table holds. Entries with the same name and path are not merged: each
  // takes a place until the table is full, and the ones refused get no tree line either.
  for (int i = 0; i < QVNodeBrowser::kMaxFavorites + 5; ++i) browser->addFavorite("f", "/f", T::kFavorite, 0, 1);
  EXPECT_EQ(browser->getFavoriteCount(), QVNodeBrowser::kMaxFavorites);
  EXPECT_EQ(childNames(lineNamed("Favorites")).size(), (size_t)QVNodeBrowser::kMaxFavorites);
}

// The node selected before the first search is remembered across later searches and forgotten when
// the search ends. The search results have a list of their own, which the main view shows
// meanwhile.
TEST_F(QVNodeBrowserFavoritesTest, SearchRemembersWhereItStartedUntilItEnds) {
  makeBrowser();
  TQVDatabaseTrack t;
  // Unusual words in the title and artist keep other tracks from matching, so a count of exactly 1
  // is meaningful.
  t.tag(TagFieldTypes::fnam) = "/nowhere/browser-search-zebra.mp3";
  t.tag(TagFieldTypes::titl) = "Zebrafinch Blues";
  t.tag(TagFieldTypes::arti) = "Quokka";
  QVDatabase::getInstance()->addOrUpdate(&t);
  QVList* results = browser->getSpecialList(kSpecialListSearch);

  // addList returns the new node's id through a pointer; wrapping the call in a lambda lets the id
  // be const.
  int const mine = [&] {
    int node = -1;
    browser->addList("Mine", &node);
    return node;
  }();
  browser->SelectNode(mine);
  browser->exitSearch(false);  // Escape with no search running
  EXPECT_EQ(browser->getDisplayLine(browser->getCursorLine()).nodeId, mine) << "the shown list stays";
  EXPECT_EQ(browser->shownListKey().toStdString(), "list:Mine");
  browser->search("Zebrafinch", false, false);
  QVDatabase::getInstance()->finishQueries();  // searches run on the database's worker
  EXPECT_EQ(results->getCount(), 1);
  EXPECT_EQ(mainList(), results);
  EXPECT_EQ(browser->getNodeBeforeSearch(), mine);
  // The words come from two fields, artist and title, and are given in lower case, so this matches
  // across fields and without regard to case.
  browser->search("quokka zebrafinch", true, false);
  QVDatabase::getInstance()->finishQueries();
  EXPECT_EQ(results->getCount(), 1) << "word-wise, in any order";
  EXPECT_EQ(browser->getNodeBeforeSearch(), mine) << "the first search's node is kept";
  browser->search("nothing like it", false, true);  // the streaming service: nothing happens
  // The count is still that of the previous search: the results were neither cleared nor replaced.
  EXPECT_EQ(results->getCount(), 1);
  browser->exitSearch(false);
  EXPECT_EQ(browser->getDisplayLine(browser->getCursorLine()).nodeId, mine);
  EXPECT_EQ(browser->getNodeBeforeSearch(), -1);
  EXPECT_EQ(browser->shownListKey().toStdString(), "list:Mine") << "what the next start shows";

  browser->search("Zebrafinch", false, false);
  // Passing true selects the Database, even though the node of the user list was remembered.
  browser->exitSearch(true);
  EXPECT_EQ(browser->getDisplayLine(browser->getCursorLine()).nodeId, browser->databaseNode);
  browser->exitSearch(false);  // nothing remembered: the Database
  EXPECT_EQ(mainList(), browser->getSpecialList(kSpecialListDatabase));
}

// Opening and closing set a state instead of flipping it, so a stored value can be applied more
// than once. The state is read from the displayed lines, which is why a node under a closed root
// counts as not expanded.
TEST_F(QVNodeBrowserFavoritesTest, SpecialNodesOpenAndCloseAsStored) {
  makeBrowser();
  struct Case {
    ESpecialNodeType type;
    int node;
  } const cases[] = {{kSpecialNodeUserLists, browser->userListsNode},
                     {kSpecialNodeFavorites, browser->favoritesNode},
                     {kSpecialNodeFinder, browser->finderNode}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_TRUE(browser->getIsSpecialNodeExpanded(c.type));
    browser->expandOrCollapseSpecialNode(c.type, false);
    EXPECT_FALSE(browser->getIsSpecialNodeExpanded(c.type));
    browser->expandOrCollapseSpecialNode(c.type, false);
    EXPECT_FALSE(browser->getIsSpecialNodeExpanded(c.type)) << "asking twice does not toggle back";
  }
  // Under a closed root nothing shows: only the tree's flag changes, and it shows later.
  TBrowserLine root;
  bool expanded = false;
  // GetNode copies the root's line out and SetNode writes the same line back, so the expanded flag
  // is all that changes.
  browser->getTree().GetNode(browser->rootNode, root, expanded);
  browser->getTree().SetNode(browser->rootNode, root, false);
  browser->forceInitWhenNotVisible();
  browser->removeFavorite("", -1);  // marks the tree changed
  // The loop above left the Finder closed. Opening it here changes the tree, but the answer stays
  // false until the root is open and the displayed lines are built again.
  browser->expandOrCollapseSpecialNode(kSpecialNodeFinder, true);
  EXPECT_FALSE(browser->getIsSpecialNodeExpanded(kSpecialNodeFinder)) << "not displayed";
  browser->getTree().SetNode(browser->rootNode, root, true);
  browser->removeFavorite("", -1);
  EXPECT_TRUE(browser->getIsSpecialNodeExpanded(kSpecialNodeFinder));
  EXPECT_FALSE(browser->getIsSpecialNodeExpanded(kSpecialNodePluginITunes)) << "no such node";
  // There is no streaming node in this browser; the call just has to return without harm.
  browser->expandOrCollapseSpecialNode(kSpecialNodePluginStreaming, true);
}

// Writes its tag and the name of each hook into a list that several plug-ins share, so that one
// comparison shows the order of calls across all of them.
struct RecordingPlugin : QVBrowserPlugin {
  RecordingPlugin(QVNodeBrowser* b, std::string tag, std::vector<std::string>& calls, int id)
      : QVBrowserPlugin(b), tag_(std::move(tag)), calls_(calls), id_(id) {}
  QVString getName() override { return "recording"; }
  int getPluginId() override { return id_; }
  // The tag becomes the line's name, by which the tests find it, and the line carries a pointer
  // back to the plug-in.
  void init(int parent) override {
    TBrowserLine line;
    line.name = QVString::fromUtf8(tag_);
    line.type = T::kPlugin;
    line.plugin = this;
    nodeId = browser->getTree().AddNode(line, true, parent);
    calls_.push_back(tag_ + " init");
  }
  void initPreDBLoad(int root) override { calls_.push_back(tag_ + " preload " + std::to_string(root)); }
  void initPostDBLoad(int) override { calls_.push_back(tag_ + " postload"); }
  void deinitPreDBSave() override { calls_.push_back(tag_ + " presave"); }
  void deinitPostDBSave() override { calls_.push_back(tag_ + " postsave"); }
  // Only a right click records its x position, cut to whole pixels; a left click records no
  // position.
  void clicked(int, bool right, float x, float) override {
    calls_.push_back(tag_ + (right ? " right " + std::to_string((int)x) : " left"));
  }
  std::string tag_;
  std::vector<std::string>& calls_;
  int id_;
};

TEST_F(QVNodeBrowserFavoritesTest, PluginHooksInSlotOrderAndPluginBranches) {
  makeBrowser();
  std::vector<std::string> calls;
  // Slot 3 is filled before slot 1, so the order checked below can only come from the slots, not
  // from the order of installation.
  browser->installPlugin(3, std::make_unique<RecordingPlugin>(browser, "three", calls, kBrowserPluginStreaming));
  browser->installPlugin(1, std::make_unique<RecordingPlugin>(browser, "one", calls, kBrowserPluginITunes));
  // Drops the records that installing made, such as those of init.
  calls.clear();
  browser->loadPluginsPre();
  browser->loadPluginsPost();
  browser->closePluginsPre();
  browser->closePluginsPost();
  // Each stage runs through all plug-ins before the next stage begins. The 0 is the root argument
  // given to the preload hook.
  EXPECT_EQ(calls, (std::vector<std::string>{"one preload 0", "three preload 0", "one postload", "three postload",
                                             "one presave", "three presave", "one postsave", "three postsave"}));
  EXPECT_EQ(browser->getPluginNodeId(kBrowserPluginITunes), nodeNamed("one"));
  EXPECT_EQ(browser->getPluginNodeId(kBrowserPluginStreaming), nodeNamed("three"));

  // A plug-in line's clicks are the plug-in's: no menu of the browser's own.
  calls.clear();
  // The list was emptied before this selection, so a click that the selection itself reports to
  // the plug-in is counted too.
  browser->SelectNode(nodeNamed("one"));
  browser->render(0.016);
  float const y = lineNamed("one") * kRowHeight + kRowHeight / 2.0f;
  browser->executeAction(kNodeButtonDown, 0, 20, y, 1, 0, 0, 0, 0, 0, 0, 0);
  browser->executeAction(kNodeButtonUp, 0, 20, y, 1, 0, 0, 0, 0, 0, 0, 0);
  // The right button also selects the row under it, which the plug-in hears as a click first.
  EXPECT_EQ(calls, (std::vector<std::string>{"one left", "one left", "one right 20"}));
  EXPECT_TRUE(MenuPick::shown().empty());

  browser->removePlugin(kBrowserPluginStreaming);
  EXPECT_EQ(lineNamed("three"), -1);
  EXPECT_EQ(browser->getCursorLine(), 1);
  // A removed plug-in answers like one that was never installed, while the other one keeps its
  // expanded branch.
  EXPECT_EQ(browser->getIsSpecialNodeExpanded(kSpecialNodePluginStreaming), false);
  EXPECT_TRUE(browser->getIsSpecialNodeExpanded(kSpecialNodePluginITunes));
}

// Adds a user list named Target to the browser, and a playlist view showing a list of three
// tracks, from which the drags start.
class BrowserDropTest : public BrowserFixture {
 protected:
  void SetUp() override {
    BrowserFixture::SetUp();
    makeBrowser();
    browser->addList("Target", &target);
    browser->render(0.016);
    source = makeView();
    shownBySource = makeList(3);
    source->changeList(shownBySource);
    // The view is not rendered in these tests, so it is made to take up its list here.
    source->forceInitWhenNotVisible();
  }
  // Builds the data of a drag of row 1, the middle one of the three, as if it had started in the
  // given node.
  TQVDragDropData drag(char const* kind, QVDrawNode* from) {
    TQVDragDropData d;
    // The shorter of the two lengths is copied, so a longer word would be cut instead of running
    // past the tag.
    std::memcpy(d.kind, kind, std::min(std::strlen(kind), sizeof d.kind));  // zero padded, as the tag is
    d.source = from;
    TQVListTrack row;
    shownBySource->getRowData(1, &row);
    d.trackId = row.id;
    return d;
  }
  // A name that is not displayed gives line -1 and so a y of minus half a row, above the first
  // line.
  float yOf(std::string const& line) { return lineNamed(line) * kRowHeight + kRowHeight / 2.0f; }
  // Can be null for a line without a list, such as a folder, so the table test checks before
  // counting.
  QVList* listOf(std::string const& line) { return browser->getListSlot(browser->getDisplayLine(lineNamed(line)).line.listNo).list; }

  int target = -1;
  QVNodePlaylist* source = nullptr;
  QVList* shownBySource = nullptr;
};

TEST_F(BrowserDropTest, WhichDropsAreAccepted) {
  QVDrawNode plain(&manager, nullptr, 1, 0, 0, -1);
  // A second view, showing the very list that is dropped on: a list must not be dropped onto
  // itself.
  QVNodePlaylist* showingTarget = makeView();
  showingTarget->changeList(listOf("Target"));
  showingTarget->forceInitWhenNotVisible();
  // Built-in lines are found by their looked-up label, so the test does not depend on the wording
  // in use.
  std::string const db = getTextName(131).toStdString();
  struct Case {
    char const* what;
    std::string line;
    char const* kind;
    QVDrawNode* from;
    bool accepted;
  } const cases[] = {
      {"onto the Database", db, "trackid", source, true},
      {"onto a user list", "Target", "trackid", source, true},
      {"onto History", getTextName(134).toStdString(), "trackid", source, false},
      {"onto a folder", "Home", "trackid", source, false},
      {"from the browser itself", "Target", "trackid", browser, false},
      {"from another kind of node", "Target", "trackid", &plain, false},
      {"onto the list the source shows", "Target", "trackid", showingTarget, false},
      {"of another kind", "Target", "file", source, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    TQVDragDropData d = drag(c.kind, c.from);
    QVList* list = listOf(c.line);
    int const before = list ? list->getCount() : 0;
    // The last argument true only asks whether the drop would be accepted, so the track count must
    // stay the same even where the answer is yes.
    EXPECT_EQ(browser->dropCallback(&d, 20, yOf(c.line), true), c.accepted);
    EXPECT_EQ(list ? list->getCount() : 0, before) << "a query changes nothing";
  }
  TQVDragDropData d = drag("trackid", source);
  EXPECT_FALSE(browser->dropCallback(&d, 20, 5000, false)) << "below the last line";
  delete showingTarget;
}

TEST_F(BrowserDropTest, MarkedRowsAreCopiedElseTheDraggedTrackIsAppended) {
  QVList* list = listOf("Target");
  TQVDragDropData d = drag("trackid", source);
  // No row is marked yet, so the dragged track itself, row 1 of the source, is appended.
  ASSERT_TRUE(browser->dropCallback(&d, 20, yOf("Target"), false));
  ASSERT_EQ(list->getCount(), 1);
  TQVListTrack row;
  list->getRowData(0, &row);
  EXPECT_EQ(row.id, (int)d.trackId);
  EXPECT_FALSE(row.ins);

  // Marks rows 0 and 2 but not the dragged row 1, so the result shows that marked rows are copied
  // in its place.
  shownBySource->insert(0, 1);
  shownBySource->insert(2, 1);
  ASSERT_TRUE(browser->dropCallback(&d, 20, yOf("Target"), false));
  // One track from the first drop and two from this one. The copies follow it in the source's
  // order: row 0, then row 2.
  EXPECT_EQ(list->getCount(), 3);
  TQVListTrack first, last;
  shownBySource->getRowData(0, &first);
  shownBySource->getRowData(2, &last);
  list->getRowData(1, &row);
  EXPECT_EQ(row.id, first.id);
  list->getRowData(2, &row);
  EXPECT_EQ(row.id, last.id);
}

}  // namespace

#include "gui_nodes/QVBrowserPluginiTunes.h"

#include <gtest/gtest.h>

#include "common/itunes/QViTunes.h"
#include "database/QVDatabase.h"
#include "tests/gui_nodes/BrowserFixture.h"

namespace {

// An iTunes library with three playlists of the user's own beside the whole library.
std::string library() {
  auto track = [](int id, std::string const& name) {
    return "<key>" + std::to_string(id) + "</key><dict><key>Track ID</key><integer>" + std::to_string(id) +
           "</integer><key>Name</key><string>" + name + "</string><key>Location</key><string>file:///itunes/" + name +
           ".mp3</string></dict>\n";
  };
  auto playlist = [](std::string const& name, std::vector<int> const& ids) {
    std::string out = "<dict><key>Name</key><string>" + name + "</string><key>Playlist Items</key><array>";
    for (int id : ids) out += "<dict><key>Track ID</key><integer>" + std::to_string(id) + "</integer></dict>";
    return out + "</array></dict>\n";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Tracks</key>\n<dict>\n" +
         track(1, "one") + track(2, "two") + track(3, "three") + "</dict>\n<key>Playlists</key>\n<array>\n" +
         playlist("Warm &amp; Up", {1, 2}) + playlist("Peak", {3}) + playlist("Late", {3, 2, 1}) +
         "</array>\n</dict>\n</plist>\n";
}

class QVBrowserPluginiTunesTest : public BrowserFixture {
 protected:
  QVString itunesHome() { return QVString::fromUtf8(dir.path().string() + "/itunes-home/"); }
  void writeLibrary(std::string const& text) {
    std::filesystem::create_directories(dir.path() / "itunes-home/Music/iTunes");
    writeFileText(dir.file("itunes-home/Music/iTunes/iTunes Music Library.xml"), text);
  }
  QVNodeBrowser* browserWith(QViTunes& lib) {
    QVBrowserSetup s = setup();
    s.iTunes = &lib;
    return makeBrowser(s);
  }
};

TEST_F(QVBrowserPluginiTunesTest, ThreePlaylistsGiveABranchOfThreeEmptyLists) {
  writeLibrary(library());
  QViTunes lib(itunesHome(), QVDatabase::getInstance());
  ASSERT_TRUE(lib.isOK());
  browserWith(lib);
  int const root = lineNamed("iTunes");
  ASSERT_GE(root, 0);
  EXPECT_EQ(browser->getDisplayLine(root).line.type, -1);
  EXPECT_EQ(browser->getDisplayLine(root).line.icon, QVBrowserPluginiTunes::kIcon);
  EXPECT_EQ(browser->getPluginNodeId(kBrowserPluginITunes), browser->getDisplayLine(root).nodeId);
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"Warm & Up", "Peak", "Late"}));
  for (int i = 1; i <= 3; ++i) {
    TBrowserListSlot const slot = browser->getListSlot(browser->getDisplayLine(root + i).line.listNo);
    ASSERT_NE(slot.list, nullptr);
    EXPECT_EQ(slot.list->getCount(), 0);
    EXPECT_FALSE(slot.list->persistent);
    EXPECT_EQ(slot.specialType, kSpecialListNone);
  }
  EXPECT_EQ(browser->getPlugin(1)->getName().toStdString(), "iTunes plugin");
  EXPECT_EQ(browser->getPlugin(1)->getPluginId(), 1);
}

TEST_F(QVBrowserPluginiTunesTest, APlaylistIsImportedOnItsFirstClickOnly) {
  writeLibrary(library());
  QViTunes lib(itunesHome(), QVDatabase::getInstance());
  browserWith(lib);
  int const late = nodeNamed("Late");
  QVList* list = browser->getListSlot(browser->getDisplayLine(lineNamed("Late")).line.listNo).list;
  browser->SelectNode(late);
  EXPECT_EQ(list->getCount(), 3);
  EXPECT_EQ(mainList(), list);
  list->clear();
  browser->SelectNode(nodeNamed("Peak"));
  browser->SelectNode(late);
  EXPECT_EQ(list->getCount(), 0) << "imported once per run";
}

TEST_F(QVBrowserPluginiTunesTest, RemovingTheBranchTakesItsLinesAndLists) {
  writeLibrary(library());
  QViTunes lib(itunesHome(), QVDatabase::getInstance());
  browserWith(lib);
  int const lists = browser->getListCount();
  int const peak = nodeNamed("Peak");
  EXPECT_TRUE(browser->getTree().DeleteNodeAndChildren(peak));
  EXPECT_FALSE(browser->getTree().DeleteNodeAndChildren(peak)) << "gone, and never given again";
  browser->SelectNode(nodeNamed("Late"));  // asked for, not yet drawn
  browser->removePlugin(kBrowserPluginITunes);
  EXPECT_EQ(mainView->shownList(), browser->getSpecialList(kSpecialListDatabase)) << "not the deleted list";
  EXPECT_EQ(lineNamed("iTunes"), -1);
  EXPECT_EQ(lineNamed("Late"), -1);
  EXPECT_EQ(browser->getListCount(), lists - 2) << "the lists still in the branch went with it";
}

TEST_F(QVBrowserPluginiTunesTest, NoLibraryOrNoPlaylistsAddsNothing) {
  {
    QViTunes none(itunesHome(), QVDatabase::getInstance());
    browserWith(none);
    EXPECT_EQ(lineNamed("iTunes"), -1);
    EXPECT_EQ(browser->getPluginNodeId(kBrowserPluginITunes), -1);
    delete browser;
    browser = nullptr;
  }
  writeLibrary("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>Tracks</key><dict></dict>"
               "<key>Playlists</key><array></array></dict></plist>\n");
  QViTunes empty(itunesHome(), QVDatabase::getInstance());
  ASSERT_TRUE(empty.isOK());
  browserWith(empty);
  EXPECT_EQ(lineNamed("iTunes"), -1);
  EXPECT_EQ(browser->getListCount(), 5);
}

}  // namespace

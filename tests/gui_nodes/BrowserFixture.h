// A library browser over a temporary home folder (a desktop, folders with and without
// sub-folders, a folder of tracks) and a mount table of its own, with the two track list
// views it feeds, the scripted dialogs and the menu presenter of the list view tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/itunes/QViTunes.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "tests/gui_nodes/PlaylistFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/tags/AudioFixtures.h"

class BrowserFixture : public PlaylistFixture {
 protected:
  static constexpr int kRowHeight = 20;

  void SetUp() override {
    PlaylistFixture::SetUp();
    QVNodeBrowser::menuPresenter = &MenuPick::present;
    namespace fs = std::filesystem;
    home = dir.path() / "home";
    for (char const* d : {"Desktop", "Music/Rock/Old", "Music/Jazz", "Music/Tracks", "Empty"})
      fs::create_directories(home / d);
    for (char const* f : {"a.mp3", "b.mp3"}) fixtures::writeFile((home / "Music/Tracks" / f).string(), fixtures::mp3());
    writeFileText((home / "Music/readme.txt").string(), "not a folder");
    writeFileText(dir.file("mounts"),
                  "proc /proc proc rw 0 0\n"
                  "/dev/sdb1 /media/user/USB\\040Stick vfat rw 0 0\n"
                  "/dev/sda1 / ext4 rw 0 0\n");
  }
  void TearDown() override {
    delete browser;
    browser = nullptr;
    QVNodeBrowser::menuPresenter = nullptr;
    PlaylistFixture::TearDown();
  }

  QVString homePath() const { return QVString::fromUtf8((home / "").string()); }

  QVBrowserSetup setup() {
    QVBrowserSetup s;
    s.homeFolder = homePath();
    s.desktopFolder = QVString::fromUtf8((home / "Desktop").string());
    s.mountTable = QVString::fromUtf8(dir.file("mounts"));
    s.iTunes = &noLibrary;
    return s;
  }

  // The browser as the node manager makes it, sized by the skin, with its two views.
  QVNodeBrowser* makeBrowser(QVBrowserSetup const& s) {
    newBrowser(s);
    mainView = makeView();
    sideView = makeView();
    browser->setNodePlaylist(mainView, sideView);
    browser->forceInitWhenNotVisible();
    mainView->forceInitWhenNotVisible();
    sideView->forceInitWhenNotVisible();
    return browser;
  }
  QVNodeBrowser* makeBrowser() { return makeBrowser(setup()); }
  // The browser alone, sized by the skin, before start-up gives it its views.
  QVNodeBrowser* newBrowser(QVBrowserSetup const& s) {
    browser = new QVNodeBrowser(&manager, nullptr, 1, 0, 0, 7, s);
    CQVParameterList attrs;
    attrs.Add("width", "200");
    attrs.Add("height", "400");
    attrs.Add("posx", "0");
    attrs.Add("posy", "0");
    attrs.Add("linesize", std::to_string(kRowHeight).c_str());
    browser->refreshCoordinates(&attrs);
    return browser;
  }

  // The display line of the first line with this name; -1 when none shows.
  int lineNamed(std::string const& name) {
    for (int i = 0; i < browser->getDisplayCount(); ++i)
      if (browser->getDisplayLine(i).line.name.toStdString() == name) return i;
    return -1;
  }
  int nodeNamed(std::string const& name) {
    int const line = lineNamed(name);
    return line < 0 ? -1 : browser->getDisplayLine(line).nodeId;
  }
  std::vector<std::string> childNames(int line) {
    std::vector<std::string> out;
    int const depth = browser->getDisplayLine(line).depth;
    for (int i = line + 1; i < browser->getDisplayCount(); ++i) {
      TBrowserDisplayLine const d = browser->getDisplayLine(i);
      if (d.depth <= depth) break;
      if (d.depth == depth + 1) out.push_back(d.line.name.toStdString());
    }
    return out;
  }
  // What the main view shows after the frame's hand-over.
  QVList* mainList() {
    mainView->forceInitWhenNotVisible();
    return mainView->shownList();
  }

  static void listChanged(int value, int, int, QVDrawNode*) { shownSlots().push_back(value); }
  static std::vector<int>& shownSlots() {
    static std::vector<int> s;
    return s;
  }

  TempDir dir;
  std::filesystem::path home;
  QViTunes noLibrary{QVString::fromUtf8(dir.path().string() + "/nobody/"), QVDatabase::getInstance()};
  QVNodeBrowser* browser = nullptr;
  QVNodePlaylist* mainView = nullptr;
  QVNodePlaylist* sideView = nullptr;
};

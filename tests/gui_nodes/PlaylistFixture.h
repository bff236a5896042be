// A track list view on a real list of generated tracks, with the recording texture engine, a
// dialog responder that answers instead of windows and a menu presenter that picks an item.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions_dj/Translations.h"
#include "common/QVParameterList.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gl/RecordingTexture.h"

struct ScriptedResponder : QVDialogResponder {
  bool answer = true;
  QVString text;
  std::vector<std::string> asked;
  bool confirm(QVString const& message, QVString const&) override {
    asked.push_back("confirm:" + message.toStdString());
    return answer;
  }
  void inform(QVString const& message, QVString const&) override { asked.push_back("inform:" + message.toStdString()); }
  QVString askText(QVString const& message, QVString const&, QVString const&) override {
    asked.push_back("ask:" + message.toStdString());
    return text;
  }
};

// The presenter records what it was shown and chooses the item with a given id.
struct MenuPick {
  static int& wanted() {
    static int id = -1;
    return id;
  }
  static std::vector<QVListMenuItems>& shown() {
    static std::vector<QVListMenuItems> s;
    return s;
  }
  static int present(QVDrawNode*, QVListMenuItems& items, float, float) {
    shown().push_back(items);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id != wanted() || !items[i].enabled) continue;
      if (items[i].checkable) items[i].checked = !items[i].checked;
      return (int)i;
    }
    return -1;
  }
};

class PlaylistFixture : public ::testing::Test {
 protected:
  static constexpr int kCtrl = 1;
  static constexpr int kShift = 4;

  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadLanguage((testpaths::dataDir() + "/../../resources/languages/english.xml").c_str()));
  }

  void SetUp() override {
    RecordingTexture::install();
    mainTexture_ = QVTexture::createTexture(1, 1);
    QVDrawNode::mainTexture = mainTexture_;
    setDialogResponder(&responder);
    QVNodePlaylist::menuPresenter = &MenuPick::present;
    MenuPick::wanted() = -1;
    MenuPick::shown().clear();
  }
  void TearDown() override {
    QVNodePlaylist::menuPresenter = nullptr;
    setDialogResponder(nullptr);
    for (QVList* l : lists_) {
      QVList::removeList(l);
      delete l;
    }
    QVDrawNode::mainTexture = nullptr;
    delete mainTexture_;
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  }

  QVNodePlaylist* makeView(int action = 0, int w = 400, int h = 420, int displayMode = 0) {
    auto* view = new QVNodePlaylist(&manager, nullptr, 1, action, 0, -1);
    CQVParameterList attrs;
    attrs.Add("width", std::to_string(w).c_str());
    attrs.Add("height", std::to_string(h).c_str());
    attrs.Add("posx", "0");
    attrs.Add("posy", "0");
    attrs.Add("fontcolor", "#ffffff");
    attrs.Add("cursorcoloractive", "#ff0000");
    attrs.Add("cursorcolor", "#ff0000");
    view->refreshCoordinates(&attrs);
    view->setDisplayMode(displayMode);
    return view;
  }

  // A list of `count` new tracks; returns it and remembers the track ids in `ids`.
  QVList* makeList(int count, int type = 0) {
    QVList* list = QVList::create("view test", false, type, 0);
    lists_.push_back(list);
    static int serial = 0;
    for (int i = 0; i < count; ++i) {
      TQVDatabaseTrack t;
      std::string const n = std::to_string(++serial);
      t.tag(TagFieldTypes::fnam) = QVString::fromUtf8("/nowhere/view-test-" + n + ".mp3");
      t.tag(TagFieldTypes::arti) = QVString::fromUtf8("Artist " + std::to_string(i));
      t.tag(TagFieldTypes::titl) = QVString::fromUtf8("Title " + std::to_string(count - i));
      TQVListTrack row;
      row.id = QVDatabase::getInstance()->addOrUpdate(&t);
      list->addLine(row, -1, false, true);
    }
    return list;
  }

  static std::vector<int> order(QVList* list, std::vector<int> const& originalIds) {
    std::vector<int> out;
    TQVListTrack r;
    for (int i = 0; list->getRowData(i, &r); ++i)
      out.push_back(int(std::find(originalIds.begin(), originalIds.end(), r.id) - originalIds.begin()));
    return out;
  }
  static std::vector<int> ids(QVList* list) {
    std::vector<int> out;
    TQVListTrack r;
    for (int i = 0; list->getRowData(i, &r); ++i) out.push_back(r.id);
    return out;
  }
  static std::vector<int> marked(QVList* list) {
    std::vector<int> out;
    TQVListTrack r;
    for (int i = 0; list->getRowData(i, &r); ++i)
      if (r.ins) out.push_back(i);
    return out;
  }

  static bool event(QVNodePlaylist* v, int code, float x, float y, int button = 0, int mods = 0, int key = 0,
                    int value = 0) {
    return v->executeAction(code, value, x, y, button, key, mods, 0, 0, 0, 0, 0);
  }
  static void click(QVNodePlaylist* v, float x, float y, int mods = 0) {
    event(v, kNodeButtonDown, x, y, 0, mods);
    event(v, kNodeButtonUp, x, y, 0, mods);
  }
  static bool key(QVNodePlaylist* v, int k, int mods = 0) { return event(v, kNodeKey, 0, 0, 0, mods, k); }
  // Drags the row under (x, fromY) and releases it at (x, toY).
  static void dragRow(QVNodePlaylist* v, float x, float fromY, float toY) {
    event(v, kNodeButtonDown, x, fromY);
    event(v, kNodeCursorMoves, x, fromY + 5);
    event(v, kNodeCursorMoves, x, toY);
    event(v, kNodeButtonUp, x, toY);
    // The node manager ends its drag once the release has been delivered.
    v->manager->stopDragging();
  }

  QVNodeManager manager;
  ScriptedResponder responder;
  std::vector<QVList*> lists_;
  QVTexture* mainTexture_ = nullptr;
};

// Our default skin in a node manager behind a real main frame, its controls bound to the real
// handlers, and scripted answers for every dialog and chooser: the actions run as a user's
// presses start them, and nothing waits for a window. Skips without an X server or without the
// built skin.
#pragma once

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "gui/QVChooserDialogs.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/actions/QVAppBrowser.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/QVStartup.h"
#include "tests/gui/WxAppScope.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "main_dj/frame/QVAppState.h"

// Answers in order; what was asked is kept.
struct ScriptedAnswers : QVDialogResponder, QVChooserResponder {
  std::deque<bool> confirms;
  std::deque<std::vector<QVString>> files;
  std::deque<QVString> folders;
  std::deque<int64_t> days;  // -1: "None"
  std::deque<int> buttons;
  std::vector<std::string> asked;  // "kind: title: message"

  // With no scripted answer left the question is answered no, so a test has to queue true for an
  // action that needs consent.
  bool confirm(QVString const& message, QVString const& title) override {
    asked.push_back("confirm: " + title.toStdString() + ": " + message.toStdString());
    return take(confirms, false);
  }
  void inform(QVString const& message, QVString const& title) override {
    asked.push_back("inform: " + title.toStdString() + ": " + message.toStdString());
  }
  // Text prompts are not recorded and get an empty string; there is no queue for them.
  QVString askText(QVString const&, QVString const&, QVString const&) override { return QVString(); }
  std::vector<QVString> chooseFiles(QVString const& title, QVString const& wildcard, bool save, bool multiple) override {
    // The save flag is tested first, so a save request is logged as "save" even when multiple is
    // set.
    asked.push_back(std::string(save ? "save" : multiple ? "open several" : "open") + ": " + title.toStdString() + ": " +
                    wildcard.toStdString());
    return take(files, {});
  }
  QVString chooseFolder(QVString const& title) override {
    asked.push_back("folder: " + title.toStdString());
    return take(folders, QVString());
  }
  bool chooseDay(int64_t& milliseconds) override {
    asked.push_back("day");
    // The fallback is spelled int64_t because take deduces T from both arguments and a plain -1
    // would deduce int. A queued 0 is a chosen day and returns true; -1, queued or by default,
    // returns false.
    milliseconds = take(days, int64_t{-1});
    return milliseconds >= 0;
  }
  int chooseButton(QVString const& title, QVString const& message) override {
    asked.push_back("buttons: " + title.toStdString() + ": " + message.toStdString());
    return take(buttons, 0);
  }
  // Removes and returns the oldest queued answer, or gives the fallback on an empty queue. With 2
  // and 1 queued in buttons, three calls of chooseButton return 2, 1 and 0.
  template <typename T>
  static T take(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = q.front();
    q.pop_front();
    return v;
  }
};

// GoogleTest makes a new fixture object for each test, so nodes, frame and answers start fresh,
// while appState() and the registered responders outlive it and have to be reset in TearDown.
class SkinActionsFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadLanguage((testpaths::dataDir() + "/../../resources/languages/english.xml").c_str()));
  }
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, but TearDown still runs, so it must cope with a null frame_
    // and an empty oldHome_.
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    TSkinChoice choice;
    if (!findDefaultSkin(choice)) {
      // A failure already recorded is left to stand instead of being reported as a skip.
      if (!HasFailure()) GTEST_SKIP() << "the default skin is not built";
      return;
    }
    namespace fs = std::filesystem;
    // The browser lists the home folder; a quiet one of the test's own.
    fs::create_directories(dir_.path() / "home");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    oldHome_ = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", (dir_.path() / "home").string().c_str(), 1);
    manager_.initializeAllNodes();
    ASSERT_TRUE(manager_.loadSkin(choice.xmlPath.c_str(), choice.imagePath.c_str(), choice.imageWidth, choice.imageHeight))
        << manager_.lastSkinError();
    frame_ = new QVMainFrame(manager_, "actions", wxSize(320, 240));
    appState().objects.mainFrame = frame_;
    bindActionsPhase1(manager_);
    bindActionsPhase2(manager_);
    bindActionsPhase3(manager_);
    connectBrowserToLists(browserNode());
    appState().lists.lastFocusedPlaylist = listViewNode("playlist");
    setDialogResponder(&answers_);
    setChooserResponder(&answers_);
  }
  void TearDown() override {
    // Both responders point at answers_, which is destroyed with the fixture right after this.
    setDialogResponder(nullptr);
    setChooserResponder(nullptr);
    appState().lists.lastFocusedPlaylist = nullptr;
    if (frame_ != nullptr) {
      appState().objects.mainFrame = nullptr;
      frame_->Destroy();
      // Destroy only schedules a top-level window for deletion; yielding lets wx carry it out
      // while manager_, which the frame was given, still exists.
      for (int i = 0; i < 10; ++i) wxYield();
    }
    if (!oldHome_.empty()) setenv("HOME", oldHome_.c_str(), 1);
  }

  QVDrawNode* control(char const* action, int deck = 0) { return skinControl(GetActionIndex(action), deck); }
  // A left press and release as the mouse gives them.
  void click(char const* action, int deck = 0) {
    QVDrawNode* node = control(action, deck);
    // A fatal assertion in a helper leaves just the helper, so the test body goes on after a
    // missing control.
    ASSERT_NE(node, nullptr) << action;
    node->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    node->executeAction(kNodeButtonUp, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  QVNodePlaylist* currentView() { return listViewNode("playlist"); }
  QVNodePlaylist* sideView() { return listViewNode("sidelist"); }
  // Shows `list` in `view` now (as the next frame would).
  static void show(QVNodePlaylist* view, QVList* list) {
    view->changeList(list);
    view->forceInitWhenNotVisible();
  }

  // Declared first so that it is destroyed last, after the nodes and the other members.
  WxAppScope app_;
  TempDir dir_;
  std::string oldHome_;
  QVNodeManager manager_;
  QVMainFrame* frame_ = nullptr;
  ScriptedAnswers answers_;
};

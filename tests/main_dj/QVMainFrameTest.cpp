#include "main_dj/frame/QVMainFrame.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "gui/QVMainThread.h"
#include "gui_nodes/QVMenu.h"
#include "gui_nodes/QVNodeDropDown.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVToolkitItemMenu.h"
#include "opengl_directx/QVCanvasRenderLoop.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "tests/gui/PumpUntil.h"
#include "tests/gui/WxAppScope.h"
#include "tests/gui_nodes/RecordingNode.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SanitizerSlowdown.h"

namespace {

// A shown node at a place of the skin that records what it is sent.
class PlacedNode : public RecordingNode {
 public:
  PlacedNode(QVNodeManager* manager, QVDrawNode* parent, float x, float y, float w, float h)
      : RecordingNode(manager, parent) {
    placeAt(x, y, w, h);
  }
  // The presses and releases, with where they were made; hover events are left out.
  std::vector<RecordedEvent> clicks() const {
    std::vector<RecordedEvent> out;
    for (RecordedEvent const& event : events) {
      if (event.code == kNodeButtonDown || event.code == kNodeButtonUp) out.push_back(event);
    }
    return out;
  }
};

void settleFrame() {
  for (int i = 0; i < 20; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
}

// An 800x600 skin with two nodes, in a frame whose client area is 400x300: two skin pixels
// to a window pixel until the test resizes it.
class QVMainFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    root_ = new PlacedNode(&manager_, nullptr, 0, 0, 800, 600);
    left_ = new PlacedNode(&manager_, root_, 100, 100, 100, 100);
    right_ = new PlacedNode(&manager_, root_, 500, 300, 100, 100);
    manager_.setInputRoot(root_);
    frame_ = new QVMainFrame(manager_, "test", wxSize(400, 300));
    frame_->SetPosition(wxPoint(0, 0));
    frame_->Show();
    settleFrame();
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    settleFrame();
  }

  // Clicks the left button at window pixel (x, y) of the skin canvas through the X server.
  void clickAt(int x, int y) {
    wxUIActionSimulator sim;
    sim.MouseMove(frame_->skinCanvas()->ClientToScreen(wxPoint(x, y)));
    settleFrame();
    sim.MouseClick();
    settleFrame();
  }

  WxAppScope app_;
  QVNodeManager manager_;
  PlacedNode* root_ = nullptr;
  PlacedNode* left_ = nullptr;
  PlacedNode* right_ = nullptr;
  QVMainFrame* frame_ = nullptr;
};

}  // namespace

TEST_F(QVMainFrameTest, ClicksReachTheNodeUnderThemInSkinPixelsAlsoAfterAResize) {
  if (std::getenv("VELMORANT_RUN_ALONE") == nullptr) {
    GTEST_SKIP() << "clicks the real pointer: runs alone as QVMainFrameTest.RealClicksRunAlone";
  }
  ASSERT_FLOAT_EQ(manager_.getRatioX(), 2.0f);
  clickAt(275, 175);  // skin (550, 350): inside the right node only
  // Nodes get their events in their own pixels: (550, 350) less the node's corner.
  EXPECT_EQ(right_->clicks(), (std::vector<RecordedEvent>{{kNodeButtonDown, 50, 50, 0, -1}, {kNodeButtonUp, 50, 50, 0, -1}}));
  EXPECT_TRUE(left_->clicks().empty());
  EXPECT_FALSE(frame_->isMouseCaptured());

  frame_->SetClientSize(800, 600);
  settleFrame();
  ASSERT_FLOAT_EQ(manager_.getRatioX(), 1.0f);
  right_->events.clear();
  clickAt(160, 170);  // now skin (160, 170): the left node
  EXPECT_EQ(left_->clicks(), (std::vector<RecordedEvent>{{kNodeButtonDown, 60, 70, 0, -1}, {kNodeButtonUp, 60, 70, 0, -1}}));
  EXPECT_TRUE(right_->clicks().empty());
}

TEST_F(QVMainFrameTest, CaptureLostIsForwardedByTheCanvasWithoutAnotherRelease) {
  LogCapture log;
  frame_->captureMouse();
  ASSERT_TRUE(frame_->isMouseCaptured());
  // The toolkit drops the capture itself, then tells the window that held it.
  frame_->skinCanvas()->ReleaseMouse();
  wxMouseCaptureLostEvent lost(frame_->skinCanvas()->GetId());
  lost.SetEventObject(frame_->skinCanvas());
  frame_->skinCanvas()->ProcessWindowEvent(lost);
  EXPECT_FALSE(frame_->isMouseCaptured());
  EXPECT_EQ(log.lines("*** mouse capture LOST ***"), 1);
  EXPECT_EQ(log.lines("ERROR: mouse is NOT captured"), 0);
  frame_->releaseMouse();
  EXPECT_EQ(log.lines("ERROR: mouse is NOT captured"), 1);
}

TEST_F(QVMainFrameTest, DroppedFilesReachTheDropCallbackAndAreAccepted) {
  std::vector<wxString> got;
  wxPoint at;
  QVMainFrame* receiver = nullptr;
  frame_->dropTarget()->dropFilesCallback = [&](int x, int y, wxArrayString const& files, QVMainFrame* frame) {
    at = wxPoint(x, y);
    got.assign(files.begin(), files.end());
    receiver = frame;
  };
  wxArrayString files;
  files.Add("/tmp/a.mp3");
  files.Add("/tmp/b.wav");
  EXPECT_TRUE(frame_->dropTarget()->OnDropFiles(12, 34, files));
  EXPECT_EQ(at, wxPoint(12, 34));
  EXPECT_EQ(got, (std::vector<wxString>{"/tmp/a.mp3", "/tmp/b.wav"}));
  EXPECT_EQ(receiver, frame_);
}

TEST_F(QVMainFrameTest, RequestsFromThreeThreadsRunOnTheMainThreadInEachThreadsOrder) {
  constexpr int kThreads = 3;
  constexpr int kEach = 200;
  std::vector<std::pair<int, int>> ran;  // main thread only
  int offMain = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        frame_->callAsyncInMainThread([&, t, i] {
          if (!isMainThread()) ++offMain;
          ran.emplace_back(t, i);
        });
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  ASSERT_TRUE(pumpUntil([&] { return ran.size() == kThreads * kEach; })) << ran.size();
  EXPECT_EQ(offMain, 0);
  int next[kThreads] = {0, 0, 0};
  for (auto const& [thread, index] : ran) {
    EXPECT_EQ(index, next[thread]) << "thread " << thread;
    next[thread] = index + 1;
  }
}

TEST_F(QVMainFrameTest, CloseReleasesTheSkinOnTheRenderThreadThenJoinsItAndShutsDown) {
  frame_->createAndStartRenderingSystem(nullptr);
  ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinPasses() >= 2; }));
  EXPECT_EQ(frame_->renderExitState(), 0);
  EXPECT_FALSE(frame_->testIfRenderingSystemNeedsToExit());

  // The close's beginning (where the library's save starts) runs while the thread still draws.
  int stateAtBegin = -1;
  bool shutdownRanBeforeBegin = false;
  int stateAtShutdown = -1;
  bool shutdownRan = false;
  long passesAtShutdown = 0;
  frame_->setCloseBeginCallback([&](QVMainFrame* frame) {
    stateAtBegin = frame->renderExitState();
    shutdownRanBeforeBegin = shutdownRan;
  });
  frame_->setCloseCallback([&](QVMainFrame* frame) {
    stateAtShutdown = frame->renderExitState();
    passesAtShutdown = frame->renderLoop()->passes();
    shutdownRan = true;
  });
  auto const start = std::chrono::steady_clock::now();
  frame_->internalOnClose();
  auto const took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(testsupport::closeHangLimitMs()));
  EXPECT_EQ(stateAtBegin, 0) << "the render thread was not yet asked to stop";
  EXPECT_FALSE(shutdownRanBeforeBegin);
  EXPECT_TRUE(shutdownRan);
  EXPECT_EQ(stateAtShutdown, 2);
  // The thread is joined: no pass runs after the shutdown started, and the state stays.
  wxMilliSleep(250);
  EXPECT_EQ(frame_->renderLoop()->passes(), passesAtShutdown);
  EXPECT_EQ(frame_->renderExitState(), 2);
  EXPECT_TRUE(frame_->testIfRenderingSystemNeedsToExit());
}

// A request posted before the close and taken after it would run against a closed application
// (a start-up step found no engine after the shutdown); one taken before the close runs.
TEST_F(QVMainFrameTest, RequestsStillQueuedWhenTheCloseBeginsAreDropped) {
  bool before = false;
  bool after = false;
  frame_->callAsyncInMainThread([&] { before = true; });
  ASSERT_TRUE(pumpUntil([&] { return before; }));
  frame_->callAsyncInMainThread([&] { after = true; });
  frame_->internalOnClose();
  EXPECT_FALSE(pumpUntil([&] { return after; }, 0.5));
}

TEST_F(QVMainFrameTest, CloseBeforeTheRenderingSystemRunsTheShutdownDirectly) {
  int begins = 0;
  int shutdowns = 0;
  frame_->setCloseBeginCallback([&](QVMainFrame*) { ++begins; });
  frame_->setCloseCallback([&](QVMainFrame*) { ++shutdowns; });
  frame_->Close(true);  // destroys the window as well
  frame_ = nullptr;
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(shutdowns, 1);
}

namespace {

struct Chosen {
  int index = -1;
  void* param = nullptr;
};

void onChosen(void* data, int index, void* param) { *static_cast<Chosen*>(data) = Chosen{index, param}; }

}  // namespace

TEST_F(QVMainFrameTest, PopupCommandsReachTheirMenuAndIdsOfAClearedMenuAreReused) {
  LogCapture log;
  QVMenu menu(frame_->menuIdPool(), frame_->toolkitServices(), &manager_);
  Chosen chosen;
  menu.setCallback(onChosen, &chosen);
  int tags[2] = {};
  menu.addItem("first", &tags[0], false);
  menu.addItem("second", &tags[1], false);
  int const secondId = menu.getItemId(1);
  wxCommandEvent choice(wxEVT_MENU, secondId);
  frame_->ProcessWindowEvent(choice);
  EXPECT_EQ(chosen.index, 1);
  EXPECT_EQ(chosen.param, &tags[1]);

  // A header menu is rebuilt at every opening: the same ids come back, never run out.
  for (int opening = 0; opening < 400; ++opening) {
    menu.clearItems();
    for (int i = 0; i < 15; ++i) menu.addItem("item", nullptr, false);
  }
  EXPECT_EQ(menu.getItemId(0), QVMenuIdPool::kFirstId);
  EXPECT_EQ(menu.getItemId(14), QVMenuIdPool::kFirstId + 14);

  menu.clearItems();
  chosen = Chosen{};
  wxCommandEvent stale(wxEVT_MENU, secondId);
  frame_->ProcessWindowEvent(stale);
  EXPECT_EQ(chosen.index, -1) << "a cleared menu's id reaches nobody";
  EXPECT_EQ(log.lines("NOT_FOUND"), 1);
}

TEST_F(QVMainFrameTest, AsSkinWindowItFitsTheClientToTheSkinAndKnowsItsDisplay) {
  QVSkinWindow& window = *frame_;
  int width = 0, height = 0;
  window.displayMode(width, height);
  wxRect const display = wxDisplay(0u).GetGeometry();
  EXPECT_EQ(wxSize(width, height), display.GetSize());
  EXPECT_EQ(&window.nodeManager(), &manager_);

  window.fitClientToSkin(640, 480);
  settleFrame();
  EXPECT_EQ(frame_->GetClientSize(), wxSize(640, 480));
  EXPECT_EQ(frame_->skinCanvas()->GetSize(), wxSize(640, 480));
  EXPECT_FLOAT_EQ(manager_.getRatioX(), 800.0f / 640.0f);
  EXPECT_TRUE(window.isShown());
  EXPECT_FALSE(window.isFullScreen());
}

TEST_F(QVMainFrameTest, TheNodeManagersToggleTakesTheFrameIntoFullScreenAndOut) {
  manager_.toggleFullScreenMode();
  settleFrame();
  EXPECT_TRUE(frame_->IsFullScreen());
  manager_.toggleFullScreenMode();
  settleFrame();
  EXPECT_FALSE(frame_->IsFullScreen()) << "leaving must not bounce back in on the resize";
}

namespace {

int dropDownChanges = 0;
void countChange(int, int, int, QVDrawNode*) { ++dropDownChanges; }

// A drop-down made while the frame is up, with three items, at skin (100, 100).
QVNodeDropDown* threeItemDropDown(QVNodeManager& manager, QVDrawNode* parent) {
  auto* dropDown = new QVNodeDropDown(&manager, parent, 1.0f, 1, -1, -1);
  dropDown->posX = dropDown->posY = 100;
  dropDown->width = 120;
  dropDown->height = 20;
  dropDown->shown = 1;
  for (char const* label : {"First", "Second", "Third"}) dropDown->addItem(label);
  dropDown->setHandler(QVDropDownSlots::kAfterChange, &countChange);
  dropDownChanges = 0;
  return dropDown;
}

}  // namespace

TEST_F(QVMainFrameTest, ADropDownsItemsAreRealMenuItemsWhoseCommandsSelectThem) {
  QVNodeDropDown* dropDown = threeItemDropDown(manager_, root_);
  ASSERT_NE(dynamic_cast<QVToolkitItemMenu*>(&dropDown->menu()), nullptr);
  EXPECT_EQ(frame_->menuIdPool().idsInUse(), 3);
  // The toolkit's command for the second item, as the pop-up sends it to the frame.
  wxCommandEvent choice(wxEVT_MENU, QVMenuIdPool::kFirstId + 1);
  frame_->ProcessWindowEvent(choice);
  EXPECT_EQ(dropDown->getSelected(), 1);
  EXPECT_EQ(dropDown->getCaption(), QVString("Second"));
  EXPECT_EQ(dropDownChanges, 1);
  // Refilling hands the ids back: the pool never runs dry.
  for (int refill = 0; refill < 2000; ++refill) {
    dropDown->clearItems();
    for (char const* label : {"a", "b", "c"}) dropDown->addItem(label);
  }
  EXPECT_EQ(frame_->menuIdPool().idsInUse(), 3);
  delete dropDown;  // its menu's ids go back to the frame's pool while the frame is there
  EXPECT_EQ(frame_->menuIdPool().idsInUse(), 0);
}

TEST_F(QVMainFrameTest, ADropDownOutlivingTheFrameKeepsItsItemsAndOpensNothing) {
  QVNodeDropDown* dropDown = threeItemDropDown(manager_, root_);
  frame_->Destroy();
  frame_ = nullptr;
  settleFrame();
  // The frame gave its pool back with the menus' ids in it: the control still works.
  dropDown->clearItems();
  for (char const* label : {"x", "y"}) dropDown->addItem(label);
  dropDown->executeActionInternal(kNodeButtonUp, 0, 5, 5, 0, -1, 0, -1, -1, -1, L' ', -1);
  dropDown->setSelected(1, false);
  EXPECT_EQ(dropDown->getCaption(), QVString("y"));
  delete dropDown;
}

TEST_F(QVMainFrameTest, AChoiceInTheRealPopupReachesTheDropDown) {
  if (std::getenv("VELMORANT_RUN_ALONE") == nullptr) {
    GTEST_SKIP() << "types real keys: runs alone as QVMainFrameTest.DropDownPopupRunAlone";
  }
  QVNodeDropDown* dropDown = threeItemDropDown(manager_, root_);
  frame_->Raise();
  settleFrame();
  // The pop-up is modal: keys typed from timers inside its loop pick the third item; Escape
  // later closes a menu the keys missed, so a failure cannot hang the test.
  wxTimer choose;
  choose.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    wxUIActionSimulator keys;
    for (int i = 0; i < 3; ++i) keys.Char(WXK_DOWN);
    keys.Char(WXK_RETURN);
  });
  wxTimer giveUp;
  giveUp.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
  choose.StartOnce(400);
  giveUp.StartOnce(5000);
  // A left release on the control pops its menu up, as a click does.
  dropDown->executeActionInternal(kNodeButtonUp, 0, 5, 5, 0, -1, 0, -1, -1, -1, L' ', -1);
  pumpUntil([&] { return dropDown->getSelected() >= 0; });
  choose.Stop();
  giveUp.Stop();
  EXPECT_EQ(dropDown->getSelected(), 2);
  EXPECT_EQ(dropDown->getCaption(), QVString("Third"));
  delete dropDown;
}

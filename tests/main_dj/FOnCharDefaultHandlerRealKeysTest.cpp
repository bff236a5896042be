#include "controllers/QVKeyDispatch.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <vector>

#include "main_dj/QVAppGlobals.h"
#include "main_dj/QVMainFrame.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "tests/controllers/KeyHandlerFixture.h"
#include "tests/gui/WxAppScope.h"

namespace {

using namespace keyhandlertest;

// Keys typed for real into the main frame, through the toolkit's input simulator.
class FOnCharDefaultHandlerRealKeysTest : public testing::Test, public KeyHandlerFixture {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    if (std::getenv("VELMORANT_RUN_ALONE") == nullptr)
      GTEST_SKIP() << "types real keys: runs alone as FOnCharDefaultHandlerRealKeysTest.RunAlone";
    preferences = &store;  // what the application's controller host hands the key handler
    setShortcutNodeManagerOverride(nullptr);
    table.manager.setDefaultKeyHandler(&FOnCharDefaultHandler);
    frame_ = new QVMainFrame(table.manager, "keys", wxSize(200, 200));
    frame_->SetPosition(wxPoint(0, 0));
    frame_->Show();
    frame_->Raise();
    MainFrame = frame_;
    settle();
    frame_->skinCanvas()->SetFocus();
    settle();
  }
  void TearDown() override {
    preferences = nullptr;
    MainFrame = nullptr;
    if (frame_ != nullptr) frame_->Destroy();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 20; ++i) {
      wxYield();
      wxMilliSleep(10);
    }
  }
  void type(int key, int modifiers = 0) {
    wxUIActionSimulator simulator;
    ASSERT_TRUE(simulator.Char(key, modifiers));
    settle();
  }

  WxAppScope app_;
  QVMainFrame* frame_ = nullptr;
};

TEST_F(FOnCharDefaultHandlerRealKeysTest, TypedKeysReachTheHandler) {
  type(WXK_SPACE);
  EXPECT_EQ(table.manager.getKBFocusNode(), search()) << "space";
  table.manager.changeKBFocusToNode(nullptr);
  type('f', wxMOD_CONTROL);
  EXPECT_EQ(table.manager.getKBFocusNode(), search()) << "Ctrl+F";
  table.manager.changeKBFocusToNode(nullptr);

  store.setValue("UserInterfaceFontAdjust", 0, 0, false, false);
  type('=');
  type('=');
  EXPECT_EQ(fontAdjust(), 2);
  type('-');
  EXPECT_EQ(fontAdjust(), 1);
  type('0');
  EXPECT_EQ(fontAdjust(), 0);
  type('+', wxMOD_SHIFT);
  EXPECT_EQ(fontAdjust(), 1);

  // Learning from typed keys: Alt and Ctrl are refused, a plain key is learned and then runs.
  ShortcutTestNode* pad = table.control("shuffle");
  table.learn(pad);
  type('q', wxMOD_ALT);
  type('q', wxMOD_CONTROL);
  EXPECT_EQ(keySlot(pad, 0), (std::vector<int>{-1, 0}));
  type('q');
  EXPECT_EQ(keySlot(pad, 0), (std::vector<int>{'q', 0}));
  table.learn(nullptr);
  type('q');
  EXPECT_EQ(pad->events, (std::vector<ControlEvent>{shortcutEvent(0)}));
}

}  // namespace

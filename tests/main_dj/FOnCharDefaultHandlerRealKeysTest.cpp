#include "controllers/QVKeyDispatch.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <vector>

#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVAppState.h"
#include "opengl_directx/QVVideoPreviewControl_GL.h"
#include "tests/controllers/KeyHandlerFixture.h"
#include "tests/gui/PumpUntil.h"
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
    appState().objects.preferences = &store;  // what the application's controller host hands the key handler
    setShortcutNodeManagerOverride(nullptr);
    table.manager.setDefaultKeyHandler(&FOnCharDefaultHandler);
    frame_ = new QVMainFrame(table.manager, "keys", wxSize(200, 200));
    frame_->SetPosition(wxPoint(0, 0));
    frame_->Show();
    frame_->Raise();
    appState().objects.mainFrame = frame_;
    settle();
    frame_->skinCanvas()->SetFocus();
    settle();
  }
  void TearDown() override {
    appState().objects.preferences = nullptr;
    appState().objects.mainFrame = nullptr;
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
  // A loaded machine may deliver a typed key later than the settle: wait for what it should
  // do, then settle again so that a further, wrong effect of it would show too.
  template <typename Get, typename T>
  void expectFromKeys(Get get, T const& expected, char const* what) {
    pumpUntil([&] { return get() == expected; }, 5);
    settle();
    EXPECT_EQ(get(), expected) << what;
  }

  WxAppScope app_;
  QVMainFrame* frame_ = nullptr;
};

TEST_F(FOnCharDefaultHandlerRealKeysTest, TypedKeysReachTheHandler) {
  auto const focus = [&] { return table.manager.getKBFocusNode(); };
  type(WXK_SPACE);
  expectFromKeys(focus, search(), "space");
  table.manager.changeKBFocusToNode(nullptr);
  type('f', wxMOD_CONTROL);
  expectFromKeys(focus, search(), "Ctrl+F");
  table.manager.changeKBFocusToNode(nullptr);

  store.setValue("UserInterfaceFontAdjust", 0, 0, false, false);
  auto const adjust = [&] { return fontAdjust(); };
  type('=');
  type('=');
  expectFromKeys(adjust, 2, "= =");
  type('-');
  expectFromKeys(adjust, 1, "-");
  type('0');
  expectFromKeys(adjust, 0, "0");
  type('+', wxMOD_SHIFT);
  expectFromKeys(adjust, 1, "+");

  // Learning from typed keys: Alt and Ctrl are refused, a plain key is learned and then runs.
  ShortcutTestNode* pad = table.control("shuffle");
  table.learn(pad);
  type('q', wxMOD_ALT);
  type('q', wxMOD_CONTROL);
  EXPECT_EQ(keySlot(pad, 0), (std::vector<int>{-1, 0}));
  type('q');
  expectFromKeys([&] { return keySlot(pad, 0); }, std::vector<int>{'q', 0}, "q learned");
  table.learn(nullptr);
  type('q');
  expectFromKeys([&] { return pad->events; }, std::vector<ControlEvent>{shortcutEvent(0)}, "q runs");
}

}  // namespace

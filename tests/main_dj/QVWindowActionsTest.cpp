// The window and application buttons of our default skin, pressed as the mouse does.
#include "main_dj/actions/QVWindowActions.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>

#include "gui/QVInfoWindow.h"
#include "gui/QVPreferences.h"
#include "gui/QVPreferencesDialogPages.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "main_dj/QVApplication.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "tests/main_dj/SkinActionsFixture.h"

namespace {

// Presses the zoom, about, info window and minimise buttons through the fixture's bound controls,
// then checks what changed in the waveforms, the recorded dialogs, the shared application state or
// the frame. The zoom arithmetic is also tested on its own, without a skin, and the hints function
// is called directly. Tests that assign appState() fields themselves put them back at their end.
class QVWindowActionsTest : public SkinActionsFixture {};

}  // namespace

TEST(QVWindowActionsZoomTest, ZoomStepsStayBetween1And32) {
  // Zooming out doubles the value up to 32 and zooming in halves it down to 1, so a larger value
  // is further out. The odd 3 gives 6 and, by whole-number halving, 1.
  struct Case {
    int from, out, in;
  } const cases[] = {{1, 2, 1}, {2, 4, 1}, {3, 6, 1}, {4, 8, 2}, {8, 16, 4}, {16, 32, 8}, {32, 32, 16}};
  for (Case const& c : cases) {
    EXPECT_EQ(zoomedOut(c.from), c.out) << c.from;
    EXPECT_EQ(zoomedIn(c.from), c.in) << c.from;
  }
}

TEST_F(QVWindowActionsTest, ZoomButtonsZoomTheirDecksWaveform) {
  auto* a = dynamic_cast<QVNodeSoundDisplay*>(control("sd_deck", 0));
  auto* b = dynamic_cast<QVNodeSoundDisplay*>(control("sd_deck", 1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // From 16 one press reaches the limit of 32, so the second press shows that it holds.
  a->setZoom(16);
  b->setZoom(4);
  auto const press = [this](char const* action, int deck) {
    control(action, deck)->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  };
  press("deck_sd_zoom_less", 0);
  EXPECT_EQ(a->getZoom(), 32);
  press("deck_sd_zoom_less", 0);
  EXPECT_EQ(a->getZoom(), 32);
  EXPECT_EQ(b->getZoom(), 4) << "the other deck's waveform stays";
  press("deck_sd_zoom_more", 1);
  EXPECT_EQ(b->getZoom(), 2);
  press("deck_sd_zoom_more", 1);
  EXPECT_EQ(b->getZoom(), 1);
}

TEST_F(QVWindowActionsTest, AboutNamesTheBuildsVersionAsTheSettingsDoAndTheIdeRun) {
  bool const wasIDE = appState().lifecycle.runFromIDE;
  for (bool ide : {false, true}) {
    appState().lifecycle.runFromIDE = ide;
    click("about");
    // Calling back() on an empty container is undefined, so a missing dialog has to stop the test
    // here.
    ASSERT_FALSE(answers_.asked.empty());
    EXPECT_EQ(answers_.asked.back(),
              std::string("inform: About Velmorant: Velmorant - v") + velmorantVersion() + (ide ? " (IDE)" : ""));
  }
  appState().lifecycle.runFromIDE = wasIDE;
}

TEST_F(QVWindowActionsTest, TheInfoWindowIsMadeOnceThenShownAndRaised) {
  EXPECT_EQ(appState().windows.infoFrame, nullptr);
  click("show_info_window");
  QVInfoWindow* const first = appState().windows.infoFrame;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsShown());
  EXPECT_EQ(first->GetParent(), frame_);
  EXPECT_EQ(first->GetTitle(), "Info");
  first->Hide();
  click("show_info_window");
  EXPECT_EQ(appState().windows.infoFrame, first) << "not a second window";
  EXPECT_TRUE(first->IsShown());
}

TEST_F(QVWindowActionsTest, HintsAreStoredOnlyWithAStore) {
  FShowHints(1, 0, -1, nullptr);  // no store: nothing to write, nothing breaks
  QVPreferences store(dir_.file("prefs.xml").c_str(), nullptr);
  appState().objects.preferences = &store;
  for (int v : {1, 0}) {
    FShowHints(v, 0, -1, nullptr);
    // Neither written value is -1, so a read that leaves this untouched cannot pass as a match.
    int stored = -1;
    EXPECT_TRUE(store.getValue("ShowHints", stored));
    EXPECT_EQ(stored, v);
  }
  // The global pointer has to be cleared before the local store is destroyed.
  appState().objects.preferences = nullptr;
}

TEST_F(QVWindowActionsTest, MinimiseLeavesFullScreenFirst) {
  frame_->Show();
  frame_->ShowFullScreen(true);
  click("minimize");
  EXPECT_FALSE(frame_->IsFullScreen());
}

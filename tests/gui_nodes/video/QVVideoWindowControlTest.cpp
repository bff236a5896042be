/*
 * Checks that the video window control places, shows and hides its window from stored preferences,
 * and that the VIDEO button shows just while the window is off screen. Each test builds a control
 * over a fake window, preferences in a temporary folder and a callback that logs the button
 * states. Stored values come back through onChange into the global list changes, so tests can
 * check what was stored and in which order. SetUp empties that list because it outlives the
 * fixture.
 */
#include "gui_nodes/video/QVVideoWindowControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/QVPreferences.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> changes;  // "name=value" in the order the change handler saw them

// Only the integer argument is kept, so a preference of another type would be logged by its
// integer part alone.
void onChange(void*, char const* name, QVPreferenceType, int intValue, float, char const*, bool, bool) {
  changes.push_back(std::string(name) + "=" + std::to_string(intValue));
}

class FakeVideoWindow : public QVVideoWindowPlacement {
 public:
  void GetVideoWindowPos(int& outX, int& outY, int& outW, int& outH, int& outFullScreen) const override {
    outX = x;
    outY = y;
    outW = w;
    outH = h;
    outFullScreen = fullScreen;
  }
  void SetVideoWindowPos(int newX, int newY, int newW, int newH) override {
    // A negative position or a size of zero or less leaves that field alone: 700, 50, 0, 0 moves
    // the window and keeps its size.
    if (newX >= 0) x = newX;
    if (newY >= 0) y = newY;
    if (newW > 0) w = newW;
    if (newH > 0) h = newH;
  }
  bool isShown() const override { return shown; }
  void showWindow(bool show) override { shown = show; }

  int x = 300, y = 300, w = 400, h = 295, fullScreen = 0;
  bool shown = true;
};

class QVVideoWindowControlTest : public testing::Test {
 protected:
  void SetUp() override { changes.clear(); }

  // The control gets pointers into the fixture and a callback that captures this, so it must not
  // outlive the test.
  QVVideoWindowControl control(QVVideoWindowPlacement* window) {
    return QVVideoWindowControl(window, &prefs_, [this](bool show) { buttonShown_.push_back(show); });
  }

  TempDir dir_;
  // Must stay below dir_, whose path its initialiser needs; members are destroyed in reverse, so
  // the preferences also go first.
  QVPreferences prefs_{dir_.file("prefs.xml").c_str(), onChange};
  FakeVideoWindow window_;
  std::vector<bool> buttonShown_;
};

}  // namespace

// The window is made hidden; the settings show it, also when they say nothing (a first run).
TEST_F(QVVideoWindowControlTest, FirstRunPlacesTheWindowAt16x100AndShowsIt) {
  window_.shown = false;
  QVVideoWindowControl c = control(&window_);
  c.loadVideoWindowSettings();
  EXPECT_EQ(window_.x, 16);
  EXPECT_EQ(window_.y, 100);
  EXPECT_TRUE(window_.shown);
  EXPECT_TRUE(c.videoMixingWindowEnabled());
  // Comparing the whole vector also proves that loading reported the button exactly once.
  EXPECT_EQ(buttonShown_, std::vector<bool>{false}) << "the VIDEO button hides while the window shows";
}

TEST_F(QVVideoWindowControlTest, AWindowStoredAsEnabledIsShownAtStart) {
  prefs_.setValue("VideoEnabled", 1, 0, false, false);
  window_.shown = false;
  QVVideoWindowControl c = control(&window_);
  c.loadVideoWindowSettings();
  EXPECT_TRUE(window_.shown);
  EXPECT_EQ(buttonShown_, std::vector<bool>{false});
}

TEST_F(QVVideoWindowControlTest, AWindowTheUserClosedComesBackHiddenAtItsPlaceNeverFullScreen) {
  {
    FakeVideoWindow before;
    before.x = 700;
    before.y = 50;
    before.w = 800;
    before.h = 480;
    // Set so that the VideoFullScreen=0 expected below cannot be a plain copy of the window's
    // state.
    before.fullScreen = 1;
    QVVideoWindowControl c = control(&before);
    c.loadVideoWindowSettings();  // start-up: shown, the first run's place
    // Loading has moved the window to 16, 100, so the place is set again before it is saved.
    before.x = 700;
    before.y = 50;
    changes.clear();
    buttonShown_.clear();
    before.shown = false;  // the user's close box, which the window reports
    c.windowShownChanged(false);
    EXPECT_EQ(buttonShown_, std::vector<bool>{true}) << "the VIDEO button is back";
    EXPECT_EQ(changes, std::vector<std::string>{"VideoEnabled=0"}) << "stored at once";
    changes.clear();
    c.saveVideoWindowSettings();
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"VideoEnabled=0", "VideoFullScreen=0", "VideoX=700", "VideoY=50",
                                               "VideoW=800", "VideoH=480"}));
  // A second control on the same preferences plays the next start. Its window is still 400 wide,
  // so applying the stored 800 would show.
  QVVideoWindowControl c = control(&window_);
  c.loadVideoWindowSettings();
  EXPECT_EQ(window_.x, 700);
  EXPECT_EQ(window_.y, 50);
  EXPECT_EQ(window_.w, 400) << "the stored size is not applied";
  EXPECT_FALSE(window_.shown);
  EXPECT_EQ(window_.fullScreen, 0);
  EXPECT_FALSE(c.videoMixingWindowEnabled());
}

TEST_F(QVVideoWindowControlTest, EnableVideoButtonIsShownExactlyWhileTheWindowIsOffScreen) {
  QVVideoWindowControl shownWindow = control(&window_);
  window_.shown = false;
  shownWindow.testEnableVideoButtonAndDemoText();  // a skin loaded before the settings are applied
  EXPECT_EQ(buttonShown_, std::vector<bool>{true});
  EXPECT_TRUE(changes.empty()) << "the window made hidden is no wish of the user's";

  shownWindow.loadVideoWindowSettings();
  EXPECT_EQ(buttonShown_.back(), false);
  changes.clear();
  shownWindow.testEnableVideoButtonAndDemoText();
  EXPECT_EQ(buttonShown_.back(), false);
  EXPECT_TRUE(changes.empty()) << "a shown window stores nothing";

  // Hidden as at the top of the test, but the settings have been loaded since, so this time the
  // state is stored.
  window_.shown = false;
  shownWindow.testEnableVideoButtonAndDemoText();
  EXPECT_EQ(buttonShown_.back(), true);
  EXPECT_EQ(changes, std::vector<std::string>{"VideoEnabled=0"});

  changes.clear();
  // Both controls log to the same buttonShown_, so back() is the state from whichever was called
  // last.
  QVVideoWindowControl noWindow = control(nullptr);
  noWindow.testEnableVideoButtonAndDemoText();
  EXPECT_EQ(buttonShown_.back(), true);
  EXPECT_TRUE(changes.empty()) << "without a window nothing is stored";

  shownWindow.enableVideoWindow();
  EXPECT_TRUE(window_.shown);
  EXPECT_EQ(buttonShown_.back(), false);
  EXPECT_EQ(changes, std::vector<std::string>{"VideoEnabled=1"});
}

/*
 * Exercises the choice between a plain and a double-size picture file, and a frame that takes its
 * size from the picture it shows, reports released mouse buttons and stands up to unreadable
 * files. The fixture starts the toolkit, opens a log in a temporary directory and empties the
 * shared clicks vector. Synthetic events sent to the frame then come back through recordClick into
 * that vector, where the test compares them. The scale test does its own setup, since its
 * environment variable must be set before the toolkit starts.
 */
#include "gui/QVImageFrame.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/QVLogging.h"
#include "gui/QVPictureFile.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/TempDir.h"

namespace {

struct Click {
  int event, x, y, button;
  QVImageFrame* frame;
};
std::vector<Click> clicks;

void recordClick(int event, int x, int y, int button, QVImageFrame* frame) {
  clicks.push_back({event, x, y, button, frame});
}

// A failed ASSERT returns only from this helper: the test is marked as failed, but the caller
// carries on.
void writePicture(std::string const& path, int width, int height) {
  wxImage image(width, height);
  image.SetRGB(wxRect(0, 0, width, height), 200, 30, 30);
  ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
}

// ProcessEvent runs the handlers before it returns, so clicks can be checked right after the call,
// with no event loop running.
void sendMouse(wxWindow* window, wxEventType type, int x, int y) {
  wxMouseEvent event(type);
  event.m_x = x;
  event.m_y = y;
  event.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(event);
}

class QVImageFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp and keeps the test body from running, yet TearDown still runs, so
    // closeLogFile must cope with a log that was not opened.
    if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    wxInitAllImageHandlers();
    ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str()));
    clicks.clear();
  }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }

  WxAppScope app;
  TempDir dir;
};

}  // namespace

TEST(chooseScaledPictureTest, TakesTheDoubleSizeFileOnlyOnAScaleTwoDisplayAndOnlyWhenItExists) {
  TempDir dir;
  writeFileText(dir.file("both.png"), "x");
  writeFileText(dir.file("both@2x.png"), "x");
  writeFileText(dir.file("plain.png"), "x");
  struct Case {
    char const* file;
    double scale;
    char const* chosen;
  };
  // Scale 1.5 keeps the plain file although both.png has a double-size partner, so being above 1
  // is not enough.
  Case const cases[] = {{"both.png", 2.0, "both@2x.png"},
                        {"both.png", 1.0, "both.png"},
                        {"both.png", 1.5, "both.png"},
                        {"plain.png", 2.0, "plain.png"}};
  for (Case const& c : cases) {
    EXPECT_EQ(chooseScaledPicture(dir.file(c.file), c.scale).ToStdString(), dir.file(c.chosen)) << c.file << c.scale;
  }
}

TEST_F(QVImageFrameTest, AReleasedButtonAnywhereReportsEventTwo) {
  writePicture(dir.file("msg.png"), 40, 20);
  auto* frame = new QVImageFrame(nullptr, "Loading", dir.file("msg.png"), recordClick, 7, true);
  frame->Show();
  EXPECT_EQ(frame->GetName(), "-");
  EXPECT_TRUE(frame->HasFlag(wxSTAY_ON_TOP));
  EXPECT_EQ(frame->GetClientSize(), wxSize(40, 20));
  sendMouse(frame, wxEVT_LEFT_DOWN, 5, 6);  // a press alone reports nothing
  sendMouse(frame, wxEVT_LEFT_UP, 5, 6);
  // The last pixel of the 40 x 20 picture, so the whole client area has to react.
  sendMouse(frame, wxEVT_RIGHT_UP, 39, 19);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].event, 2);
  EXPECT_EQ(clicks[0].x, 5);
  EXPECT_EQ(clicks[0].y, 6);
  EXPECT_EQ(clicks[0].button, wxMOUSE_BTN_LEFT);
  EXPECT_EQ(clicks[0].frame, frame);
  EXPECT_EQ(clicks[1].button, wxMOUSE_BTN_RIGHT);
  frame->Destroy();
}

TEST_F(QVImageFrameTest, AnUnreadablePictureShowsThePlaceholderAndLogs) {
  writeFileText(dir.file("broken.png"), "not a picture");
  auto* frame = new QVImageFrame(nullptr, "Saving", dir.file("broken.png"), nullptr, 0, false);
  EXPECT_EQ(frame->GetClientSize(), wxSize(QVImageFrame::kPlaceholderSide, QVImageFrame::kPlaceholderSide));
  EXPECT_FALSE(frame->loadImage(dir.file("missing.png")));
  std::string log = readFileText(dir.file("log.txt"));
  EXPECT_NE(log.find("error: loading image in QVImageWindow '" + dir.file("broken.png") + "'"), std::string::npos);
  EXPECT_NE(log.find("error: loading image in QVImageWindow '" + dir.file("missing.png") + "'"), std::string::npos);
  sendMouse(frame, wxEVT_LEFT_UP, 1, 1);  // no callback: nothing to call
  frame->Destroy();
}

// GDK reads the scale when the display opens: this test sets it before starting the toolkit,
// and runs on its own (ctest starts every test in its own process).
TEST(QVImageFrameScaleTest, AScaleTwoDisplayShowsTheDoubleSizeFileOrElseThePlainOne) {
  setenv("GDK_SCALE", "2", 1);
  WxAppScope app;
  // Restored at once, so that the setting does not reach a later test or child process.
  unsetenv("GDK_SCALE");
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  wxInitAllImageHandlers();
  TempDir dir;
  writePicture(dir.file("both.png"), 10, 10);
  writePicture(dir.file("both@2x.png"), 40, 40);
  writePicture(dir.file("plain.png"), 10, 10);
  auto* frame = new QVImageFrame(nullptr, "", dir.file("both.png"), nullptr, 0, false);
  // The scale is a double, so it is compared with a margin and not for equality with 2.
  if (frame->GetContentScaleFactor() < 1.99) {
    frame->Destroy();
    GTEST_SKIP() << "the display did not take GDK_SCALE=2 (the toolkit was already started in this process)";
  }
  EXPECT_EQ(frame->GetClientSize(), wxSize(20, 20));  // 40 pixels at scale 2
  EXPECT_TRUE(frame->loadImage(dir.file("plain.png")));
  // A picture without a double-size partner counts one unit for each pixel, so 10 pixels stay 10
  // and do not shrink to 5.
  EXPECT_EQ(frame->GetClientSize(), wxSize(10, 10));
  frame->Destroy();
}

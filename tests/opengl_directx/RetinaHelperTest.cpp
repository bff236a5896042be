/*
 * Drives one RetinaHelper on a real wxFrame through a table of scale-factor changes and checks two
 * effects of each backingChanged call: the text it prints and the size events the frame receives.
 * The rows share the frame, so the event counter is reset for each row, while the last size seen
 * is checked once at the end.
 */
#include "opengl_directx/RetinaHelper.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <memory>
#include <string>

#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

TEST(RetinaHelperTest, OneSizeEventPerChangeOfFactorNoneForEqualFactors) {
  SKIP_WITHOUT_TOOLKIT();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "retina", wxPoint(10, 20), wxSize(300, 200));
  int sizeEvents = 0;
  wxSize lastSize;
  frame->Bind(wxEVT_SIZE, [&](wxSizeEvent& event) {
    ++sizeEvents;
    lastSize = event.GetSize();
  });
  auto helper = std::make_unique<RetinaHelper>(frame);
  helper->setViewWantsBestResolutionOpenGLSurface(true);
  EXPECT_TRUE(helper->getViewWantsBestResolutionOpenGLSurface());
  EXPECT_EQ(helper->getBackingScaleFactor(), static_cast<float>(frame->GetContentScaleFactor()));

  struct Case {
    double oldFactor, newFactor;
    int events;
    char const* printed;
  } const cases[] = {
      {1.0, 1.0, 0, ""},
      {1.0, 2.0, 1, "backing changed from 1.000000 to 2.000000 (width=300.00, height=200.00)\n"},
      {2.0, 2.0, 0, ""},
      {2.0, 1.0, 1, "backing changed from 2.000000 to 1.000000 (width=300.00, height=200.00)\n"},
  };
  for (Case const& c : cases) {
    sizeEvents = 0;
    testing::internal::CaptureStdout();
    helper->backingChanged(c.oldFactor, c.newFactor);
    // Ends the capture begun above; gtest allows one stdout capture at a time, so each row must
    // pair the two calls.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(sizeEvents, c.events) << c.oldFactor << " -> " << c.newFactor;
  }
  EXPECT_EQ(lastSize, wxSize(300, 200));
  helper.reset();  // before its window goes
  frame->Destroy();
  processToolkitEvents();
}

}  // namespace

// The loading and saving windows: the picture when the resources have it, else the text.
#include "gui/QVMessageWindow.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/AppFolders.h"
#include "gui/QVImageFrame.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/TempDir.h"

namespace {

// Points the resources variable at a temporary directory, so each test decides whether a picture
// exists. Tests keep their window in the shared member, which lets TearDown destroy it even after
// a failed assertion.
class QVMessageWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    wxInitAllImageHandlers();
    std::filesystem::create_directories(dir.path() / "images");
    ::setenv(kResourcesDirVariable, dir.path().string().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kResourcesDirVariable);
    if (window != nullptr) window->Destroy();
    // Destroy only schedules a top-level window for deletion; yielding lets that happen while app_
    // is still alive.
    for (int i = 0; i < 5; ++i) wxYield();
  }

  WxAppScope app_;
  TempDir dir;
  wxFrame* window = nullptr;
};

TEST_F(QVMessageWindowTest, ThePictureWhenTheResourcesHaveIt) {
  wxImage picture(120, 40);
  ASSERT_TRUE(picture.SaveFile((dir.path() / "images" / "loading.png").string(), wxBITMAP_TYPE_PNG));
  window = showSpecialMessageWindow(nullptr, "Loading...", "Loading database and settings. Please wait.",
                                    "loading.png", 1, true);
  // The window comes back as a plain wxFrame pointer, so its dynamic type tells the picture form
  // from the text form.
  auto* frame = dynamic_cast<QVImageFrame*>(window);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->tag, 1);
  EXPECT_TRUE(frame->flag);
  EXPECT_TRUE(frame->IsShown());
}

TEST_F(QVMessageWindowTest, TheTextInALargerFontWithAMarginWhenThereIsNoPicture) {
  // The empty message checks that the window is still built and laid out when there is nothing to
  // measure.
  for (char const* message : {"Saving database and settings. Please wait.", ""}) {
    window = showSpecialMessageWindow(nullptr, "Saving...", message, "saving.png", 2, true);
    ASSERT_NE(window, nullptr) << message;
    EXPECT_EQ(dynamic_cast<QVImageFrame*>(window), nullptr);
    EXPECT_TRUE(window->HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(window->HasFlag(wxFRAME_NO_TASKBAR));
    EXPECT_FALSE(window->HasFlag(wxCAPTION));
    wxWindowList const& children = window->GetChildren();
    ASSERT_EQ(children.size(), 1u);
    auto* text = dynamic_cast<wxStaticText*>(children.front());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLabel(), message);
    // The extra label exists just to read the default font size. It becomes a second child of the
    // window, so it must come after the check that there is one child.
    int const defaultPoints = (new wxStaticText(window, wxID_ANY, ""))->GetFont().GetPointSize();
    // The cast drops the fraction: a default of 9 points gives 13.5 and so 13.
    EXPECT_EQ(text->GetFont().GetPointSize(), static_cast<int>(defaultPoints * 1.5)) << message;
    wxYield();
    // The text fits (the toolkit's own measure may round up by a pixel).
    EXPECT_GE(text->GetSize().x + 1, text->GetBestSize().x) << message;
    EXPECT_GE(text->GetSize().y + 1, text->GetBestSize().y) << message;
    // A margin of 32 on each side adds 64 to both width and height.
    EXPECT_EQ(window->GetClientSize(), text->GetSize() + wxSize(64, 64)) << message;
    EXPECT_EQ(text->GetPosition(), wxPoint(32, 32)) << message;
    window->Destroy();
    // Cleared so that TearDown does not destroy the same window a second time.
    window = nullptr;
    for (int i = 0; i < 3; ++i) wxYield();
  }
}

}  // namespace

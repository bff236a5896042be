// The video window as the application wires it, in the real main frame with our default skin
// and the settings system: made hidden, shown at start as "VideoEnabled" says, opened by VIDEO,
// and closed three ways: its close box as the toolkit delivers it, the window manager's close
// arriving from the X server, and the "VideoEnabled" setting written as a script or the settings
// file writes it. After each close the VIDEO button is back and unlit, and "VideoEnabled" is
// stored as 0. The skin's preview shows the video mix throughout, read back from the skin canvas.
#include <GL/glew.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "gui_nodes/video/QVVideoWindow.h"
#include "gui_nodes/video/QVVideoWindowControl.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/actions/QVAppVideoWindow.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "opengl_directx/QVCanvasRenderLoop.h"
#include "tests/gui/PumpUntil.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/main_dj/PreferencesFixture.h"
#include "tests/main_dj/SolidDeckVideo.h"
#include "tests/support/TestPaths.h"

namespace {

// Asks the top-level window titled `title` to close, as a window manager's close button (or its
// close key) does: a WM_DELETE_WINDOW message through the X server.
bool askWindowManagerClose(std::string const& title) {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return false;
  Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool sent = false;
  if (XQueryTree(x, root, &root, &parent, &children, &count)) {
    Atom const protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    Atom const remove = XInternAtom(x, "WM_DELETE_WINDOW", False);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(x, children[i], &name) == 0 || name == nullptr) continue;
      bool const match = title == name;
      XFree(name);
      if (!match) continue;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(remove);
      event.xclient.data.l[1] = CurrentTime;
      sent = XSendEvent(x, children[i], False, NoEventMask, &event) != 0;
    }
    if (children != nullptr) XFree(children);
  }
  XFlush(x);
  XCloseDisplay(x);
  return sent;
}

class QVAppVideoWindowTest : public PreferencesFixture {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadLanguage((testpaths::dataDir() + "/../../resources/languages/english.xml").c_str()));
  }

  void SetUp() override {
    PreferencesFixture::SetUp();
    if (IsSkipped()) return;
    TSkinChoice choice;
    if (!findDefaultSkin(choice)) {
      if (!HasFailure()) GTEST_SKIP() << "the default skin is not built";
      return;
    }
    manager_.initializeAllNodes();
    ASSERT_TRUE(manager_.loadSkin(choice.xmlPath.c_str(), choice.imagePath.c_str(), choice.imageWidth,
                                  choice.imageHeight));
    frame_ = new QVMainFrame(manager_, "video window", wxSize(320, 240));
    appState().objects.mainFrame = frame_;
    frame_->Show();
    bindActionsPhase1(manager_);
    ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1);
    pump();
  }

  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      pump();
    }
    forgetApplicationVideoWindow();
    appState().objects.mainFrame = nullptr;
    PreferencesFixture::TearDown();
  }

  // Start-up's share: the window made beside the frame, the rendering started, the settings
  // applied. The video passes mix two decks of one colour each.
  void startWithTheVideoWindow() {
    video_ = createApplicationVideoWindow(*frame_);
    ASSERT_NE(video_, nullptr);
    decks_.colours[0] = decks_.colours[1] = {0, 255, 0, 255};  // whatever the crossfader, green
    frame_->setVideoPasses(std::make_unique<QVVideoRenderPasses>(decks_.hooks()));
    auto* preview = manager_.tableNode(QVVideoRenderPasses::kVideoPreviewSlot);
    ASSERT_NE(preview, nullptr) << "the default skin shows the video preview";
    frame_->setSkinDrawnCallback([this, preview] { readPreview(*preview); });
    frame_->createAndStartRenderingSystem(video_->videoCanvas(), video_);
    videoWindowControl().loadVideoWindowSettings();
    appState().lifecycle.completelyLoaded.store(1);
    pump();
  }

  // Render thread, after each skin pass: the middle of the preview as drawn.
  void readPreview(QVDrawNode const& preview) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    int const skinWidth = manager_.getScreenWidth(), skinHeight = manager_.getScreenHeight();
    if (viewport[2] <= 0 || viewport[3] <= 0 || skinWidth <= 0 || skinHeight <= 0) return;
    // The skin fills the canvas, whatever the window's shape.
    float const zoomX = static_cast<float>(viewport[2]) / static_cast<float>(skinWidth);
    float const zoomY = static_cast<float>(viewport[3]) / static_cast<float>(skinHeight);
    int const x = static_cast<int>((preview.posX + preview.width / 2) * zoomX);
    int const y = viewport[3] - 1 - static_cast<int>((preview.posY + preview.height / 2) * zoomY);
    std::array<unsigned char, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    std::lock_guard<std::mutex> hold(previewLock_);
    previewPixel_ = pixel;
    ++previewReads_;
  }

  // The preview shows the decks' green, on a skin pass after now.
  bool previewShowsTheMix() {
    long const after = previewReadsSoFar();
    return pumpUntil([&] {
      std::lock_guard<std::mutex> hold(previewLock_);
      // Green, as bright as the crossfaded mix has it: not white, not the skin's dark well.
      return previewReads_ > after + 2 && previewPixel_[0] < 40 && previewPixel_[1] > 150 && previewPixel_[2] < 40;
    });
  }
  long previewReadsSoFar() {
    std::lock_guard<std::mutex> hold(previewLock_);
    return previewReads_;
  }
  std::string previewText() {
    std::lock_guard<std::mutex> hold(previewLock_);
    return std::to_string(previewPixel_[0]) + "," + std::to_string(previewPixel_[1]) + "," +
           std::to_string(previewPixel_[2]);
  }

  QVNodeButton* videoButton() { return skinControlAs<QVNodeButton>(GetActionIndex("enable_video"), -1); }
  bool videoButtonShown() { return videoButton() != nullptr && videoButton()->getIsShownAndTestParentsToo(); }

  // The VIDEO button, pressed and released as the mouse does.
  void pressVideo() {
    QVNodeButton* button = videoButton();
    ASSERT_NE(button, nullptr);
    button->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    button->executeAction(kNodeButtonUp, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    pump();
  }

  void expectOpen(char const* after) {
    SCOPED_TRACE(after);
    EXPECT_TRUE(pumpUntil([&] { return video_->IsShown(); })) << "the window shows";
    EXPECT_FALSE(videoButtonShown()) << "VIDEO hides while the window is on the screen";
    EXPECT_EQ(intOf("VideoEnabled"), 1);
    EXPECT_TRUE(previewShowsTheMix()) << "the preview shows " << previewText();
  }
  void expectClosed(char const* after) {
    SCOPED_TRACE(after);
    EXPECT_TRUE(pumpUntil([&] { return !video_->IsShown(); })) << "the window goes";
    pump();
    EXPECT_TRUE(videoButtonShown()) << "VIDEO is back";
    EXPECT_FALSE(videoButton()->getSwitched()) << "and unlit";
    EXPECT_EQ(intOf("VideoEnabled"), 0) << "the setting says the window is off";
    EXPECT_TRUE(previewShowsTheMix()) << "the preview shows " << previewText();
  }

  QVNodeManager manager_;
  QVMainFrame* frame_ = nullptr;
  QVVideoWindow* video_ = nullptr;
  Decks decks_;
  std::mutex previewLock_;
  std::array<unsigned char, 4> previewPixel_{};
  long previewReads_ = 0;
};

}  // namespace

TEST_F(QVAppVideoWindowTest, VideoOpensItAndEveryCloseBringsBackTheButtonAndStoresItOff) {
  ASSERT_NO_FATAL_FAILURE(startWithTheVideoWindow());
  EXPECT_EQ(video_->GetTitle(), "Video");
  expectOpen("start-up, with VideoEnabled 1");

  EXPECT_FALSE(video_->Close(false)) << "the close box only hides the window";
  expectClosed("the close box");
  pressVideo();
  expectOpen("VIDEO");

  ASSERT_TRUE(askWindowManagerClose("Video"));
  expectClosed("the window manager's close");
  pressVideo();
  expectOpen("VIDEO again");

  appState().objects.preferences->setValue("VideoEnabled", 0, 0, false, false);
  expectClosed("the setting");
  appState().objects.preferences->setValue("VideoEnabled", 1, 0, false, false);
  expectOpen("the setting back on");
}

TEST_F(QVAppVideoWindowTest, AWindowStoredOffStaysHiddenAtStartWithTheButtonShown) {
  appState().objects.preferences->setValue("VideoEnabled", 0, 0, false, false);
  ASSERT_NO_FATAL_FAILURE(startWithTheVideoWindow());
  EXPECT_FALSE(video_->IsShown());
  EXPECT_TRUE(videoButtonShown());
  EXPECT_EQ(intOf("VideoEnabled"), 0);
  pressVideo();
  expectOpen("VIDEO");
}

// The main frame with a skin: loading it and fitting the window, the skin drawn on the real
// canvas and read back, the render loop's pacing as the skin pass sees it, the menu bar and
// the question before quitting, the kept skin frame.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "actions_dj/Translations.h"
#include "gui/QVDialogs.h"
#include "gui/QVMainThread.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVSkinSelection.h"
#include "gui_nodes/video/QVVideoCrossfader.h"
#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "gui_nodes/video/QVVideoWindow.h"
#include "main_dj/frame/QVMainFrame.h"
#include "opengl_directx/QVCanvasRenderLoop.h"
#include "opengl_directx/QVTexture.h"
#include "tests/gui/PumpUntil.h"
#include "tests/gui/WxAppScope.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/main_dj/SolidDeckVideo.h"
#include "tests/support/SanitizerSlowdown.h"
#include "tests/support/SkinFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kSkinWidth = 200;
constexpr int kSkinHeight = 100;
// The skin picture: blue, with a red block at (40, 20), 40 x 20.
constexpr int kBlockX = 40, kBlockY = 20, kBlockW = 40, kBlockH = 20;
// The canvas at twice the skin's size: every skin pixel covers two by two of it.
constexpr int kZoom = 2;

bool writeBlockSkinPng(std::string const& path) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kSkinWidth) * kSkinHeight * 4);
  for (int y = 0; y < kSkinHeight; ++y) {
    for (int x = 0; x < kSkinWidth; ++x) {
      bool const block = x >= kBlockX && x < kBlockX + kBlockW && y >= kBlockY && y < kBlockY + kBlockH;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kSkinWidth + x) * 4];
      p[0] = block ? 255 : 0;
      p[1] = 0;
      p[2] = block ? 0 : 255;
      p[3] = 255;
    }
  }
  return writePngFile(path, rgba, kSkinWidth, kSkinHeight);
}

void settleSkin() {
  for (int i = 0; i < 20; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
}

struct AnsweringResponder : QVDialogResponder {
  bool answer = false;
  std::vector<std::string> asked;
  bool confirm(QVString const& message, QVString const& title) override {
    asked.push_back(title.toStdString() + ": " + message.toStdString());
    return answer;
  }
  void inform(QVString const&, QVString const&) override {}
  QVString askText(QVString const&, QVString const&, QVString const&) override { return ""; }
};

class QVMainFrameSkinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadLanguage((testpaths::dataDir() + "/../../resources/languages/english.xml").c_str()));
  }
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    manager_.initializeAllNodes();
    manager_.setInputRoot(manager_.getRootNode());
    layout_ = dir_.file("skin.xml");
    image_ = dir_.file("skin.png");
    ASSERT_TRUE(writeBlockSkinPng(image_));
    writeText(layout_, skinLayoutText("screenwidth=\"200\" screenheight=\"100\"", ""));
    frame_ = new QVMainFrame(manager_, "skin", wxSize(320, 240));
    frame_->SetPosition(wxPoint(0, 0));
    frame_->Show();
    settleSkin();
  }
  void TearDown() override {
    setDialogResponder(nullptr);
    if (frame_ != nullptr) frame_->Close(true);
    settleSkin();
  }
  static void writeText(std::string const& path, std::string const& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  bool load(std::string const& layout) {
    return frame_->loadSkin(QVString::fromUtf8(layout), QVString::fromUtf8(image_), kSkinWidth, kSkinHeight);
  }

  struct Canvas {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    // At skin pixel (x, y) of a canvas kZoom times the skin; rows come bottom-up.
    std::vector<int> at(int x, int y) const {
      int const cx = x * kZoom + kZoom / 2, cy = y * kZoom + kZoom / 2;
      uint8_t const* p = &pixels[(static_cast<size_t>(height - 1 - cy) * width + cx) * 4];
      return std::vector<int>{p[0], p[1], p[2]};
    }
  };

  // Render thread, in the skin pass: the canvas as drawn so far.
  static Canvas readCanvas() {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    Canvas canvas{std::vector<uint8_t>(static_cast<size_t>(viewport[2]) * viewport[3] * 4), viewport[2], viewport[3]};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, canvas.width, canvas.height, GL_RGBA, GL_UNSIGNED_BYTE, canvas.pixels.data());
    return canvas;
  }

  // Starts the render loop, reads the canvas back at the end of each skin pass (then runs
  // `afterRead` there) and returns the last pass's pixels once a few passes were drawn, so
  // that the picture's textures were made on an earlier one.
  Canvas drawAndRead(std::function<void()> afterRead = {}) {
    std::mutex lock;
    Canvas canvas;
    frame_->setSkinDrawnCallback([&] {
      Canvas read = readCanvas();
      {
        std::lock_guard<std::mutex> hold(lock);
        canvas = std::move(read);
      }
      if (afterRead) afterRead();
    });
    frame_->createAndStartRenderingSystem(nullptr);
    EXPECT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinPasses() >= 4; }));
    frame_->internalOnClose();
    std::lock_guard<std::mutex> hold(lock);
    return canvas;
  }

  static void expectTheSkinPicture(Canvas const& canvas) {
    auto const near = [](std::vector<int> const& got, std::vector<int> const& want) {
      for (size_t i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > 8) return false;
      }
      return true;
    };
    for (auto [x, y] : {std::pair{kBlockX + 2, kBlockY + 2}, std::pair{kBlockX + kBlockW - 3, kBlockY + kBlockH - 3},
                        std::pair{kBlockX + 20, kBlockY + 10}}) {
      EXPECT_TRUE(near(canvas.at(x, y), {255, 0, 0}))
          << "red block at " << x << "," << y << ": " << testing::PrintToString(canvas.at(x, y));
    }
    for (auto [x, y] : {std::pair{kBlockX - 3, kBlockY + 10}, std::pair{150, 70}, std::pair{5, 95}}) {
      EXPECT_TRUE(near(canvas.at(x, y), {0, 0, 255}))
          << "blue at " << x << "," << y << ": " << testing::PrintToString(canvas.at(x, y));
    }
  }

  WxAppScope app_;
  TempDir dir_;
  QVNodeManager manager_;
  QVMainFrame* frame_ = nullptr;
  std::string layout_;
  std::string image_;
};

}  // namespace

TEST_F(QVMainFrameSkinTest, LoadingFitsTheWindowAndARefusedSkinChangesNothing) {
  ASSERT_TRUE(load(layout_));
  settleSkin();
  EXPECT_EQ(frame_->GetClientSize(), wxSize(kSkinWidth, kSkinHeight));
  EXPECT_EQ(frame_->skinLayoutPath(), QVString::fromUtf8(layout_));

  std::string const broken = dir_.file("broken.xml");
  writeText(broken, "<skin><window action=\"main\">");
  EXPECT_FALSE(load(broken));
  settleSkin();
  EXPECT_EQ(frame_->GetClientSize(), wxSize(kSkinWidth, kSkinHeight));
  EXPECT_EQ(frame_->skinLayoutPath(), QVString::fromUtf8(layout_)) << "a refused skin is not remembered";

  // From another thread (a script's change on the render thread): the layout loads there,
  // the window is fitted on the main thread.
  frame_->SetClientSize(300, 300);
  settleSkin();
  std::string const wide = dir_.file("wide.xml");
  writeText(wide, skinLayoutText("screenwidth=\"200\" screenheight=\"100\"", ""));
  std::atomic<int> result{-1};
  std::thread loader([&] { result = load(wide) ? 1 : 0; });
  loader.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(frame_->skinLayoutPath(), QVString::fromUtf8(wide));
  EXPECT_TRUE(pumpUntil([&] { return frame_->GetClientSize() == wxSize(kSkinWidth, kSkinHeight); }));
}

// RELOAD loads the running skin again through the skin selection: the window on the screen
// stays where it is.
TEST_F(QVMainFrameSkinTest, AReloadKeepsTheWindowWhereItIs) {
  TSkinChoice choice;
  if (!findDefaultSkin(choice)) GTEST_SKIP() << "the build has not made the default skin";
  std::vector<QVSkinSelection::Folder> const folders{
      {(std::filesystem::path(testpaths::builtResources()) / "skins").string(), nullptr}};
  QVSkinSelection selection(*frame_, []() -> QVPreferences* { return nullptr; }, folders);
  selection.scanAllSkins({});
  std::string const skin = selection.getDefaultSkin();
  ASSERT_TRUE(selection.loadSkin(skin));
  settleSkin();
  frame_->Move(60, 40);
  ASSERT_TRUE(pumpUntil([&] { return frame_->GetPosition() == wxPoint(60, 40); }));
  for (int reload = 0; reload < 2; ++reload) {
    ASSERT_TRUE(selection.loadSkin(skin));
    settleSkin();
    EXPECT_EQ(frame_->GetPosition(), wxPoint(60, 40)) << "after reload " << reload + 1;
  }
}

// The canvas reports the display's backing scale as soon as it is sized, which on a doubled
// display is before the first skin loads: that first load must take the doubled picture.
TEST_F(QVMainFrameSkinTest, ABackingScaleReportedBeforeTheFirstSkinChoosesTheDoubledPicture) {
  std::string const doubled = dir_.file("skin-x2.png");
  ASSERT_TRUE(writeSkinPng(doubled, 2 * kSkinWidth, 2 * kSkinHeight));
  frame_->reloadSkinForScale(2.0f);
  ASSERT_TRUE(load(layout_));
  EXPECT_EQ(manager_.getScale(), 2.0f) << "the doubled picture";
  EXPECT_EQ(manager_.skinImage().width(), 2 * kSkinWidth);
  frame_->reloadSkinForScale(1.0f);
  EXPECT_EQ(manager_.getScale(), 1.0f) << "back on a normal display, the skin reloads with its picture";
  EXPECT_EQ(manager_.skinImage().width(), kSkinWidth);
}

TEST_F(QVMainFrameSkinTest, TheSkinPictureIsDrawnOnTheCanvasAtItsPlaceAlsoWhenTheWindowIsLarger) {
  ASSERT_TRUE(load(layout_));
  settleSkin();
  // Twice the skin's size: every skin pixel covers two by two of the canvas.
  frame_->SetClientSize(kSkinWidth * kZoom, kSkinHeight * kZoom);
  settleSkin();
  Canvas const canvas = drawAndRead();
  ASSERT_EQ(canvas.width, kSkinWidth * kZoom);
  ASSERT_EQ(canvas.height, kSkinHeight * kZoom);
  expectTheSkinPicture(canvas);
}

// A faded picture (the list's scroll bar at opacity 0) leaves the current colour transparent,
// a line batch leaves it coloured, another canvas or a bad pass leaves any blend function,
// scissor box or shader behind; the background drawn next still shows as it is.
TEST_F(QVMainFrameSkinTest, TheBackgroundShowsWhateverTheDrawingBeforeItLeft) {
  ASSERT_TRUE(load(layout_));
  settleSkin();
  frame_->SetClientSize(kSkinWidth * kZoom, kSkinHeight * kZoom);
  settleSkin();
  std::unique_ptr<QVTexture> faded;
  // In the pass, before the skin's nodes: the same draw the faded bar makes.
  frame_->setFrameHook([&](double) {
    if (!faded) {
      faded.reset(QVTexture::createTexture(1, 1.0f));
      std::vector<uint8_t> white(16 * 16 * 4, 255);
      faded->initWithOrRefreshData(white.data(), 16, 16, kPixelFormatBGRA, 0);
    }
    faded->drawRect(0, 0, 16, 16, 0, 0, 1, 1, 1, 0, 0.0f, false);
  });
  // After the nodes (so after the read-back of this pass): state the next pass must not inherit.
  Canvas const canvas = drawAndRead([] {
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    glBlendFunc(GL_ZERO, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  });
  frame_->setFrameHook(nullptr);
  ASSERT_EQ(canvas.width, kSkinWidth * kZoom);
  expectTheSkinPicture(canvas);
}

// The skin's preview shows the video mix the video window shows, read back from the skin
// canvas. The skin canvas makes its graphics first and the video window is opened later, as
// the VIDEO button does; the mix drawn for the window is then a texture of the other canvas.
// Both ways round, the preview shows the deck's picture, not a white block or the skin.
TEST_F(QVMainFrameSkinTest, ThePreviewShowsTheVideoMixOfTheVideoWindow) {
  constexpr int kPreviewX = 100, kPreviewY = 50, kPreviewW = 60, kPreviewH = 30;
  writeText(layout_, skinLayoutText("screenwidth=\"200\" screenheight=\"100\"",
                                    "<video action=\"video_preview\" posx=\"100\" posy=\"50\" width=\"60\" "
                                    "height=\"30\"/>"));
  ASSERT_TRUE(load(layout_));
  settleSkin();
  double const previousFader = alpha_video_crossfader.load();
  alpha_video_crossfader.store(0.0);  // deck 0 alone
  Decks decks;
  decks.colours[0] = {0, 255, 0, 255};
  frame_->setVideoPasses(std::make_unique<QVVideoRenderPasses>(decks.hooks()));
  auto* video = new QVVideoWindow(frame_, "Video", [](bool) {});  // made hidden, as the application makes it
  std::mutex lock;
  std::vector<std::vector<int>> preview;  // the preview's centre and two inner corners, last skin pass
  frame_->setSkinDrawnCallback([&] {
    Canvas const canvas = readCanvas();
    if (canvas.width <= 0) return;
    float const zoom = static_cast<float>(canvas.width) / kSkinWidth;
    auto at = [&](int x, int y) {
      int const cx = static_cast<int>(x * zoom), cy = static_cast<int>(y * zoom);
      uint8_t const* p = &canvas.pixels[(static_cast<size_t>(canvas.height - 1 - cy) * canvas.width + cx) * 4];
      return std::vector<int>{p[0], p[1], p[2]};
    };
    std::lock_guard<std::mutex> hold(lock);
    preview = {at(kPreviewX + kPreviewW / 2, kPreviewY + kPreviewH / 2), at(kPreviewX + 3, kPreviewY + 3),
               at(kPreviewX + kPreviewW - 4, kPreviewY + kPreviewH - 4)};
  });
  frame_->createAndStartRenderingSystem(video->videoCanvas(), video);
  ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinPasses() >= 3; }));
  video->Show();
  auto const green = [](std::vector<int> const& p) { return p[0] < 40 && p[1] > 215 && p[2] < 40; };
  bool const shown = pumpUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    return preview.size() == 3 && green(preview[0]) && green(preview[1]) && green(preview[2]);
  });
  frame_->internalOnClose();
  alpha_video_crossfader.store(previousFader);
  std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(preview.size(), 3u);
  EXPECT_TRUE(shown) << "the preview shows " << testing::PrintToString(preview) << ", not deck 0's green";
}

TEST_F(QVMainFrameSkinTest, TheSkinPassRunsOnEvenPassesWithSmoothedTimeUnderTheCap) {
  auto* video = new QVVideoWindow(frame_, "Video", [](bool) {});
  video->Show();
  settleSkin();
  std::mutex lock;
  std::vector<double> dts;
  std::vector<long> passAtSkin;
  std::vector<std::chrono::steady_clock::time_point> calledAt;
  frame_->setFrameHook([&](double dt) {
    std::lock_guard<std::mutex> hold(lock);
    dts.push_back(dt);
    passAtSkin.push_back(frame_->renderLoop()->passes());
    calledAt.push_back(std::chrono::steady_clock::now());
  });
  frame_->createAndStartRenderingSystem(video->videoCanvas(), video);
  ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinPasses() >= 3; }));
  long const passes0 = frame_->renderLoop()->passes();
  auto const t0 = std::chrono::steady_clock::now();
  wxMilliSleep(1000);
  long const passes1 = frame_->renderLoop()->passes();
  double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  frame_->internalOnClose();

  // The limiter: at most 60 passes a second (one slot of slack at each end).
  EXPECT_LE(passes1 - passes0, static_cast<long>(60 * seconds) + 2);
  std::lock_guard<std::mutex> hold(lock);
  ASSERT_GE(dts.size(), 3u);
  // The skin is drawn at the start of every even pass: passes counted before it are even.
  for (long pass : passAtSkin) EXPECT_EQ(pass % 2, 0) << pass;
  // The first skin pass sees no time; then the time summed over two smoothed passes, which
  // rises from 0 towards two frames and never jumps.
  EXPECT_EQ(dts[0], 0.0);
  EXPECT_GT(dts[1], 0.0);
  // However long the first passes take on a loaded machine, the second skin pass gets at most
  // 0.1 + 0.09 of the time since the first (two smoothing steps from zero), never all of it.
  double const firstGap = std::chrono::duration<double>(calledAt[1] - calledAt[0]).count();
  EXPECT_LE(dts[1], 0.19 * firstGap + 1e-9) << "first skin passes " << firstGap << " s apart";
  for (size_t i = 1; i < dts.size(); ++i) {
    EXPECT_GE(dts[i], 0.0);
    EXPECT_LT(dts[i], 0.5) << i;
  }
  EXPECT_LT(dts[1], dts.back()) << "the smoothed time starts small and grows";
}

namespace {
std::atomic<long> passesAtFirstTick{-1};
std::atomic<QVMainFrame*> tickedFrame{nullptr};
std::atomic<long> lastSkinPass{-1};
void noteFirstTick(double) {
  long expected = -1;
  passesAtFirstTick.compare_exchange_strong(expected, tickedFrame.load()->renderLoop()->passes());
}
}  // namespace

// The first frame with the callback is the application in use: it comes in the loop's next
// pass, not in the one after, where the skin's turn would otherwise be (every second pass).
TEST_F(QVMainFrameSkinTest, TheFrameCallbackRunsInTheLoopsNextPass) {
  auto* video = new QVVideoWindow(frame_, "Video", [](bool) {});
  video->Show();
  ASSERT_TRUE(load(layout_));
  settleSkin();
  tickedFrame.store(frame_);
  frame_->setFrameHook([this](double) { lastSkinPass.store(frame_->renderLoop()->passes()); });
  frame_->createAndStartRenderingSystem(video->videoCanvas(), video);
  // Installed right after a pass that drew the skin, while the loop waits for its next slot,
  // the callback runs in the next pass, which would not have been the skin's turn. Caught a
  // moment late, when that pass has begun, it runs in the one after: so over a few installs,
  // one at least runs at once.
  int offTurn = 0, atOnce = 0;
  for (int round = 0; round < 20 && offTurn < 8; ++round) {
    frame_->setFrameCallback(nullptr);
    long const passes = frame_->renderLoop()->passes();
    ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->passes() >= passes + 3; }));
    passesAtFirstTick.store(-1);
    long installedAt = -1;
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (installedAt < 0 && std::chrono::steady_clock::now() < giveUp) {
      long const done = frame_->renderLoop()->passes();
      if (lastSkinPass.load() == done - 1) installedAt = done;
    }
    if (installedAt < 0) continue;
    frame_->setFrameCallback(&noteFirstTick);
    ASSERT_TRUE(pumpUntil([&] { return passesAtFirstTick.load() >= 0; }));
    EXPECT_LE(passesAtFirstTick.load(), installedAt + 1) << round;
    ++offTurn;
    if (passesAtFirstTick.load() == installedAt) ++atOnce;
  }
  frame_->internalOnClose();
  ASSERT_GT(offTurn, 0);
  EXPECT_GT(atOnce, 0) << "of " << offTurn << " installs after a skin pass, none ran in the next pass";
}

TEST_F(QVMainFrameSkinTest, TheHelpMenuHoldsAboutAndPreferences) {
  wxMenuBar* bar = frame_->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 1u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&Help");
  wxMenu* help = bar->GetMenu(0);
  ASSERT_NE(help->FindItem(wxID_ABOUT), nullptr);
  ASSERT_NE(help->FindItem(wxID_PREFERENCES), nullptr);
  EXPECT_EQ(help->FindItem(wxID_ABOUT)->GetItemLabel(), "&About...");
  EXPECT_EQ(help->FindItem(wxID_PREFERENCES)->GetItemLabel(), "&Preferences...");
  int about = 0, preferences = 0;
  frame_->setAboutHandler([&] { ++about; });
  frame_->setPreferencesHandler([&] { ++preferences; });
  wxCommandEvent aboutChosen(wxEVT_MENU, wxID_ABOUT);
  frame_->ProcessWindowEvent(aboutChosen);
  wxCommandEvent preferencesChosen(wxEVT_MENU, wxID_PREFERENCES);
  frame_->ProcessWindowEvent(preferencesChosen);
  EXPECT_EQ(about, 1);
  EXPECT_EQ(preferences, 1);
}

TEST_F(QVMainFrameSkinTest, AQuitTheUserDeclinesLeavesEverythingRunning) {
  AnsweringResponder responder;
  setDialogResponder(&responder);
  int shutdowns = 0;
  frame_->setCloseCallback([&](QVMainFrame*) { ++shutdowns; });
  frame_->createAndStartRenderingSystem(nullptr);
  ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinPasses() >= 1; }));

  responder.answer = false;
  EXPECT_FALSE(frame_->Close(false));
  EXPECT_EQ(responder.asked, (std::vector<std::string>{"Velmorant: Quit Velmorant now?"}));
  EXPECT_EQ(shutdowns, 0);
  EXPECT_EQ(frame_->renderExitState(), 0);
  long const passes = frame_->renderLoop()->skinPasses();
  EXPECT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinPasses() > passes; })) << "still drawing";

  responder.answer = true;
  EXPECT_TRUE(frame_->Close(false));
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(responder.asked.size(), 2u);
  frame_ = nullptr;  // destroyed by its close
}

// The kept skin frame: a switch turned on the main thread while the skin stands still shows
// on the next passes, and the passes around it only copy the kept frame.
// Before the per-frame callback a pass draws the skin straight into the window: the first frame
// with the callback draws the whole window anew, so a frame kept before it was thrown away
// unused. From the callback on, the passes keep their frame.
TEST_F(QVMainFrameSkinTest, PassesBeforeTheTickKeepNoFrameAndTheTickedOnesDo) {
  ASSERT_TRUE(load(layout_));
  settleSkin();
  frame_->createAndStartRenderingSystem(nullptr);
  ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinFramesPresented() >= 1; }));
  // Another load draws again before the tick, in a pass that presents by areas.
  ASSERT_TRUE(load(layout_));
  ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinFramesPresented() >= 2; }));
  EXPECT_EQ(frame_->skinFramesRedrawn() + frame_->skinFramesReused(), 0);
  tickedFrame.store(frame_);
  passesAtFirstTick.store(-1);
  frame_->setFrameCallback(&noteFirstTick);
  EXPECT_TRUE(pumpUntil([&] { return frame_->skinFramesRedrawn() + frame_->skinFramesReused() >= 3; }));
  EXPECT_GE(passesAtFirstTick.load(), 0);
  frame_->setFrameCallback(nullptr);
  frame_->internalOnClose();
}

TEST_F(QVMainFrameSkinTest, AControlsChangeReachesTheScreenThroughTheKeptFrame) {
  // A switch on the blue part whose selected sprite is the red block.
  writeText(layout_, skinLayoutText("screenwidth=\"200\" screenheight=\"100\"",
                                    R"(<button action="deck_play_pause" deck="0" isswitch="true" posx="120" posy="60"
                                        width="20" height="20" upx="120" upy="60" selx="40" sely="20"/>)"));
  ASSERT_TRUE(load(layout_));
  settleSkin();
  frame_->SetClientSize(kSkinWidth * kZoom, kSkinHeight * kZoom);
  settleSkin();
  QVNodeButton* button = nullptr;
  for (QVDrawNode* node : manager_.getRootNode()->getChildren()) {
    if (auto* found = dynamic_cast<QVNodeButton*>(node)) button = found;
  }
  ASSERT_NE(button, nullptr);
  std::mutex lock;
  Canvas canvas;
  frame_->setSkinDrawnCallback([&] {
    Canvas read = readCanvas();
    std::lock_guard<std::mutex> hold(lock);
    canvas = std::move(read);
  });
  auto const pixelAtButton = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return canvas.pixels.empty() ? std::vector<int>{} : canvas.at(130, 70);
  };
  frame_->createAndStartRenderingSystem(nullptr);
  ASSERT_TRUE(pumpUntil([&] { return frame_->skinFramesReused() >= 3; })) << "the still skin is copied, not redrawn";
  EXPECT_EQ(pixelAtButton(), (std::vector<int>{0, 0, 255})) << "off: the blue background";

  long const redrawn = frame_->skinFramesRedrawn();
  button->setSwitched(true, false);
  EXPECT_TRUE(pumpUntil([&] { return pixelAtButton() == std::vector<int>{255, 0, 0}; }))
      << "on: the red sprite; got " << testing::PrintToString(pixelAtButton());
  EXPECT_GE(frame_->skinFramesRedrawn(), redrawn + 1);
  long const reused = frame_->skinFramesReused();
  EXPECT_TRUE(pumpUntil([&] { return frame_->skinFramesReused() >= reused + 3; }));
  EXPECT_EQ(pixelAtButton(), (std::vector<int>{255, 0, 0})) << "and stays on while copied";
  frame_->internalOnClose();
}

// A main thread that does not come back to its event loop for a long while (a drop of files, a
// track load, a library read) must not freeze the screen: the render thread draws on an X
// connection of its own and takes nothing the main thread holds. Here the main thread resizes
// the window over and over (requests on the toolkit's connection) and computes, never yielding,
// until the loop has made its passes; a render loop waiting on the main thread never gets there.
TEST_F(QVMainFrameSkinTest, TheSkinKeepsBeingDrawnWhileTheMainThreadIsBusy) {
  TSkinChoice choice;
  if (!findDefaultSkin(choice)) GTEST_SKIP() << "the build has not made the default skin";
  ASSERT_TRUE(frame_->loadSkin(QVString::fromUtf8(choice.xmlPath), QVString::fromUtf8(choice.imagePath),
                               choice.imageWidth, choice.imageHeight));
  frame_->SetClientSize(480, 300);
  settleSkin();
  frame_->createAndStartRenderingSystem(nullptr);
  ASSERT_TRUE(pumpUntil([&] { return frame_->renderLoop()->skinPasses() >= 3; }));

  constexpr long kPassesWanted = 12;
  long const passesBefore = frame_->renderLoop()->passes();
  auto const giveUp = std::chrono::steady_clock::now() +
                      std::chrono::duration<double>(20 * testsupport::kSanitizerSlowdown);
  volatile double busyWork = 0;
  int resizes = 0;
  while (frame_->renderLoop()->passes() - passesBefore < kPassesWanted && std::chrono::steady_clock::now() < giveUp) {
    frame_->SetClientSize(resizes % 2 == 0 ? 470 : 480, 300);
    ++resizes;
    for (int i = 0; i < 200000; ++i) busyWork = busyWork + i * 0.5;
  }
  long const passesWhileBusy = frame_->renderLoop()->passes() - passesBefore;
  settleSkin();
  frame_->internalOnClose();
  EXPECT_GE(passesWhileBusy, kPassesWanted) << "the render loop stalled while the main thread worked (" << resizes
                                            << " resizes)";
}

// Our default skin, drawn whole into the window and then through the kept frame (its first,
// whole redraw and a frame that only copies it): the same pixels every time.
TEST_F(QVMainFrameSkinTest, TheDefaultSkinThroughTheKeptFrameIsTheSkinDrawnWhole) {
  TSkinChoice choice;
  if (!findDefaultSkin(choice)) GTEST_SKIP() << "the build has not made the default skin";
  ASSERT_TRUE(frame_->loadSkin(QVString::fromUtf8(choice.xmlPath), QVString::fromUtf8(choice.imagePath),
                               choice.imageWidth, choice.imageHeight));
  settleSkin();
  frame_->SetClientSize(480, 300);
  settleSkin();
  frame_->setSkinFrameCacheEnabled(false);
  std::mutex lock;
  std::vector<std::vector<uint8_t>> frames;  // whole, first kept, copied kept
  int passes = 0;
  constexpr int kWarmUp = 6;  // the skin's textures are made on the first passes
  frame_->setSkinDrawnCallback([&] {
    ++passes;
    if (passes < kWarmUp || passes > kWarmUp + 2) return;
    Canvas read = readCanvas();
    std::lock_guard<std::mutex> hold(lock);
    frames.push_back(std::move(read.pixels));
    frame_->setSkinFrameCacheEnabled(true);  // from the next pass on
  });
  frame_->createAndStartRenderingSystem(nullptr);
  EXPECT_TRUE(pumpUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    return frames.size() >= 3;
  }));
  frame_->internalOnClose();
  std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_GE(frame_->skinFramesReused(), 1) << "the third frame only copied the kept one";
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < frames[0].size(); i += 4) {
    colours.insert(frames[0][i] | frames[0][i + 1] << 8 | frames[0][i + 2] << 16);
  }
  EXPECT_GT(colours.size(), 50u) << "the skin was drawn";
  EXPECT_TRUE(frames[0] == frames[1]) << "the kept frame's first, whole redraw differs from drawing straight";
  EXPECT_TRUE(frames[0] == frames[2]) << "the copied kept frame differs from drawing straight";
}

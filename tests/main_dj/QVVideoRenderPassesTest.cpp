/*
 * Checks how the two decks' pictures become the video output: mixed by the crossfader, covered by
 * overlays or live input, shown on a window, and handed to skin nodes and the recorder. Most tests
 * drive the passes by hand on a harness render thread and compare pixels read back, with
 * solid-colour decks so the expected values can be calculated. A first pass with both decks
 * present makes the renderers, and later ones show frames. Graphics must be released on the render
 * thread before the passes are destroyed. Others use a recording texture engine without a display,
 * or the real windows and render loop.
 */
#include <GL/glew.h>

#include "gui_nodes/video/QVVideoRenderPasses.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/videorecorder/QVVideoFrameSink.h"
#include "codecs/videorecorder/QVVideoRecorder.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeVideo.h"
#include "gui_nodes/video/QVKaraokeSingersList.h"
#include "gui_nodes/video/QVOverlayGraphicsLayer.h"
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"
#include "gui_nodes/video/QVVideoEffectNames.h"
#include "gui_nodes/video/QVVideoWindow.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "opengl_directx/QVCanvasRenderLoop.h"
#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVTexture.h"
#include "opengl_directx/QVTextureOpenGL.h"
#include "opengl_directx/capture/QVLiveVideo.h"
#include "tests/codecs/videorecorder/RecordedVideo.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/gui/PumpUntil.h"
#include "tests/gui/WxAppScope.h"
#include "tests/opengl_directx/capture/FakeCaptureCard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/RecordingTexture.h"
#include "tests/main_dj/SolidDeckVideo.h"

namespace {

// Stands in for the recorder and keeps what the passes hand over. With the real loop, frames
// arrive on another thread, so the vectors are read under the mutex or through frames(), and the
// recording flag is atomic. The harness tests wait for each pass to finish and read the fields
// directly.
class RecordingSink : public QVVideoFrameSink {
 public:
  bool isRecording() override { return recording; }
  void putVideoFrame(std::unique_ptr<uint8_t[]> pixels, int width, int height, int opengl) override {
    std::lock_guard<std::mutex> lock(mutex);
    framePasses.push_back(currentPass);
    // Overwritten by each frame, so after a run it belongs to the last one handed over.
    firstPixel = {pixels[0], pixels[1], pixels[2], pixels[3]};
    // Width and height packed into one number: 160x90 is stored as 1600090. Unambiguous while the
    // height stays below 10000.
    sizes.push_back(width * 10000 + height);
    lastOpenGL = opengl;
  }
  std::size_t frames() {
    std::lock_guard<std::mutex> lock(mutex);
    return sizes.size();
  }
  std::mutex mutex;  // the render loop's thread puts frames
  std::atomic<bool> recording{true};
  int currentPass = 0;
  std::vector<int> framePasses;
  std::vector<int> sizes;
  Rgba firstPixel{};
  int lastOpenGL = -1;
};

class QVVideoRenderPassesTest : public testing::Test {
 protected:
  static constexpr int kW = 160;
  static constexpr int kH = 90;

  // A skip here keeps the test body from running, but GoogleTest still calls TearDown(), which
  // therefore copes with members that were never made.
  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    harness_ = std::make_unique<GlReadbackHarness>(kW, kH);
    previousFader_ = alpha_video_crossfader.load();
  }
  void TearDown() override {
    // GL objects can only be freed where their context is current, so they go first, on the render
    // thread. Then the passes are destroyed, and the harness with its context last.
    if (passes_) harness_->onRenderThread([this] { passes_->releaseGraphics(); });
    passes_.reset();
    harness_.reset();
    // The crossfader is a process global, so the value found in SetUp() is put back for the tests
    // that follow.
    alpha_video_crossfader.store(previousFader_);
  }

  // Replaces any earlier passes, so a test that calls this in a loop releases the old graphics on
  // the render thread first.
  void make() { passes_ = std::make_unique<QVVideoRenderPasses>(decks_.hooks()); }

  // Video passes of the given size, as the canvas runs them; returns the window after the
  // last. The first pass after both decks exist makes the renderers, the next shows frames.
  RgbaImage pass(int width = kW, int height = kH, int count = 1) {
    RgbaImage image;
    // All passes and the read-back run as one job on the render thread, so the image shows the
    // window right after the last pass.
    harness_->onRenderThread([&] {
      for (int i = 1; i < count; ++i) runPass(width, height);
      runPass(width, height);
      image = harness_->readBack();
    });
    return image;
  }
  // One frame in the canvas's order, initial step before main step, with engine, projection and
  // viewport set anew each time. The size given may differ from the window's, which lets a test
  // ask for a larger mix.
  void runPass(int width, int height) {
    QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
    glSetDrawingDefaults(static_cast<double>(width) / height, 0.1);
    glViewport(0, 0, width, height);
    passes_->renderInitial(1.0 / 60.0, 1, width, height);
    passes_->renderMain(1.0 / 60.0, 1, width, height);
  }
  // Paints behind the passes' back. They are not told, so the colour survives until a pass really
  // draws.
  void fillWindow(Rgba colour) {
    harness_->onRenderThread([&] {
      glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    });
  }

  WxAppScope app_;
  std::unique_ptr<GlReadbackHarness> harness_;
  Decks decks_;
  std::unique_ptr<QVVideoRenderPasses> passes_;
  double previousFader_ = 0.5;
};

constexpr Rgba kRedPx{255, 0, 0, 255};
constexpr Rgba kBluePx{0, 0, 255, 255};
constexpr Rgba kWhitePx{255, 255, 255, 255};
constexpr Rgba kBlackPx{0, 0, 0, 255};
constexpr Rgba kGreenPx{0, 255, 0, 255};

// Changes with each new picture of the mix texture.
uint64_t mixSerial(QVVideoRenderPasses const& passes) {
  // The cast gives null both when there is no mix yet and when the mix is not an OpenGL texture;
  // either way the serial reads 0.
  auto const* mix = dynamic_cast<QVTextureOpenGL const*>(passes.mixTexture());
  return mix != nullptr ? mix->contentSerial() : 0;
}

}  // namespace

TEST_F(QVVideoRenderPassesTest, TheCrossfaderWeighsDeckOneOverDeckZero) {
  struct Case {
    Rgba deck0;
    Rgba deck1;
    double crossfader;
    Rgba expected;
  };
  Case const cases[] = {
      {kRedPx, kBluePx, 0.0, kRedPx},
      {kRedPx, kBluePx, 1.0, kBluePx},
      // deck 0 at half over black, deck 1 at half over that
      {kWhitePx, kBlackPx, 0.5, {64, 64, 64, 255}},
      {kWhitePx, kWhitePx, 0.5, {191, 191, 191, 255}},
  };
  // The decks are layered, not averaged: white over white at 0.5 gives 255 / 2 = 127.5 from deck
  // 0, then 127.5 / 2 + 127.5 = 191, where an average would stay at 255. Black over white gives
  // 127.5 / 2 = 64.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.crossfader);
    decks_.colours[0] = c.deck0;
    decks_.colours[1] = c.deck1;
    make();
    SetVideoFader(c.crossfader);
    // Two passes, since the first only makes the renderers.
    RgbaImage const image = pass(kW, kH, 2);
    // The centre and two opposite corners, so a mix that fills only part of the window fails too.
    for (auto [x, y] : {std::pair{kW / 2, kH / 2}, std::pair{2, 2}, std::pair{kW - 3, kH - 3}}) {
      expectPixelNear(image, x, y, c.expected, 3);
    }
    harness_->onRenderThread([this] { passes_->releaseGraphics(); });
  }
}

// Draw on change: a pass in which nothing moved draws nothing, so the window keeps what it
// holds (a green fill stands for an older picture) and the mix keeps its picture; each kind of
// change is drawn at the next pass, and only a change of the mix makes the mix again.
TEST_F(QVVideoRenderPassesTest, APassWithNothingNewDrawsNothingAndTheNextChangeIsDrawn) {
  wxInitAllImageHandlers();
  // Declared before the cases because one of their lambdas refers to it; each round puts a new
  // layer here and the lambda then works on that one.
  std::unique_ptr<QVOverlayGraphicsLayer> layer;
  struct Case {
    char const* name;
    std::function<void()> change;
    // Whether the mix texture must be made again. It is true for the overlay, which is drawn into
    // the mix, and false for a lost window picture, where the existing mix is shown once more.
    bool remixes;
    Rgba corner;  // the window's corner after the change is drawn
  } const cases[] = {
      {"the crossfader moves", [] { SetVideoFader(1.0); }, true, kBluePx},
      {"deck A's next frame", [this] { static_cast<SolidDeck*>(passes_->deckVideo(0))->recolour(kWhitePx); }, true,
       kWhitePx},
      {"a still overlay is committed",
       [&layer] {
         // The text sits in the centre, so the corner checked later stays red; what counts is that
         // the green fill is gone. A failed ASSERT leaves only this lambda, not the test.
         ASSERT_TRUE(layer->addItemText("HH", 0.5f, 0.5f, 0.5f, 0.3f, 40, "", 1, 1, 1, 1, 0, -1, alignCenter));
         ASSERT_TRUE(layer->commitChanges());
       },
       true, kRedPx},
      {"the window lost its picture", [this] { passes_->redrawWhole(); }, false, kRedPx},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    decks_.colours[0] = kRedPx;
    decks_.colours[1] = kBluePx;
    SetVideoFader(0.0);
    make();
    QVOverlayGraphicsLayers* const layers = passes_->getOverlayGraphicsLayers();
    layer = std::make_unique<QVOverlayGraphicsLayer>(layers->getItemRenderCallback(), layers->userData());
    layers->addLayer(layer.get());
    // Three passes let the renderers, the first frames and the new layer settle, so that the
    // serial taken next belongs to a mix at rest.
    expectPixelNear(pass(kW, kH, 3), 2, 2, kRedPx, 3);
    uint64_t const mixed = mixSerial(*passes_);

    // Green occurs in neither deck, so finding it after two more passes means that neither of them
    // touched the window.
    fillWindow(kGreenPx);
    expectPixelNear(pass(kW, kH, 2), 2, 2, kGreenPx, 3);
    EXPECT_FALSE(passes_->presents()) << "nothing new: nothing drawn, nothing to present";
    EXPECT_EQ(mixSerial(*passes_), mixed) << "the mix keeps its picture";

    c.change();
    // A single pass must be enough to bring the change onto the window.
    RgbaImage const changed = pass();
    EXPECT_TRUE(passes_->presents());
    EXPECT_TRUE(expectPixelNear(changed, 2, 2, c.corner, 3)) << keepFailedReadBack(changed);
    EXPECT_EQ(mixSerial(*passes_) != mixed, c.remixes);

    // Green again: the change was used up by the pass above and must not cause a second drawing.
    fillWindow(kGreenPx);
    expectPixelNear(pass(), 2, 2, kGreenPx, 3);
    EXPECT_FALSE(passes_->presents()) << "drawn once";
    // The passes hold the layer by plain pointer, so they are released and destroyed before the
    // layer goes.
    harness_->onRenderThread([this] { passes_->releaseGraphics(); });
    passes_.reset();
    layer.reset();
  }
}

TEST_F(QVVideoRenderPassesTest, AVideoTenPixelsWideOrLessIsNotMixed) {
  SetVideoFader(0.0);
  // The limit lies between the two widths: at 10 pixels deck 0 is left out and the black
  // background remains, at 11 its white shows.
  for (auto [widthPx, expected] : {std::pair{10, kBlackPx}, std::pair{11, kWhitePx}}) {
    SCOPED_TRACE(widthPx);
    decks_.widths[0] = widthPx;
    make();
    expectPixelNear(pass(kW, kH, 2), kW / 2, kH / 2, expected, 3);
    harness_->onRenderThread([this] { passes_->releaseGraphics(); });
  }
}

TEST_F(QVVideoRenderPassesTest, TheMixTextureFollowsTheCanvasSizeAndTheSkinScale) {
  SetVideoFader(0.0);
  decks_.colours[0] = kRedPx;
  make();
  // One pass is enough to create the mix texture, here 80x45, half the window in each direction.
  pass(kW / 2, kH / 2);
  ASSERT_NE(passes_->mixTexture(), nullptr);
  EXPECT_EQ(passes_->mixTexture()->getWidth(), kW / 2);
  pass(kW / 2, kH / 2);
  EXPECT_EQ(passes_->mixTexture()->getWidth(), kW / 2) << "kept while nothing changed";

  RgbaImage const grown = pass();
  EXPECT_EQ(passes_->mixTexture()->getWidth(), kW);
  EXPECT_EQ(passes_->mixTexture()->getHeight(), kH);
  // The far corner lies outside the old 80x45 area, so red there shows that the larger texture is
  // filled as a whole.
  expectPixelNear(grown, kW - 3, kH - 3, kRedPx, 3);

  // The scale is set on the hooks' side only; the next pass must carry it to the mix and to the
  // deck's effect texture.
  decks_.scale = 2.0f;
  pass();
  EXPECT_FLOAT_EQ(passes_->mixTexture()->scale, 2.0f);
  EXPECT_FLOAT_EQ(passes_->deckVideo(0)->effectTexture()->scale, 2.0f);
}

TEST_F(QVVideoRenderPassesTest, RenderersAreMadeOnceWhenBothDecksExistAndGoWithTheGraphics) {
  LogCapture log;
  // Without decks a pass still clears the window, so the blue fill turns black, but it makes no
  // renderer and no mix.
  decks_.exist = false;
  decks_.colours[0] = kRedPx;
  SetVideoFader(0.0);
  make();
  fillWindow(kBluePx);
  expectPixelNear(pass(), kW / 2, kH / 2, kBlackPx, 3);
  EXPECT_EQ(decks_.made.load(), 0);
  EXPECT_EQ(passes_->mixTexture(), nullptr);

  decks_.exist = true;
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(decks_.made.load(), 2);
  EXPECT_EQ(decks_.alive, 2);
  // Three passes give two uploads: the first pass reaches its upload step before the renderers
  // exist, and only the second and third have something to upload to.
  EXPECT_EQ(static_cast<SolidDeck*>(passes_->deckVideo(0))->uploads, 2) << "uploads come before the renderers";
  EXPECT_EQ(log.lines("InitVideoSourceRenderers opengl=1"), 1);

  harness_->onRenderThread([this] { passes_->releaseGraphics(); });
  // Releasing destroys both deck renderers and the mix at once, and the single log line shows that
  // it happened one time.
  EXPECT_EQ(decks_.alive, 0);
  EXPECT_EQ(passes_->mixTexture(), nullptr);
  EXPECT_EQ(log.lines("DeinitVideoSourceRenderers opengl=1"), 1);
}

TEST_F(QVVideoRenderPassesTest, OnceTheCloseBeganAPassDrawsNothing) {
  make();
  // Unlike missing decks, which leave a black window, closing leaves the window untouched: the
  // blue fill stays and no renderer is made.
  decks_.closing = true;
  fillWindow(kBluePx);
  expectPixelNear(pass(), kW / 2, kH / 2, kBluePx, 3);
  EXPECT_EQ(decks_.made.load(), 0);
}

TEST_F(QVVideoRenderPassesTest, EverySecondMixedFrameGoesToTheRecorderStartingWithTheFirst) {
  RecordingSink sink;
  decks_.colours[0] = kRedPx;
  SetVideoFader(0.0);
  make();
  passes_->setFrameSink(&sink);
  // Nothing is changed between the passes, yet frames arrive at 1, 3 and 5: a still picture must
  // go on being recorded, or the video would have gaps.
  for (int i = 1; i <= 6; ++i) {
    sink.currentPass = i;
    pass();
  }
  EXPECT_EQ(sink.framePasses, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(sink.sizes, (std::vector<int>(3, kW * 10000 + kH)));
  EXPECT_EQ(sink.lastOpenGL, 1);
  EXPECT_NEAR(sink.firstPixel.r, 255, 3);
  EXPECT_NEAR(sink.firstPixel.b, 0, 3);
  EXPECT_EQ(sink.firstPixel.a, 255);

  // Pass 7 would be the next one to hand over a frame, so this is the pass on which the flag must
  // stop it.
  sink.recording = false;
  pass();
  EXPECT_EQ(sink.framePasses.size(), 3u);
}

TEST_F(QVVideoRenderPassesTest, TheSkinsVideoNodesGetTheMixFlippedAndTheDeckTargets) {
  make();
  pass();
  QVNodeManager manager;
  manager.initializeAllNodes();
  // The casts demand that both slots of the node table hold video nodes; a null would stop the
  // test before the textures are assigned.
  auto* preview = dynamic_cast<QVNodeVideo*>(manager.tableNode(QVVideoRenderPasses::kVideoPreviewSlot));
  auto* deckB = dynamic_cast<QVNodeVideo*>(manager.tableNode(QVVideoRenderPasses::kDeckVideoSlots[1]));
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(deckB, nullptr);
  passes_->assignSkinTextures(manager);
  // The nodes share the passes' own textures instead of copies, hence the comparison of pointers.
  EXPECT_EQ(preview->videoTexture(), passes_->mixTexture());
  EXPECT_EQ(deckB->videoTexture(), passes_->deckVideo(1)->effectTexture());
}

// Without a display: the recording engine stands in for OpenGL.
TEST(QVVideoRenderPassesNoDisplayTest, TheTransitionMixReachesTheFramesOnlyWhenItMoves) {
  RecordingTexture::install();
  Decks decks;
  QVVideoRenderPasses passes(decks.hooks());
  SetVideoFader(0.5);
  // The reverse order of runPass(): with the main step first, one pair of calls is enough for deck
  // 0 to have a frame texture.
  passes.renderMain(0.0, 1, 16, 9);
  passes.renderInitial(0.0, 1, 16, 9);
  auto* frame = static_cast<RecordingTexture*>(passes.deckVideo(0)->frameTexture());
  ASSERT_NE(frame, nullptr);
  auto mixCalls = [&] {
    // Searching backwards from position 0 can only match at the start, so this counts the calls
    // whose text begins with that name, whatever value follows.
    return std::count_if(frame->calls.begin(), frame->calls.end(),
                         [](std::string const& call) { return call.rfind("setPixelFloatConstant_Mix", 0) == 0; });
  };
  // Five values lead to two calls on the texture, so tiny steps are held back, while the last
  // value, 0.9, does become the current one.
  for (float mix : {0.5f, 0.5009f, 0.502f, 0.5025f, 0.9f}) passes.setVideoTransitionMix(mix);
  EXPECT_EQ(mixCalls(), 2);
  EXPECT_FLOAT_EQ(passes.currentTransitionMix(), 0.9f);
}

TEST(QVVideoRenderPassesNoDisplayTest, TheShaderTimeWrapsBelowAHundredPi) {
  Decks decks;
  decks.exist = false;
  QVVideoRenderPasses passes(decks.hooks());
  // The time passes 100 pi = 314.159 at the 315th one-second step, which leaves 0.841, and five
  // more steps give 5.841. As 100 pi is fifty full turns, a sine of the time runs on without a
  // jump.
  for (int i = 0; i < 320; ++i) passes.renderInitial(1.0, 1, 16, 9);
  EXPECT_NEAR(passes.totalTime(), 320.0 - 100.0 * M_PI, 1e-9);
  // The second argument is 0 here and 1 above; with 0 the five seconds are not added.
  passes.renderInitial(5.0, 0, 16, 9);
  EXPECT_NEAR(passes.totalTime(), 320.0 - 100.0 * M_PI, 1e-9) << "the skin pass adds nothing";
}

TEST(QVVideoEffectNamesTest, NamesExistOnlyForTheOpenGLEngineAndInsideTheTables) {
  QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
  EXPECT_EQ(getVideoEffectsTotal(), 11);
  EXPECT_EQ(getVideoTransitionsTotal(), 11);
  std::vector<std::string> effects, transitions;
  // Runs one step past each end of the tables: indices 0 to 10 have names, -1 and 11 must give an
  // empty string and not read outside.
  for (int i = -1; i <= 11; ++i) {
    effects.push_back(getVideoEffectName(i));
    transitions.push_back(getVideoTransitionName(i));
  }
  EXPECT_EQ(effects, (std::vector<std::string>{"", "None", "Water", "ZoomBlur", "Invert", "Toon", "Tiles", "Red",
                                               "Green", "Blue", "B/W", "Sepia", ""}));
  EXPECT_EQ(transitions, (std::vector<std::string>{"", "Fade", "Cut", "Slide H", "Slide V", "Wave", "Circle",
                                                   "Swipe H", "Swipe V", "Pixelate", "Blinds", "Blur", ""}));
  QVTexture::setRenderEngine(kRenderEngineNone, nullptr, nullptr);
  EXPECT_EQ(getVideoEffectsTotal(), 0);
  EXPECT_EQ(getVideoEffectName(1), "");
  EXPECT_EQ(getVideoTransitionName(1), "");
  // The engine choice is static and shared by the whole process, so OpenGL is set again for later
  // tests.
  QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
}

// The real windows and render loop: the video canvas, sharing its context with the skin
// canvas, runs the passes the frame carries; the recorder sees the mixed deck pictures.
TEST(QVVideoRenderPassesInWindowTest, TheRenderLoopMixesTheDecksOnTheVideoCanvas) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  // Handles window events for about a tenth of a second, long enough for showing, sizing or
  // closing to be carried out.
  auto settle = [] {
    for (int i = 0; i < 10; ++i) {
      wxYield();
      wxMilliSleep(10);
    }
  };
  double const previousFader = alpha_video_crossfader.load();
  SetVideoFader(1.0);
  QVNodeManager manager;
  Decks decks;
  decks.colours[1] = kBluePx;
  RecordingSink sink;
  // Not deleted here: wxWidgets destroys a top-level window itself once it has been closed.
  auto* frame = new QVMainFrame(manager, "main", wxSize(320, 240));
  frame->Show();
  auto* video = new QVVideoWindow(frame, "Video", [](bool) {});
  video->Show();
  settle();
  auto passes = std::make_unique<QVVideoRenderPasses>(decks.hooks());
  // Set before the passes move into the frame, which owns them from then on. The frame gets them
  // before its render loop starts, so the loop finds them from its first pass.
  passes->setFrameSink(&sink);
  frame->setVideoPasses(std::move(passes));
  frame->createAndStartRenderingSystem(video->videoCanvas(), video);
  pumpUntil([&] { return sink.frames() >= 3; });
  // Stops new frames before the results are read. The lock is still needed, because the loop's
  // thread may be in the middle of handing one over.
  sink.recording = false;
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    ASSERT_GE(sink.sizes.size(), 3u);
    // 4000225 in the packed form, which is 400x225: the canvas's size and not that of the 320x240
    // main frame.
    EXPECT_EQ(sink.sizes.back(), 400 * 10000 + 225) << "the video canvas's size";
    EXPECT_NEAR(sink.firstPixel.b, 255, 3);
    EXPECT_NEAR(sink.firstPixel.r, 0, 3);
  }
  EXPECT_EQ(decks.made.load(), 2);
  // Closing ends the loop while the decks and the sink, locals that it uses, still exist; the
  // events handled next let the windows go.
  frame->Close(true);
  settle();
  EXPECT_EQ(decks.alive, 0) << "the renderers go with the video canvas's GL state";
  alpha_video_crossfader.store(previousFader);
}

// The real loop with nothing moving: once the mix is up the loop goes on passing without
// presenting a video frame, until the crossfader moves.
TEST(QVVideoRenderPassesInWindowTest, AnIdleLoopPresentsNoVideoFrameUntilTheMixChanges) {
  WxAppScope app;
  if (!app.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
  double const previousFader = alpha_video_crossfader.load();
  SetVideoFader(1.0);
  QVNodeManager manager;
  Decks decks;
  auto* frame = new QVMainFrame(manager, "main", wxSize(320, 240));
  frame->Show();
  auto* video = new QVVideoWindow(frame, "Video", [](bool) {});
  video->Show();
  // The canvas must be realised before the rendering system is started on it.
  pumpUntil([&] { return video->videoCanvas()->isRealised(); });
  frame->setVideoPasses(std::make_unique<QVVideoRenderPasses>(decks.hooks()));
  frame->createAndStartRenderingSystem(video->videoCanvas(), video);
  QVCanvasRenderLoop* const loop = frame->renderLoop();
  // Waits until both renderers are made and a first mix has been presented, so the quiet stretch
  // is not measured during start-up.
  ASSERT_TRUE(pumpUntil([&] { return decks.made == 2 && loop->videoFramesPresented() >= 1; }));
  // Twenty passes in a row with no video frame presented (the window being mapped or painted
  // over may still ask for one now and then): passes with nothing new present nothing.
  long quietFrom = loop->passes();
  long presentedThen = loop->videoFramesPresented();
  bool const quiet = pumpUntil([&] {
    // A presented frame restarts the count from the current pass: if one appears at pass 57, the
    // loop must reach pass 77 without another.
    if (loop->videoFramesPresented() != presentedThen) {
      quietFrom = loop->passes();
      presentedThen = loop->videoFramesPresented();
    }
    return loop->passes() >= quietFrom + 20;
  });
  ASSERT_TRUE(quiet) << "a video frame was presented on most passes with nothing new";
  long const shown = loop->videoFramesPresented();

  // The count has to rise after the move. It is compared with the value taken just before, so
  // frames from start-up cannot satisfy it.
  SetVideoFader(0.0);
  EXPECT_TRUE(pumpUntil([&] { return loop->videoFramesPresented() > shown; })) << "the move is shown";
  frame->Close(true);
  for (int i = 0; i < 10; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
  alpha_video_crossfader.store(previousFader);
}

// Overlays drawn over the mix, read back from the window.
TEST_F(QVVideoRenderPassesTest, OverlayLayersDrawTheirItemsOverTheMix) {
  wxInitAllImageHandlers();
  decks_.colours[0] = kBlackPx;
  SetVideoFader(0.0);
  make();
  QVOverlayGraphicsLayers* layers = passes_->getOverlayGraphicsLayers();
  ASSERT_NE(layers, nullptr) << "there before any pass, for the layers the application adds at start";
  pass();
  // The same object before and after the first pass, so layers added at start are not lost when
  // the renderers are made.
  EXPECT_EQ(passes_->getOverlayGraphicsLayers(), layers);
  QVOverlayGraphicsLayer layer(layers->getItemRenderCallback(), layers->userData());
  layers->addLayer(&layer);

  ASSERT_TRUE(layer.addItemText("HH", 0.5f, 0.5f, 0.5f, 0.3f, 40, "", 1, 0, 0, 1, 0, -1, alignCenter));
  ASSERT_TRUE(layer.commitChanges());
  RgbaImage const text = pass();
  // An empty box to begin with: the first matching pixel sets all four edges, and right stays at
  // -1 when no red is found.
  int left = kW, right = -1, top = kH, bottom = -1;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      Rgba const p = text.at(x, y);
      // Strong red only, so faint pixels at the smoothed edges of the letters do not widen the
      // box.
      if (p.r > 128 && p.g < 60 && p.b < 60) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(right, 0) << "red text drawn";
  EXPECT_NEAR((left + right) / 2.0, kW / 2.0, 4.0);
  EXPECT_NEAR((top + bottom) / 2.0, kH / 2.0, 4.0);

  // A blue picture placed in the top-left quarter (y counts up), at half opacity.
  TempDir dir;
  std::string const path = dir.file("blue.png");
  wxImage blue(16, 16);
  blue.SetRGB(wxRect(0, 0, 16, 16), 0, 0, 255);
  ASSERT_TRUE(blue.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  // Overlay positions count y upwards and the read-back counts it downwards: (0.25, 0.75) is found
  // at pixel (40, 22) and (0.75, 0.25) at (120, 67). At half opacity over black, blue gives 255 /
  // 2 = 128.
  ASSERT_TRUE(layer.addItemImageOrVideo(path, 0.25f, 0.75f, 0.3f, 0.3f, 1.0f, 0.0f, alignNone));
  ASSERT_TRUE(layer.addItemImageOrVideo(path, 0.75f, 0.25f, 0.3f, 0.3f, 0.5f, 0.0f, alignNone));
  ASSERT_TRUE(layer.commitChanges());
  RgbaImage const pictures = pass();
  expectPixelNear(pictures, kW / 4, kH / 4, kBluePx, 3);
  expectPixelNear(pictures, 3 * kW / 4, 3 * kH / 4, {0, 0, 128, 255}, 3);
  expectPixelNear(pictures, kW / 2, kH / 2, kBlackPx, 3);  // the text went with the new set
  // The top-right quarter got no picture, so black here shows that neither one landed in the wrong
  // place.
  expectPixelNear(pictures, 3 * kW / 4, kH / 4, kBlackPx, 3);

  // A 4:1 bar across the centre, then turned a quarter: it stands upright.
  std::string const barPath = dir.file("bar.png");
  wxImage bar(64, 16);
  bar.SetRGB(wxRect(0, 0, 64, 16), 0, 0, 255);
  ASSERT_TRUE(bar.SaveFile(wxString::FromUTF8(barPath), wxBITMAP_TYPE_PNG));
  for (auto [rotation, across, upright] : {std::tuple{0.0f, kBluePx, kBlackPx}, std::tuple{90.0f, kBlackPx, kBluePx}}) {
    SCOPED_TRACE(rotation);
    ASSERT_TRUE(layer.addItemImageOrVideo(barPath, 0.5f, 0.5f, 0.8f, 0.1f, 1.0f, rotation, alignCenter));
    ASSERT_TRUE(layer.commitChanges());
    RgbaImage const turned = pass();
    // The two probes tell the positions apart: 14 pixels to the right is covered by the lying bar
    // alone, 12 pixels up by the upright one alone.
    expectPixelNear(turned, kW / 2 + 14, kH / 2, across, 3);
    expectPixelNear(turned, kW / 2, kH / 2 - 12, upright, 3);
  }
  // The layer goes before the passes here; in the application both live for the whole run.
  harness_->onRenderThread([this] { passes_->releaseGraphics(); });
  passes_.reset();
}

// The karaoke singers list read back from the video output: the title's light blue in the
// upper part of the picture, the white singer line below it.
TEST_F(QVVideoRenderPassesTest, TheKaraokeSingersListShowsOnTheOutput) {
  wxInitAllImageHandlers();
  decks_.colours[0] = kBlackPx;
  SetVideoFader(0.0);
  make();
  pass();
  QVOverlayGraphicsLayers* layers = passes_->getOverlayGraphicsLayers();
  ASSERT_NE(layers, nullptr);
  librarytest::ListPtr side = librarytest::makeList("side");
  TQVDatabaseTrack record = librarytest::makeTrack("/music/karaoke.mp3", "Band", "Song");
  // The track goes into the database first, and the list's row is built from what that call
  // returns. The singer's name is then set on row 0, the only one.
  side->addLine(librarytest::row(QVDatabase::getInstance()->addOrUpdate(&record)), -1, false, false);
  side->setSingerName(0, "Ann");
  refreshKaraokeSingersListWith(layers, side.get());
  RgbaImage const image = pass();
  int titleTop = kH, titleBottom = -1, lineTop = kH;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      Rgba const p = image.at(x, y);
      // Blue is high with red and green in the middle, which the grey edges of white letters never
      // match, as their three channels are about equal.
      if (p.b > 200 && p.r > 100 && p.r < 190 && p.g > 100 && p.g < 190) {
        titleTop = std::min(titleTop, y);
        titleBottom = std::max(titleBottom, y);
      }
      if (p.r > 230 && p.g > 230 && p.b > 230) lineTop = std::min(lineTop, y);
    }
  }
  ASSERT_GE(titleBottom, 0) << "the title is drawn";
  // 0.8 of the height counted upwards is 0.2 from the top: pixel 18 of 90, give or take 9.
  EXPECT_NEAR((titleTop + titleBottom) / 2.0, kH * 0.2, kH * 0.1) << "centred at 0.8 of the height, y up";
  EXPECT_GT(lineTop, titleTop) << "the singer line is under the title";
  // Needed beside the check above: with no white pixel lineTop stays at 90, which would also count
  // as being under the title.
  EXPECT_LT(lineTop, kH) << "the singer line is drawn";
  harness_->onRenderThread([this] { passes_->releaseGraphics(); });
  passes_.reset();
  // Called after the passes are gone, so nothing can still draw the singers layer when it is
  // dropped.
  forgetKaraokeSingersLayerForTests();
}

// The live input's picture, from a fake capture card, covers the mix on the video output.
TEST_F(QVVideoRenderPassesTest, TheLiveInputPictureIsDrawnOverTheMix) {
  decks_.colours[0] = kBluePx;
  SetVideoFader(0.0);
  auto discovery = std::make_unique<FakeCaptureDiscovery>();
  // The discovery is moved into the live video when the hook runs, so its plain address is kept
  // here to plug in a card later.
  FakeCaptureDiscovery* cards = discovery.get();
  QVVideoRenderPasses::Hooks hooks = decks_.hooks();
  // Takes the local discovery by reference and moves it out, so the hook can supply it for one
  // call only, while this test body runs.
  hooks.makeLiveVideo = [&discovery](int opengl) {
    return std::make_unique<QVLiveVideo>(-1, opengl, 1920, 1080, 59.94, true, std::move(discovery));
  };
  passes_ = std::make_unique<QVVideoRenderPasses>(std::move(hooks));
  RgbaImage image = pass(kW, kH, 2);
  ASSERT_NE(passes_->liveVideo(), nullptr);
  EXPECT_EQ(passes_->liveVideo()->texture(), nullptr) << "no card, no live picture";
  EXPECT_TRUE(expectPixelNear(image, kW / 2, kH / 2, kBluePx, 3)) << keepFailedReadBack(image);

  auto card = std::make_shared<FakeCaptureCard>();
  // A frame lasts 1001 / 30000 s, which is 29.97 frames or 59.94 fields a second, in line with the
  // interlaced 59.94 asked for above.
  card->modes = {captureMode("Hi59", 1920, 1080, 1001, 30000, QVFieldDominance::UpperFieldFirst, "1080i59.94")};
  cards->arrive(card);
  // Y 82, Cb 90, Cr 240: red 238, green 15, blue 14 through the tables.
  std::vector<uint8_t> yuv;
  // In 2vuy four bytes, Cb Y Cr Y, carry two pixels: 32 * 16 / 2 = 256 groups make 1024 bytes,
  // which is 16 rows of 64.
  for (int i = 0; i < 32 * 16 / 2; ++i) yuv.insert(yuv.end(), {90, 82, 240, 82});
  QVCaptureVideoFrame frame;
  frame.width = 32;
  frame.height = 16;
  frame.rowBytes = 64;
  frame.pixelFormat = captureFourCC("2vuy");
  frame.bytes = yuv.data();
  card->deliver(frame, nullptr);
  image = pass();
  EXPECT_TRUE(expectPixelNear(image, kW / 2, kH / 2, Rgba{238, 15, 14, 255}, 4)) << keepFailedReadBack(image);
  // The corner as well as the centre, so the live picture must cover the whole blue mix.
  EXPECT_TRUE(expectPixelNear(image, 2, 2, Rgba{238, 15, 14, 255}, 4)) << keepFailedReadBack(image);
}

// Mixed frames reach the real recorder and decode back at the mix's size.
TEST_F(QVVideoRenderPassesTest, MixedFramesRecordIntoAFileThatDecodesBack) {
  TempDir dir;
  std::string const path = dir.file("mix.mp4");
  QVVideoRecorder recorder;
  decks_.colours[0] = kRedPx;
  SetVideoFader(0.0);
  make();
  passes_->setFrameSink(&recorder);
  ASSERT_TRUE(recorder.start(path));
  LogCapture log;
  // The recorder refuses pictures 99 pixels high or less: a mix bigger than the window.
  pass(256, 144, 20);
  ASSERT_TRUE(recorder.close()) << log.text();
  RecordedVideo const video = readRecordedVideo(path);
  ASSERT_TRUE(video.opened);
  EXPECT_EQ(video.width, 256);
  EXPECT_EQ(video.height, 144);
  // Twenty passes with every second one handed over make ten pictures, so the real recorder must
  // have taken and written each of them.
  EXPECT_EQ(video.pictures.size(), 10u);
  ASSERT_FALSE(video.pictures.empty());
  EXPECT_NEAR(video.pictures.back().centre[0], 255, 24);
  EXPECT_NEAR(video.pictures.back().centre[2], 0, 24);
}

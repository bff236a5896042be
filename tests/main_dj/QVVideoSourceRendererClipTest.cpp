// A deck's picture from a real decoder on a generated clip (a different grey each second),
// mixed by the video passes and read back from a window.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QVDecoderVideo.h"
#include "dsp/mixer/QVAudioSignalSource.h"
#include "gui_nodes/video/QVDecoderVideoFrames.h"
#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "gui_nodes/video/QVVideoSourceRenderer.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "opengl_directx/QVGL2D.h"
#include "opengl_directx/QVTexture.h"
#include "tests/codecs/VideoFixtures.h"
#include "tests/gui/WxAppScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/gl/GlReadbackHarness.h"

namespace {

class PositionedDeck : public QVAudioSignalSource {
 public:
  void GetSamples(float*, int) override {}
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return 0; }
  int GetCurrentPos() override { return static_cast<int>(std::lround(seconds.load() * 44100.0)); }
  int GetLength() override { return 20 * 44100; }
  void BeforeGetSamples(int) override {}
  std::atomic<double> seconds{0.0};
};

class QVVideoSourceRendererClipTest : public testing::Test {
 protected:
  static constexpr int kW = 160;
  static constexpr int kH = 90;

  void SetUp() override {
    if (!app_.started()) GTEST_SKIP() << "no X server (run under xvfb-run)";
    videofixtures::ClipSpec spec;
    spec.seconds = 20.0;
    spec.framesPerSecond = 10;
    clip_ = dir_.file("greys.mp4");
    ASSERT_TRUE(videofixtures::writeClip(clip_, spec));
    harness_ = std::make_unique<GlReadbackHarness>(kW, kH);
    previousFader_ = alpha_video_crossfader.load();
    SetVideoFader(0.0);
  }
  void TearDown() override {
    if (!app_.started()) return;
    if (passes_) harness_->onRenderThread([this] { passes_->releaseGraphics(); });
    passes_.reset();
    harness_.reset();
    alpha_video_crossfader.store(previousFader_);
  }

  // Renderers over the decoders registered for decks 0 and 1, as the application makes them.
  void makePasses() {
    QVVideoRenderPasses::Hooks hooks;
    hooks.decksExist = [] { return true; };
    hooks.makeDeckVideo = [this](int deck, int opengl) -> std::unique_ptr<QVDeckVideo> {
      return std::make_unique<QVVideoSourceRenderer>(deck, opengl, &deck_, QVDecoderVideoFrames::forPlayer(deck),
                                                     nullptr);
    };
    passes_ = std::make_unique<QVVideoRenderPasses>(hooks);
  }
  // The renderers go before the decoders they read, as the render loop ends before the decks.
  void releaseRenderers() {
    harness_->onRenderThread([this] { passes_->releaseGraphics(); });
    passes_.reset();
  }
  // Video passes while the deck plays from `from` to `to` (seconds), at 25 passes a second
  // of deck time, letting the worker keep up; the grey at the centre afterwards. With an
  // `expected` grey, the passes go on with the deck standing at `to` until the picture shows
  // it: the picture follows the deck, and a loaded machine may run the worker some passes late.
  int play(double from, double to, int expected = -1) {
    int grey = 0;
    for (double t = from; t <= to + 1e-9; t += 0.04) grey = passAt(t);
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (expected >= 0 && std::abs(grey - expected) > kTolerance && std::chrono::steady_clock::now() < limit)
      grey = passAt(to);
    return grey;
  }
  int passAt(double seconds) {
    RgbaImage image;
    deck_.seconds = seconds;
    harness_->onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      glSetDrawingDefaults(static_cast<double>(kW) / kH, 0.1);
      glViewport(0, 0, kW, kH);
      passes_->renderInitial(0.04, 1, kW, kH);
      passes_->renderMain(0.04, 1, kW, kH);
      image = harness_->readBack();
    });
    wxMilliSleep(8);  // the worker cycles every 25 ms
    return image.at(kW / 2, kH / 2).r;
  }
  static constexpr int kTolerance = 3;

  WxAppScope app_;
  TempDir dir_;
  std::string clip_;
  PositionedDeck deck_;
  std::unique_ptr<GlReadbackHarness> harness_;
  std::unique_ptr<QVVideoRenderPasses> passes_;
  double previousFader_ = 0.5;
};

}  // namespace

TEST_F(QVVideoSourceRendererClipTest, ThePictureFollowsTheDeckThroughPlaySeeksAndALoop) {
  QVDecoderVideo deckA(0);
  QVDecoderVideo deckB(1);  // both decks exist; B has nothing loaded
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(clip_);
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  ASSERT_TRUE(deckA.open(&request));
  makePasses();
  using videofixtures::clipGrey;
  EXPECT_NEAR(play(0.0, 1.5, clipGrey(1)), clipGrey(1), kTolerance) << "after play";
  EXPECT_NEAR(play(11.5, 12.5, clipGrey(12)), clipGrey(12), kTolerance) << "after a seek forward";
  EXPECT_NEAR(play(4.2, 4.6, clipGrey(4)), clipGrey(4), kTolerance) << "after a seek backward";
  // Pitch +8%: the deck moves 1.08 s a second; the picture follows the deck, not a clock.
  EXPECT_NEAR(play(6.0, 6.0 + 1.08 * 1.3, clipGrey(7)), clipGrey(7), kTolerance);
  // A loop from 9.9 back to 8.2.
  play(8.2, 9.9);
  EXPECT_NEAR(play(8.2, 8.5, clipGrey(8)), clipGrey(8), kTolerance) << "after the loop jumped back";
  releaseRenderers();
}

TEST_F(QVVideoSourceRendererClipTest, AKaraokeTrackShowsItsGraphics) {
  using namespace videofixtures;
  std::array<std::array<int, 3>, 8> colours{};
  colours[3] = {15, 0, 0};  // red
  std::vector<CdgPacket> packets(600, cdg::nothing());  // two seconds of graphics, no sound beside
  packets[0] = cdg::loadColours(false, colours);
  packets[1] = cdg::memoryPreset(3);
  std::string const graphics = dir_.file("song.cdg");
  writeCdg(graphics, packets);
  QVDecoderVideo deckA(0);
  QVDecoderVideo deckB(1);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(graphics);
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  ASSERT_TRUE(deckA.open(&request));
  ASSERT_TRUE(deckA.IsCDG());
  makePasses();
  play(0.0, 1.0, 255);  // red
  RgbaImage image;
  harness_->onRenderThread([&] { image = harness_->readBack(); });
  expectPixelNear(image, kW / 2, kH / 2, {255, 0, 0, 255}, 3);
  releaseRenderers();
}

// A scrolling deck waveform drawn for real through OpenGL: the picture a display keeps in its
// texture and moves frame by frame must be the one a display drawing everything anew each
// frame shows, while the deck plays at several speeds, backwards, through seeks, with its
// cue and loop marks crossing the picture's edges.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui_nodes/QVDeckDisplaySource.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeSoundDisplay.h"
#include "opengl_directx/QVTexture.h"
#include "tests/gui_nodes/NodeTestSupport.h"
#include "tests/support/gl/GlReadbackHarness.h"
#include "tests/support/gl/GuiTestRunner.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 60;
constexpr int kTrackFrames = 3 * 60 * 44100;
constexpr int kPeaks = kTrackFrames / 100;

// Peaks that differ from column to column, so a picture moved by a wrong amount shows.
std::vector<float> peaks(double seed) {
  std::vector<float> out(kPeaks);
  for (int i = 0; i < kPeaks; ++i) {
    out[static_cast<size_t>(i)] = static_cast<float>(0.5 + 0.45 * std::sin(i * 0.071 + seed) * std::cos(i * 0.0031));
  }
  return out;
}

class ScriptedDeck : public QVDeckDisplaySource {
 public:
  ScriptedDeck(std::vector<float> const& envelope, std::vector<float> const& onset) {
    state.lengthFrames = kTrackFrames;
    state.envelope = envelope.data();
    state.onset = onset.data();
    state.peakCount = kPeaks;
  }
  void StartUseDisplayData() override {}
  void StopUseDisplayData() override {}
  QVDeckDisplayState readDisplayState() override { return state; }
  QVDeckDisplayState state;
};

class QVNodeSoundDisplayReadbackTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOLKIT();
    harness = std::make_unique<GlReadbackHarness>(kWidth, 2 * kHeight);
    for (auto** display : {&moving, &whole}) {
      *display = new QVNodeSoundDisplay(&manager, 1, 0, 0, -1);
      CQVParameterList list = attributes({{"width", std::to_string(kWidth)},
                                          {"height", std::to_string(kHeight)},
                                          {"datacolor", "#87D8B4C0"},
                                          {"cuecolor", "#FF4020FF"},
                                          {"loopcolor", "#20A0FFFF"},
                                          {"cursorcolor", "#FFFFFFFF"}});
      (*display)->refreshCoordinates(&list);
      (*display)->shown = 1;
    }
    moving->setCSoundSource(&deck);
    whole->setCSoundSource(&deck);
  }

  void TearDown() override {
    if (harness == nullptr) return;
    harness->onRenderThread([&] {
      moving->destroyTexture();
      whole->destroyTexture();
      delete QVDrawNode::mainTexture;
      QVDrawNode::mainTexture = nullptr;
      QVTexture::setRenderEngine(0, nullptr, nullptr);
    });
  }

  // One frame of both displays over black, the one drawing everything anew under the other;
  // false (with a failure) when the two pictures differ.
  bool frameMatches(std::string const& step) {
    RgbaImage image;
    harness->onRenderThread([&] {
      QVTexture::setRenderEngine(kRenderEngineOpenGL, nullptr, nullptr);
      if (QVDrawNode::mainTexture == nullptr) {
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        QVDrawNode::mainTexture = QVTexture::createTexture(0, 1.0f);
        QVDrawNode::mainTexture->initWithOrRefreshData(pixels.data(), 16, 16, kPixelFormatBGRA, 0);
      }
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      moving->posY = 0;
      moving->render(1.0 / 60);
      whole->posY = kHeight;
      whole->setZoom(whole->getZoom());  // draws its picture whole
      whole->render(1.0 / 60);
      image = harness->readBack();
    });
    if (moving->ringOffset() != 0) ++framesMoved;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        Rgba const a = image.at(x, y);
        Rgba const b = image.at(x, y + kHeight);
        if (a.r != b.r || a.g != b.g || a.b != b.b) {
          keepFailedReadBack(image);
          ADD_FAILURE() << step << ": the moved picture differs at column " << x << ", row " << y << ": " << a.r
                        << "," << a.g << "," << a.b << " where the whole drawing has " << b.r << "," << b.g << ","
                        << b.b;
          return false;
        }
      }
    }
    return true;
  }

  // Frames at `speed` (1: 735 audio frames a frame, 60 frames a second).
  bool play(double speed, int frames, std::string const& step) {
    for (int i = 0; i < frames; ++i) {
      deck.state.positionFrames += static_cast<int>(std::lrint(735 * speed));
      if (!frameMatches(step + " frame " + std::to_string(i))) return false;
    }
    return true;
  }

  std::vector<float> const envelope = peaks(0.0);
  std::vector<float> const onset = peaks(1.3);
  ScriptedDeck deck{envelope, onset};
  std::unique_ptr<GlReadbackHarness> harness;
  QVNodeManager manager;
  QVNodeSoundDisplay* moving = nullptr;
  QVNodeSoundDisplay* whole = nullptr;
  int framesMoved = 0;
};

TEST_F(QVNodeSoundDisplayReadbackTest, AMovedPictureIsTheWholeDrawingAtEverySpeedAndAfterSeeks) {
  // From before the track's start (columns without data), with a cue and a loop ahead that
  // scroll in from the right and out on the left.
  deck.state.positionFrames = 0;
  deck.state.cueFrames = 3 * 44100;
  deck.state.loopActive = true;
  deck.state.loopStartFrames = 5 * 44100;
  deck.state.loopEndFrames = 6 * 44100;
  ASSERT_TRUE(frameMatches("first frame"));
  ASSERT_TRUE(play(1.0, 40, "speed 1"));
  ASSERT_TRUE(play(2.7, 30, "speed 2.7"));
  ASSERT_TRUE(play(0.37, 30, "speed 0.37"));
  ASSERT_TRUE(play(-1.6, 40, "backwards"));
  deck.state.positionFrames += 150 * 300;  // a seek of half a picture
  ASSERT_TRUE(play(1.0, 5, "after a short seek"));
  deck.state.positionFrames = kTrackFrames - 5 * 44100;  // a seek near the end
  deck.state.cueFrames = kTrackFrames - 4 * 44100;
  ASSERT_TRUE(play(1.0, 20, "after a long seek"));
  deck.state.loopInPending = true;  // a loop being set: its end mark goes
  ASSERT_TRUE(play(1.3, 10, "loop opening"));
  ASSERT_TRUE(play(-3.1, 20, "backwards fast"));
  EXPECT_GT(framesMoved, 150) << "the picture was drawn whole every frame instead of moved";
}

}  // namespace

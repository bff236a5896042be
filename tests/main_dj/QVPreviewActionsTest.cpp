// Pre-listen from the skin: the real engine on the paced null device with the headphones on
// their own pair; the button plays the cursor track there, not on the master, and stops it.
#include "main_dj/actions/QVPreviewActions.h"
#include "main_dj/frame/QVAppState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "dsp/players/QVPreviewPlayer.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "platform/audio/null_device.h"
#include "soundio/CADevices.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/main_dj/SkinActionsFixture.h"
#include "tests/support/EngineSounds.h"

using namespace librarytest;
using namespace enginesounds;

namespace {

constexpr double kPreviewToneHz = 440.0;
constexpr float kToneAmplitude = 0.25f;
constexpr int kChannels = 4;  // master pair, headphone pair

class QVPreviewActionsTest : public SkinActionsFixture {
 protected:
  void SetUp() override {
    SkinActionsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto& null = platform::NullAudioBackend::instance();
    null.setEnabled(true);
    platform::NullAudioDeviceConfig device;
    device.rate = kRate;
    device.frames = 256;
    device.paced = true;
    device.outputChannels = kChannels;
    device.captureFrames = kRate;
    null.configure({device});
    testing::internal::CaptureStdout();
    scanAudioDevices();
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    engine_->output().updateAudioDevices(0, -1, 256, nullptr, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(engine_->output().device(), nullptr);
    engine_->output().updateRoutingForOutputDeck(0, 1);
    engine_->output().updateRoutingForOutputDeck(1, 1);
    engine_->output().updateRoutingForOutputSamplerMic(1);
    engine_->output().updateRoutingForOutputHeadphones(2);
    appState().objects.audioEngine = engine_.get();
    engine_->preview().SetEventCallback(&FPreviewEnded);

    list_ = makeList("current");
    side_ = makeList("side");
    show(currentView(), list_.get());
    show(sideView(), side_.get());
  }
  void TearDown() override {
    appState().objects.audioEngine = nullptr;
    engine_.reset();
    freeScanAudioDevices();
    SkinActionsFixture::TearDown();
  }
  std::string addTrack(QVList& list, std::string const& name, int seconds) {
    std::string const path = dir_.file(name);
    EXPECT_TRUE(writeWav(path, seconds * kRate, [](int f) { return tone(f, kPreviewToneHz, kToneAmplitude); }));
    TQVDatabaseTrack record = makeTrack(path);
    list.addLine(row(QVDatabase::getInstance()->addOrUpdate(&record)), -1, false, true);
    return path;
  }
  void pressPreview() {
    control("ss_preview")->executeAction(kNodeButtonDown, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  bool buttonLit() { return dynamic_cast<QVNodeButton*>(control("ss_preview"))->getSwitched(); }

  std::unique_ptr<QVAudioEngine> engine_;
  ListPtr list_, side_;
};

}  // namespace

TEST_F(QVPreviewActionsTest, PressingTwicePlaysOnTheHeadphonesThenStops) {
  std::string const path = addTrack(*list_, "tone.wav", 10);
  list_->setMainCursor(0, false, true);

  pressPreview();
  QVPreviewPlayer& player = engine_->preview();
  EXPECT_EQ(player.GetPath().toStdString(), path);
  EXPECT_NE(player.GetPlaying(), 0);
  EXPECT_TRUE(buttonLit());
  auto* slider = dynamic_cast<QVNodeSliderKnob*>(control("preview"));
  EXPECT_EQ(slider->max, 10 * kRate / 100) << "the slider counts in 100 frames";
  EXPECT_EQ(slider->GetPos(), 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  testing::internal::CaptureStdout();
  engine_->output().updateAudioDevices(-1, -1, 256, nullptr, 0);  // stops the device; the capture stays
  testing::internal::GetCapturedStdout();
  std::vector<float> const out = platform::NullAudioBackend::instance().capturedOutput();
  long const frames = long(out.size() / kChannels);
  ASSERT_GE(frames, kRate / 2);
  // The loudest tenth of a second of each channel: the pre-listen reader may have fallen behind
  // on a loaded machine, which the player answers with silence, so a fixed stretch of the
  // capture may hold a gap; but the tone plays whole on the headphones and nowhere else.
  auto const loudest = [&](int channel) { return loudestToneAmplitude(out, kChannels, channel, 0, kPreviewToneHz); };
  for (int c : {2, 3}) EXPECT_NEAR(loudest(c), kToneAmplitude, 0.01) << c;
  for (int c : {0, 1}) EXPECT_LT(loudest(c), 0.001) << c;

  pressPreview();
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_FALSE(buttonLit());
}

TEST_F(QVPreviewActionsTest, MenuRequestsSwitchOrStopAndTheSideListWinsWhenFocusIsElsewhere) {
  std::string const first = addTrack(*list_, "first.wav", 3);
  std::string const second = addTrack(*list_, "second.wav", 3);
  std::string const onSide = addTrack(*side_, "side.wav", 3);
  QVPreviewPlayer& player = engine_->preview();

  list_->setMainCursor(0, false, true);
  FPreview(0, kPreviewFromMenuTag, -1, currentView());
  EXPECT_EQ(player.GetPath().toStdString(), first);
  list_->setMainCursor(1, false, true);
  FPreview(0, kPreviewFromMenuTag, -1, currentView());
  EXPECT_EQ(player.GetPath().toStdString(), second) << "another track: switched";
  EXPECT_NE(player.GetPlaying(), 0);
  FPreview(0, kPreviewFromMenuTag, -1, currentView());
  EXPECT_EQ(player.GetPlaying(), 0) << "the same track again: stopped";
  EXPECT_FALSE(buttonLit());

  // The side list has a cursor and the keyboard is on the side list: the button plays its row.
  side_->setMainCursor(0, false, true);
  manager_.changeKBFocusToNode(sideView());
  pressPreview();
  EXPECT_EQ(player.GetPath().toStdString(), onSide);
  pressPreview();
  manager_.changeKBFocusToNode(currentView());
  pressPreview();
  EXPECT_EQ(player.GetPath().toStdString(), second) << "the keyboard on the current list: its row";
  pressPreview();

  // The slider seeks in units of 100 frames. The player plays on from there: the device may
  // have taken a period or more before the position is read (256 frames once under load).
  pressPreview();
  FPreview_Pos(200, 0, -1, control("preview"));
  EXPECT_GE(player.GetCurrentPosNoCallbacks(), 20000);
  EXPECT_LT(player.GetCurrentPosNoCallbacks(), 20000 + 44100) << "far short of units of 1000 frames";
  pressPreview();

  // A cursor past the end stops the player.
  pressPreview();
  list_->setMainCursor(-1, false, true);
  pressPreview();
  EXPECT_EQ(player.GetPlaying(), 0);

  // The end of the track closes the player and puts the button out.
  list_->setMainCursor(0, false, true);
  pressPreview();
  ASSERT_TRUE(buttonLit());
  FPreviewEnded(1, 0, 0);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_FALSE(buttonLit());
}

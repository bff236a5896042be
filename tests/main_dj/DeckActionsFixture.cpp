/*
 * Builds a working DJ set-up without a display and gives tests hands and ears for it. SetUp goes
 * in a fixed order: device, engine, output routing, preferences, skin, then handlers, since the
 * input helpers need bound controls and an engine behind them. Those helpers look a control up,
 * work out a point on it and send events through the node manager, so the skin's layout takes part
 * in the test. What a press does to the sound is heard by calling listen, which steps the device
 * and returns the newest output; the heard functions turn that into numbers.
 */
#include "tests/main_dj/DeckActionsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "actions_dj/ActionVocabulary.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/support/DeckProbe.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/frame/QVAppState.h"
#include "main_dj/QVPreferenceEffects.h"
#include "main_dj/QVPreferencesSystem.h"
#include "main_dj/frame/QVSkinControls.h"
#include "platform/audio/null_device.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/support/EngineSounds.h"

namespace {

// Shared by the device, the engine's output and listen, whose block arithmetic is right only while
// all three agree.
constexpr int kBlockFrames = 512;
constexpr int kCaptureSeconds = 30;

}  // namespace

void DeckActionsFixture::SetUp() {
  TSkinChoice choice;
  if (!findDefaultSkin(choice)) {
    // findDefaultSkin returns false both when no skin is built and when one is there without a
    // fitting choice. The second has already been reported as a failure, so only the first becomes
    // a skip.
    if (!HasFailure()) GTEST_SKIP() << "the default skin is not built";
    return;
  }

  auto device = stepped(44100, kBlockFrames);
  device.captureFrames = kCaptureSeconds * enginesounds::kRate;
  useDevices({device});
  engine = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir.path().string()), nullptr);
  appState().objects.audioEngine = engine.get();
  // Keeps whatever opening the device prints out of the test log.
  testing::internal::CaptureStdout();
  engine->output().updateAudioDevices(0, -1, kBlockFrames, nullptr, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(engine->output().device(), nullptr);
  // Decks and master on the device's one stereo pair, as the settings replay would route them.
  engine->output().updateRoutingForOutputDeck(0, 1);
  engine->output().updateRoutingForOutputDeck(1, 1);
  engine->output().updateRoutingForOutputSamplerMic(1);

  resetPreferenceEffects();
  // Held by a raw pointer in the application state, so TearDown has to delete it.
  appState().objects.preferences = new QVPreferences(dir.file("preferences.xml").c_str(), &preferenceChanged);
  guiTickState().reset();

  manager.initializeAllNodes();
  ASSERT_TRUE(manager.loadSkin(choice.xmlPath.c_str(), choice.imagePath.c_str(), choice.imageWidth,
                               choice.imageHeight))
      << manager.lastSkinError();
  // control() names no manager in its lookup, so the skin's manager is registered here.
  setSkinNodeManager(&manager);
  bindActionsPhase1(manager);
  bindActionsPhase2(manager);
  bindActionsPhase3(manager);
}

// Also runs after a skipped or failed SetUp, when the engine may be empty. Global pointers are
// cleared before the engine goes, and the base fixture is torn down last because the engine plays
// on its device.
void DeckActionsFixture::TearDown() {
  setSkinNodeManager(nullptr);
  delete appState().objects.preferences;
  appState().objects.preferences = nullptr;
  appState().objects.audioEngine = nullptr;
  engine.reset();
  resetPreferenceEffects();
  NullDeviceFixture::TearDown();
}

// A missing control is a non-fatal failure and comes back as null, so callers check the result
// before using it.
QVDrawNode* DeckActionsFixture::control(char const* action, int deck) {
  QVDrawNode* node = skinControl(GetActionIndex(action), deck);
  EXPECT_NE(node, nullptr) << action << " of deck " << deck;
  return node;
}

// A control the skin shows is pressed where it is drawn; one it hides (reached by keys and
// controllers only) takes the same event at its own entry.
void DeckActionsFixture::mouse(char const* action, int deck, int code, int button) {
  QVDrawNode* node = control(action, deck);
  if (node == nullptr) return;
  if (!node->getIsShownAndTestParentsToo()) {
    node->executeAction(code, 0, node->width / 2, node->height / 2, button, 0, 0, 0, 0, 0, 0, 0);
    return;
  }
  float const x = node->posX + node->width / 2, y = node->posY + node->height / 2;
  // The pointer is moved onto the control before a press, as a real mouse would arrive; a release
  // comes at the same point and needs no move.
  if (code == kNodeButtonDown) manager.actionRouteMouse(kNodeCursorMoves, x, y, -1, 0, 0, 0);
  manager.actionRouteMouse(code, x, y, button, code == kNodeButtonDown ? 1 : 0, 0, 0);
}

void DeckActionsFixture::press(char const* action, int deck, int button) {
  mouse(action, deck, kNodeButtonDown, button);
}

void DeckActionsFixture::release(char const* action, int deck, int button) {
  mouse(action, deck, kNodeButtonUp, button);
}

// The device is not stepped between the two events; a test that needs sound while the button is
// held calls press, listen and release itself.
void DeckActionsFixture::click(char const* action, int deck, int button) {
  press(action, deck, button);
  release(action, deck, button);
}

void DeckActionsFixture::dragSlider(char const* action, int deck, int value) {
  // The cast gives null for a missing control as well as for one that is not a slider, so one
  // assertion covers both.
  auto* slider = dynamic_cast<QVNodeSliderKnob*>(control(action, deck));
  ASSERT_NE(slider, nullptr) << action;
  bool const horizontal = slider->horizontal;
  int const thumb = horizontal ? slider->cursorWidth : slider->cursorHeight;
  // The thumb's centre, where a user grabs it.
  float const grabAlong = float(slider->thumbOffset + thumb / 2);
  float const x0 = horizontal ? slider->posX + grabAlong : slider->posX + slider->width / 2;
  float const y0 = horizontal ? slider->posY + slider->height / 2 : slider->posY + grabAlong;
  manager.actionRouteMouse(kNodeCursorMoves, x0, y0, -1, 0, 0, 0);
  manager.actionRouteMouse(kNodeButtonDown, x0, y0, 0, 1, 0, 0);
  // The pixel along the track whose value lies nearest the one wanted.
  int best = 0;
  // The thumb's travel is the slider's length less the thumb: 120 pixels with a thumb of 20 leave
  // 100.
  int const track = horizontal ? int(slider->width) - thumb : int(slider->height) - thumb;
  double const span = slider->max - slider->min;
  // Horizontal sliders rise from min at the left; vertical ones fall from max at the top.
  auto valueAt = [&](int p) {
    long const step = std::lrint(double(p) * span / track);
    return horizontal ? slider->min + int(step) : slider->max - int(step);
  };
  // The strict comparison keeps the first of two equally near pixels. With 100 pixels for 0 to 200
  // and 51 wanted, pixel 25 gives 50 and pixel 26 gives 52, so 25 stays.
  for (int p = 0; p <= track; ++p)
    if (std::abs(valueAt(p) - value) < std::abs(valueAt(best) - value)) best = p;
  // The drop point is the thumb's centre again, like the grab point, so the pointer travels
  // exactly as far as the thumb should.
  float const along = float(best + thumb / 2);
  float const x1 = horizontal ? slider->posX + along : x0;
  float const y1 = horizontal ? y0 : slider->posY + along;
  manager.actionRouteMouse(kNodeCursorMoves, x1, y1, 0, 1, 0, 0);
  manager.actionRouteMouse(kNodeButtonUp, x1, y1, 0, 0, 0, 0);
}

void DeckActionsFixture::loadDeck(int deck, std::string const& path, bool waitForAnalysis) {
  CSoundSource& source = engine->deck(deck);
  ASSERT_TRUE(enginesounds::loadWholeTrack(source, path)) << path;
  // The limit covers only the wait for analysis, which is polled while it runs elsewhere.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitForAnalysis && DeckProbe(source).analysisDone() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(!waitForAnalysis || DeckProbe(source).analysisDone() != 0) << "no analysis of " << path;
}

std::vector<float> DeckActionsFixture::listen(double seconds) {
  int const frames = int(std::lround(seconds * enginesounds::kRate));
  // Rounds up to whole blocks, so the result can be longer than asked: 1000 frames become 2
  // blocks, 1024 frames or 2048 samples.
  int const blocks = (frames + kBlockFrames - 1) / kBlockFrames;
  platform::NullAudioBackend::instance().step(blocks);
  std::vector<float> const all = platform::NullAudioBackend::instance().capturedOutput();
  size_t const wanted = std::min(all.size(), size_t(blocks) * kBlockFrames * 2);
  // The capture still holds what earlier calls played, so only its tail belongs to this one.
  return std::vector<float>(all.end() - long(wanted), all.end());
}

namespace heard {

double toneHz(std::vector<float> const& stereo) {
  long const frames = long(stereo.size() / 2);
  double first = -1, last = -1;
  long crossings = 0;
  for (long f = 1; f < frames; ++f) {
    float const a = stereo[size_t(2 * (f - 1))], b = stereo[size_t(2 * f)];
    // A sample of exactly zero ends a rise but cannot start one, so no crossing counts twice.
    if (a < 0 && b >= 0) {
      // Interpolates between the two samples: from -0.25 to 0.75 the crossing lies a quarter of a
      // frame after the first.
      double const at = double(f - 1) + double(-a) / double(b - a);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // N crossings enclose N - 1 periods: crossings at 10, 110 and 210 give 2 periods in 200 frames,
  // one hundredth of the rate.
  return double(crossings - 1) * enginesounds::kRate / (last - first);
}

double peak(std::vector<float> const& stereo, long from, long frames) {
  // A negative count means up to the end, and a range past the end is cut; an empty range gives 0.
  long const end = frames < 0 ? long(stereo.size() / 2) : std::min(long(stereo.size() / 2), from + frames);
  float p = 0.0f;
  for (long f = std::max(0L, from); f < end; ++f) p = std::max(p, std::fabs(stereo[size_t(2 * f)]));
  return p;
}

}  // namespace heard

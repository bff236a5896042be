/*
 * Runs the audio engine on a stepped null device with the default skin bound to its actions, so
 * tests can work controls and collect the resulting audio. SetUp hands the engine, node manager
 * and scripted dialogs to global accessors, which TearDown has to undo. The input helpers look a
 * control up by action name and deck and send the event straight to it, and play then steps the
 * device and returns the newest samples. Scripted answers are taken from the front of their
 * queues.
 */
#include "tests/main_dj/ActionRig.h"

#include <gtest/gtest.h>

#include "actions_dj/ActionVocabulary.h"
#include "gui/QVPreferences.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/frame/QVActionControls.h"
#include "main_dj/actions/QVActionHandlerRegistry.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/actions/QVEffectActions.h"
#include "main_dj/engine/QVNotifications.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"
#include "platform/audio/null_device.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/support/EngineSounds.h"

bool ScriptedDialogs::confirm(QVString const&, QVString const& title) {
  // Logged before the queue is looked at, so a question without a scripted answer still shows up
  // in asked.
  asked.push_back("confirm: " + title.toStdString());
  if (confirmations.empty()) return false;
  bool const answer = confirmations.front();
  confirmations.pop_front();
  return answer;
}

void ScriptedDialogs::inform(QVString const& message, QVString const&) {
  asked.push_back("inform: " + message.toStdString());
}

QVString ScriptedDialogs::chooseFile(TQVFileChoice const& choice) {
  choosers.push_back(choice);
  if (choices.empty()) return QVString();
  std::string const path = choices.front();
  choices.pop_front();
  return QVString::fromUtf8(path);
}

TQVChosenFile ScriptedDialogs::chooseFileAndType(TQVFileChoice const& choice) {
  // Uses up one entry of choices and one of types, even when the file choice comes back empty, so
  // a script must keep both queues in step.
  TQVChosenFile chosen{chooseFile(choice), 0};
  if (!types.empty()) {
    chosen.type = types.front();
    types.pop_front();
  }
  return chosen;
}

void ActionRig::SetUp() {
  TSkinChoice skin;
  // gtest runs TearDown after a skip too, with engine_ and preferences_ still empty; resetting an
  // empty unique_ptr does nothing.
  if (!findDefaultSkin(skin)) GTEST_SKIP() << "the default skin is not built";
  auto device = stepped(44100, kBlock);
  device.captureFrames = kCaptureFrames;
  useDevices({device});
  engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
  // Whatever the device update prints is caught and dropped, to keep it out of the test log.
  testing::internal::CaptureStdout();
  engine_->output().updateAudioDevices(0, -1, kBlock, nullptr, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(engine_->output().device(), nullptr);
  QVAudioMultiOutput& out = engine_->output();
  out.updateRoutingForOutputDeck(0, 1);
  out.updateRoutingForOutputDeck(1, 1);
  out.updateRoutingForOutputSamplerMic(1);
  engine_->installRecordingTap();
  appState().objects.audioEngine = engine_.get();
  resetControllerNotifications();
  setDialogResponder(&dialogs_);
  setChooserResponder(&dialogs_);
  setActionHandlerResolver(nullptr);
  resetEffectSelections();
  manager_.initializeAllNodes();
  ASSERT_TRUE(manager_.loadSkin(skin.xmlPath.c_str(), skin.imagePath.c_str(), skin.imageWidth, skin.imageHeight))
      << manager_.lastSkinError();
  // Binding comes last, when the skin's nodes are loaded and the manager is the global one.
  setSkinNodeManager(&manager_);
  bindActionsPhase1(manager_);
  bindActionsPhase2(manager_);
  bindActionsPhase3(manager_);
}

void ActionRig::TearDown() {
  setSkinNodeManager(nullptr);
  setDialogResponder(nullptr);
  setChooserResponder(nullptr);
  // Each global pointer is cleared before its object is destroyed, so nothing can reach a dead
  // object through appState().
  appState().objects.preferences = nullptr;
  preferences_.reset();
  appState().objects.audioEngine = nullptr;
  engine_.reset();
  NullDeviceFixture::TearDown();
}

QVDrawNode* ActionRig::node(char const* action, int deck) const {
  return skinControl(GetActionIndex(action), deck);
}

void ActionRig::press(char const* action, int deck, int button) {
  QVDrawNode* n = node(action, deck);
  // A fatal assertion leaves only this helper, not the test: after a failed press, click still
  // calls release.
  ASSERT_NE(n, nullptr) << action;
  n->executeAction(kNodeButtonDown, 0, 1, 1, button, 0, 0, 0, 0, 0, 0, 0);
}

void ActionRig::release(char const* action, int deck, int button) {
  QVDrawNode* n = node(action, deck);
  ASSERT_NE(n, nullptr) << action;
  n->executeAction(kNodeButtonUp, 0, 1, 1, button, 0, 0, 0, 0, 0, 0, 0);
}

void ActionRig::click(char const* action, int deck) {
  press(action, deck);
  release(action, deck);
}

void ActionRig::turn(char const* action, int deck, int value) {
  // The cast gives null for a missing control and for one of another kind, so one check covers
  // both.
  auto* knob = dynamic_cast<QVNodeSliderKnob*>(node(action, deck));
  ASSERT_NE(knob, nullptr) << action;
  knob->SetPos(value, true);
}

std::string ActionRig::text(char const* action, int deck) const { return actionText(action, deck).toStdString(); }

// False also when there is no such button, so expecting false does not prove that the control
// exists.
bool ActionRig::switched(char const* action, int deck) const {
  auto* button = dynamic_cast<QVNodeButton*>(node(action, deck));
  return button != nullptr && button->getSwitched();
}

std::vector<float> ActionRig::play(double seconds) {
  auto& device = platform::NullAudioBackend::instance();
  // One block more than the rounded-down count, so at least the time asked is run: 1 second gives
  // 172 + 1 = 173 blocks, or 44288 frames.
  int const blocks = device.step(static_cast<int>(seconds * 44100 / kBlock) + 1);
  std::vector<float> const all = device.capturedOutput();
  // The capture may also hold audio from earlier calls, so only the tail is returned: 173 blocks *
  // 256 frames * 2 channels = 88576 values, or fewer if less was captured.
  size_t const fresh = std::min(all.size(), static_cast<size_t>(blocks) * kBlock * 2);
  return std::vector<float>(all.end() - static_cast<std::ptrdiff_t>(fresh), all.end());
}

std::string ActionRig::writeTrack(char const* name, int frames, float (*sample)(int)) {
  std::string const path = dir_.file(name);
  // A failed write marks the test as failed but does not stop it; the path is returned either way.
  EXPECT_TRUE(enginesounds::writeWav(path, frames, sample));
  return path;
}

void ActionRig::useSamplerMode(int mode) {
  // Made on the first call only; later calls change the mode in the same object.
  if (!preferences_) {
    preferences_ = std::make_unique<QVPreferences>(dir_.file("preferences.xml").c_str(), nullptr);
    appState().objects.preferences = preferences_.get();
  }
  preferences_->setValue("SamplerMode", mode, 0, false, false);
}

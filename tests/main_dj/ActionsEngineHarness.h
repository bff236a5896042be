// The real engine on the stepped null device with every skin control bound to its real
// handler, so a test presses and moves controls the way the mouse does and listens to the
// master. Dialogs are answered by a recording responder. The lists of the two list views are
// the test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actions_dj/ActionVocabulary.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/main_dj/DefaultSkin.h"
#include "tests/support/DeckProbe.h"
#include "dsp/mixer/CQVMixer.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/QVNodeSliderKnob.h"
#include "gui_nodes/QVNodeText.h"
#include "main_dj/actions/QVActionBinding.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "main_dj/frame/QVSkinControls.h"
#include "platform/audio/null_device.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/TempDir.h"
#include "main_dj/frame/QVAppState.h"

// Answers every dialog and remembers what it was asked, and on which thread.
class RecordingResponder : public QVDialogResponder {
 public:
  bool confirm(QVString const& message, QVString const&) override {
    confirms.push_back(message.toStdString());
    confirmThread = std::this_thread::get_id();
    return answer;
  }
  void inform(QVString const& message, QVString const&) override { messages.push_back(message.toStdString()); }
  QVString askText(QVString const& message, QVString const& caption, QVString const&) override {
    prompts.push_back(message.toStdString() + "|" + caption.toStdString());
    return QVString::fromUtf8(typed);
  }

  bool answer = true;
  std::string typed;
  std::vector<std::string> confirms, messages, prompts;
  std::thread::id confirmThread;
};

class ActionsEngineHarness : public NullDeviceFixture {
 protected:
  static constexpr int kBlockFrames = 512;
  static constexpr int kRate = enginesounds::kRate;

  void SetUp() override {
    auto device = stepped(kRate, kBlockFrames);
    device.captureFrames = 2 * kRate;
    useDevices({device});
    engine_ = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir_.path().string()), nullptr);
    testing::internal::CaptureStdout();
    engine_->output().updateAudioDevices(0, -1, kBlockFrames, nullptr, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(engine_->output().device(), nullptr);
    engine_->output().updateRoutingForOutputDeck(0, 1);
    engine_->output().updateRoutingForOutputDeck(1, 1);
    engine_->output().updateRoutingForOutputSamplerMic(1);
    appState().objects.audioEngine = engine_.get();
    manager_.initializeAllNodes();
    if (!loadDefaultSkin()) GTEST_SKIP() << "the default skin is not built";
    setSkinNodeManager(&manager_);
    bindActionsPhase1(manager_);
    bindActionsPhase2(manager_);
    bindActionsPhase3(manager_);
    setDialogResponder(&responder_);
    current_ = QVList::create(QVString("current"), false, 0, 0);
    side_ = QVList::create(QVString("side"), false, 0, 0);
    view("playlist")->changeList(current_);
    view("sidelist")->changeList(side_);
    // Taken on the next drawn frame; there are none here.
    view("playlist")->forceInitWhenNotVisible();
    view("sidelist")->forceInitWhenNotVisible();
  }

  void TearDown() override {
    setDialogResponder(nullptr);
    if (current_ != nullptr) {
      view("playlist")->changeList(nullptr);
      view("sidelist")->changeList(nullptr);
      view("playlist")->forceInitWhenNotVisible();
      view("sidelist")->forceInitWhenNotVisible();
    }
    for (QVList* list : {current_, side_}) {
      if (list == nullptr) continue;
      QVList::removeList(list);
      delete list;
    }
    setSkinNodeManager(nullptr);
    appState().objects.audioEngine = nullptr;
    engine_.reset();
    NullDeviceFixture::TearDown();
  }

  bool loadDefaultSkin() {
    TSkinChoice choice;
    return findDefaultSkin(choice) &&
           manager_.loadSkin(choice.xmlPath.c_str(), choice.imagePath.c_str(), choice.imageWidth, choice.imageHeight);
  }

  QVDrawNode* control(char const* action, int deck = 0) { return skinControl(GetActionIndex(action), deck); }
  QVNodePlaylist* view(char const* action) { return dynamic_cast<QVNodePlaylist*>(control(action)); }
  QVNodeSliderKnob* knob(char const* action, int deck = 0) {
    return dynamic_cast<QVNodeSliderKnob*>(control(action, deck));
  }
  QVNodeButton* button(char const* action, int deck = 0) { return dynamic_cast<QVNodeButton*>(control(action, deck)); }
  std::string text(char const* action, int deck = 0) {
    auto* node = dynamic_cast<QVNodeText*>(control(action, deck));
    return node != nullptr ? node->getCaption().toStdString() : "<none>";
  }

  // A left (button 0) or right (1) click as the mouse gives it: down, then up.
  void click(char const* action, int deck = 0, int mouseButton = 0) {
    QVDrawNode* node = control(action, deck);
    ASSERT_NE(node, nullptr) << action;
    if (!node->getIsShownAndTestParentsToo()) {
      // A control the skin does not show still takes its MIDI and keys: press it directly.
      node->executeAction(kNodeButtonDown, 0, 1, 1, mouseButton, 0, 0, 0, 0, 0, 0, 0);
      node->executeAction(kNodeButtonUp, 0, 1, 1, mouseButton, 0, 0, 0, 0, 0, 0, 0);
      return;
    }
    float const x = node->posX + node->width / 2;
    float const y = node->posY + node->height / 2;
    manager_.actionRouteMouse(kNodeButtonDown, x, y, mouseButton, 0, 0, 0);
    manager_.actionRouteMouse(kNodeButtonUp, x, y, mouseButton, 0, 0, 0);
  }
  // A knob or slider moved by the user to `value`.
  void turn(char const* action, int value, int deck = 0) {
    QVNodeSliderKnob* k = knob(action, deck);
    ASSERT_NE(k, nullptr) << action;
    k->SetPos(value, true);
  }

  // A track of `seconds` whose samples come from `sample`, added to the database.
  std::string track(char const* name, int seconds, std::function<float(int)> const& sample) {
    std::string const path = dir_.file(name);
    EXPECT_TRUE(enginesounds::writeWav(path, seconds * kRate, sample));
    return path;
  }
  // Adds the file to `list` as its last row, now.
  void addRow(QVList* list, std::string const& path) {
    QVDatabase::getInstance()->addFileNow(QVString::fromUtf8(path), list);
  }

  bool waitLoaded(int deck, double seconds = 20) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    CSoundSource& d = engine_->deck(deck);
    while (std::chrono::steady_clock::now() < end) {
      int const length = d.GetLength();
      bool whole = length > 0 && !DeckProbe(d).loadRequested();
      for (int b = 0; whole && b * CSoundSource::kBlockFrames < length; ++b) whole = DeckProbe(d).isBlockPresent(b);
      if (whole) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Runs the device for `seconds` and returns the master of that stretch, interleaved stereo.
  std::vector<float> listen(double seconds) {
    int const blocks = static_cast<int>(seconds * kRate / kBlockFrames);
    platform::NullAudioBackend::instance().step(blocks);
    std::vector<float> const all = platform::NullAudioBackend::instance().capturedOutput();
    size_t const want = static_cast<size_t>(blocks) * kBlockFrames * 2;
    return std::vector<float>(all.end() - static_cast<long>(std::min(want, all.size())), all.end());
  }
  static double level(std::vector<float> const& master, double hz) {
    long const frames = static_cast<long>(master.size() / 2);
    return enginesounds::toneAmplitude(master, 2, 0, frames / 4, frames / 2, hz);
  }

  TempDir dir_;
  std::unique_ptr<QVAudioEngine> engine_;
  QVNodeManager manager_;
  RecordingResponder responder_;
  QVList* current_ = nullptr;
  QVList* side_ = nullptr;
};

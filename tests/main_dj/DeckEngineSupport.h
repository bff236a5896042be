// The real engine on the paced null device with a tone loaded on deck A, and a node table
// whose deck play buttons are real buttons with a handler that plays the deck, as the
// binding of actions to controls will do.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "dsp/deck/CSoundSource.h"
#include "tests/support/DeckProbe.h"
#include "gui_nodes/QVNodeButton.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/controllers/MidiTestSupport.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/TempDir.h"
#include "main_dj/frame/QVAppState.h"

// The node table is built with the fixture, before SetUp makes the engine. The play handler
// therefore finds the engine through the application state at the moment of the press.
class DeckEngineFixture : public NullDeviceFixture {
 protected:
  void SetUp() override {
    auto device = stepped(44100, 256);
    // A paced device runs on by itself, which lets deckAStarts wait by sleeping instead of
    // stepping blocks.
    device.paced = true;
    useDevices({device});
    engine = std::make_unique<QVAudioEngine>(QVString::fromUtf8(dir.path().string()), nullptr);
    appState().objects.audioEngine = engine.get();
    std::string const track = dir.file("tone.wav");
    // Ten seconds of tone outlast the two seconds deckAStarts may wait.
    ASSERT_TRUE(enginesounds::writeWav(track, 10 * enginesounds::kRate,
                                       [](int f) { return enginesounds::tone(f, 440.0, 0.25f); }));
    ASSERT_TRUE(enginesounds::loadWholeTrack(engine->deck(0), track));
    testing::internal::CaptureStdout();
    engine->output().updateAudioDevices(0, -1, 256, nullptr, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(engine->output().device(), nullptr);
    playButton = shortcutControl(&table->manager, GetActionIndex("deck_play_pause"), 0);
    ASSERT_NE(playButton, nullptr);
  }
  void TearDown() override {
    // SetUp can stop before there is an engine, and TearDown runs all the same.
    if (engine != nullptr) {
      testing::internal::CaptureStdout();
      engine->output().updateAudioDevices(-1, -1, 256, nullptr, 0);
      testing::internal::GetCapturedStdout();
    }
    // Cleared before the engine is destroyed, so playDeck finds null and does nothing instead of
    // reaching a dead engine.
    appState().objects.audioEngine = nullptr;
    engine.reset();
    NullDeviceFixture::TearDown();
  }

  static void playDeck(int, int, int deck, QVDrawNode*) {
    if (auto* audioEngine = appState().objects.audioEngine) audioEngine->deck(deck).PlayPause(1);
  }
  static QVDrawNode* controls(QVNodeManager* m, int tag, int id, int deck, float scale) {
    if (id != GetActionIndex("deck_play_pause")) return ShortcutNodeTable::recordingControls(m, tag, id, deck, scale);
    auto* button = new QVNodeButton(m, nullptr, scale, id, deck, -1);
    // Bound to the left button going down, so the deck starts on the press without waiting for the
    // release.
    button->setHandler(QVButtonSlots::kLeftDown, &DeckEngineFixture::playDeck);
    return button;
  }

  // Whether deck A is playing and its position moves within two seconds.
  bool deckAStarts() {
    CSoundSource& deck = engine->deck(0);
    double const from = DeckProbe(deck).state().transport.position;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      // The playing flag alone is not enough: the position must also pass its starting value by
      // more than 1000, which shows that audio is really being consumed.
      if (DeckProbe(deck).state().transport.playing != 0 && DeckProbe(deck).state().transport.position > from + 1000) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempDir dir;
  std::unique_ptr<QVAudioEngine> engine;
  std::unique_ptr<ShortcutNodeTable> table = std::make_unique<ShortcutNodeTable>(&DeckEngineFixture::controls);
  QVDrawNode* playButton = nullptr;
};

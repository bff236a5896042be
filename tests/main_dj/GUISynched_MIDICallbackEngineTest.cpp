// The whole way from a device's note to the engine, through the controllers' MIDI callback.
#include <gtest/gtest.h>

#include "controllers/QVControllers.h"
#include "controllers/QVHardwareController.h"
#include "controllers/QVMidiDevices.h"
#include "controllers/QVMidiQueue.h"
#include "tests/main_dj/DeckEngineSupport.h"

namespace {

// The whole way from a device's note to the engine: learned on deck A's play button, the
// note then starts deck A playing on the null device.
class GUISynched_MIDICallbackEngineTest : public DeckEngineFixture {
 protected:
  FakeMidiScope midi;
};

TEST_F(GUISynched_MIDICallbackEngineTest, ALearnedNoteStartsDeckA) {
  platform::MidiEndpoint const pads = midi.fake().addSource("pads:out");
  reinitializeAllConnectedControllers(true);
  table->learn(playButton);
  midi.fake().play(pads, {0x90, 36, 100, 0x80, 36, 0});
  MIDIProcessRequestCallback(true);
  table->learn(nullptr);
  EXPECT_EQ(DeckProbe(engine->deck(0)).state().transport.playing, 0) << "learning plays nothing";
  midi.fake().play(pads, {0x90, 36, 100});
  MIDIProcessRequestCallback(true);
  EXPECT_TRUE(deckAStarts()) << DeckProbe(engine->deck(0)).state().transport.playing << " at " << DeckProbe(engine->deck(0)).state().transport.position;
  EXPECT_EQ(DeckProbe(engine->deck(1)).state().transport.playing, 0);
  CQVHardwareController::DestroyAll(CQVHardwareController::kKindAll);
}

}  // namespace


// The MIDI layer where the system has no ALSA sequencer (containers, CI): nothing is listed and
// nothing fails. A device on a real sequencer, heard by the application's engine, is tested with
// the application (tests/main_dj/AlsaSequencerTest.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include "controllers/QVControllers.h"
#include "controllers/QVHardwareController.h"
#include "controllers/QVMidiDevices.h"
#include "platform/midi/MidiBackend.h"

namespace {

TEST(AlsaSequencerListingTest, WithoutASequencerNothingIsListedAndNothingFails) {
  if (::access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this system has a sequencer";
  auto backend = platform::makeAlsaMidiBackend();
  EXPECT_FALSE(backend->createClient(nullptr, nullptr));
  EXPECT_TRUE(backend->listSources(100).empty());
  EXPECT_TRUE(backend->listDestinations(100).empty());
  EXPECT_FALSE(backend->send(1, reinterpret_cast<unsigned char const*>("\x90\x3C\x7F"), 3));
  EXPECT_EQ(MIDI_init(1, nullptr), 1);
  EXPECT_EQ(getMidiDeviceInputTotal(), 0);
  reinitializeAllConnectedControllers(true);
  EXPECT_EQ(CQVHardwareController::getControllersConnected(CQVHardwareController::kKindAll), 0);
  deinitControllers();
}

}  // namespace

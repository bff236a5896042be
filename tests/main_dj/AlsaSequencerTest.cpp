// The MIDI layer on a real ALSA sequencer: the test is a MIDI device of its own (a client with
// one port that sends and receives) connected to "strundel:InPort". Skipped where the system
// has no sequencer (containers, CI); everything past the sequencer is covered everywhere
// through the fake MIDI system.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controllers/QVControllers.h"
#include "controllers/QVHardwareController.h"
#include "controllers/QVMidiDevices.h"
#include "controllers/QVMidiQueue.h"
#include "tests/main_dj/DeckEngineSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The flags of all setup callbacks are OR-ed together, so a test learns that a flag has come, not
// how often or in which order.
std::atomic<int> setupFlagsSeen{0};
void recordSetup(void*, int flags) { setupFlagsSeen.fetch_or(flags); }

// Runs the tick's queue drain until `done`, at most two seconds.
bool pumpSequencerUntil(std::function<bool()> const& done) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    MIDIProcessRequestCallback(true);
    if (done()) return true;
    // Checked after done, so a condition met by the last drain still counts.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class AlsaSequencerTest : public DeckEngineFixture {
 protected:
  void SetUp() override {
    // Comes before the base SetUp, so a skipped test does none of that work.
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0)
      GTEST_SKIP() << "no /dev/snd/seq: the ALSA sequencer is not available here";
    DeckEngineFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    // Cleared before MIDI_init, which is given the callback, so that no early flag is lost.
    setupFlagsSeen = 0;
    ASSERT_EQ(MIDI_init(1, &recordSetup), 1);
    ASSERT_TRUE(midiBackend().hasClient());
    // Non-blocking, so reading an empty queue returns an error at once and receiveSysEx can keep
    // its own time limit.
    ASSERT_EQ(snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK), 0);
    snd_seq_set_client_name(seq_, "velmorant-test");
    // The read and write flags with their SUBS partners let others subscribe in both directions,
    // which makes the port a MIDI input and an output at once.
    port_ = snd_seq_create_simple_port(
        seq_, "Pads",
        SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port_, 0);
    int client = -1, inPort = -1;
    ASSERT_TRUE(findPort("strundel", "InPort", client, inPort));
    // sendEvent addresses subscribers rather than a named port, so without this connection its
    // events would reach nobody.
    ASSERT_EQ(snd_seq_connect_to(seq_, port_, client, inPort), 0);
  }
  void TearDown() override {
    CQVHardwareController::DestroyAll(CQVHardwareController::kKindAll);
    // Still null when SetUp skipped or failed before opening the sequencer.
    if (seq_ != nullptr) snd_seq_close(seq_);
    MIDI_deinit(1);
    MIDIProcessRequestCallback(false);
    DeckEngineFixture::TearDown();
  }

  bool findPort(char const* clientName, char const* portName, int& client, int& port) {
    snd_seq_client_info_t* ci;
    snd_seq_port_info_t* pi;
    snd_seq_client_info_alloca(&ci);
    snd_seq_port_info_alloca(&pi);
    // The queries return the next id above the one set, so clients and ports both start from -1 to
    // include 0. The alloca'd records live until this function returns.
    snd_seq_client_info_set_client(ci, -1);
    while (snd_seq_query_next_client(seq_, ci) >= 0) {
      if (std::strcmp(snd_seq_client_info_get_name(ci), clientName) != 0) continue;
      snd_seq_port_info_set_client(pi, snd_seq_client_info_get_client(ci));
      snd_seq_port_info_set_port(pi, -1);
      while (snd_seq_query_next_port(seq_, pi) >= 0) {
        if (std::strcmp(snd_seq_port_info_get_name(pi), portName) != 0) continue;
        client = snd_seq_client_info_get_client(ci);
        port = snd_seq_port_info_get_port(pi);
        return true;
      }
    }
    return false;
  }

  bool sendEvent(snd_seq_event_t& event) {
    snd_seq_ev_set_source(&event, port_);
    // Sent to all subscribers and, being direct, past the queues and the output buffer, so no
    // drain call is needed.
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    return snd_seq_event_output_direct(seq_, &event) >= 0;
  }
  // Bytes as a device driver hands them to the sequencer.
  void play(Bytes const& bytes) {
    // A new encoder for each call, so no half-finished message carries over from the one before.
    platform::AlsaMidiEncoder encoder;
    ASSERT_TRUE(encoder.encode(bytes.data(), bytes.size(), [&](snd_seq_event_t& e) { return sendEvent(e); }));
  }
  void playSysExPiece(Bytes piece) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // The event stores a pointer to the bytes, not a copy, so piece must live until sendEvent has
    // returned.
    snd_seq_ev_set_sysex(&event, piece.size(), piece.data());
    ASSERT_TRUE(sendEvent(event));
  }
  // The SysEx bytes sent to the test's port within two seconds.
  Bytes receiveSysEx() {
    Bytes got;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // A SysEx may arrive in several events, so they are joined until the end byte F7. On a timeout
    // whatever came is returned, perhaps nothing.
    while (std::chrono::steady_clock::now() < end && (got.empty() || got.back() != 0xF7)) {
      snd_seq_event_t* event = nullptr;
      if (snd_seq_event_input(seq_, &event) < 0 || event == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (event->type != SND_SEQ_EVENT_SYSEX) continue;
      auto const* bytes = static_cast<unsigned char const*>(event->data.ext.ptr);
      got.insert(got.end(), bytes, bytes + event->data.ext.len);
    }
    return got;
  }
  CQVHardwareController* ourController() {
    for (int i = 0; i < CQVHardwareController::kMaxInstances; ++i) {
      CQVHardwareController* c = CQVHardwareController::instance(i);
      // A slot may be empty and an input may have no name; both end up as null and are passed
      // over.
      char const* name = c != nullptr ? getMidiDeviceInputName(c->midiInput()) : nullptr;
      if (name != nullptr && std::strcmp(name, "velmorant-test:Pads") == 0) return c;
    }
    return nullptr;
  }

  snd_seq_t* seq_ = nullptr;
  int port_ = -1;
};

TEST_F(AlsaSequencerTest, ADeviceOnTheSequencerIsHeardAndAnswered) {
  // Both bits of 5, 1 and 4, must have been seen, but not in one callback: 1 and later 4 also give
  // 5.
  EXPECT_TRUE(pumpSequencerUntil([] { return (setupFlagsSeen.load() & 5) == 5; })) << "our port's start was announced";
  reinitializeAllConnectedControllers(true);
  CQVHardwareController* controller = ourController();
  ASSERT_NE(controller, nullptr);
  EXPECT_GE(controller->midiOutput(), 0) << "the port receives too, under the same name";
  // The universal MIDI identity request, with 7F addressing every device.
  EXPECT_EQ(receiveSysEx(), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));

  table->learn(playButton);
  play({0x90, 36, 100});
  play({0x80, 36, 0});
  // Waiting for noteOnSeen to be 0 as well lets the note off be handled before learning ends and
  // the note is played again.
  EXPECT_TRUE(pumpSequencerUntil([] { return shortcutTables().midiNotes[36][0].action > 0 && shortcutTables().midiNotes[36][0].noteOnSeen == 0; }));
  table->learn(nullptr);
  play({0x90, 36, 100});
  // The result is not checked here because the next line tests the deck itself.
  pumpSequencerUntil([this] { return DeckProbe(engine->deck(0)).state().transport.playing != 0; });
  EXPECT_TRUE(deckAStarts());

  // Controller 7 on channel 0, the pair that B0 07 addresses below.
  shortcutTables().midiControllers[7][0] = {GetActionIndex("random"), -1, 0, 0};
  play({0xB0, 7, 99});
  ShortcutTestNode* random = table->control("random");
  EXPECT_TRUE(pumpSequencerUntil([random] { return !random->events.empty(); }));

  // One identity reply cut into 6 + 5 + 6 = 17 bytes. Only the first piece has F0 and only the
  // last F7, so the pieces must be joined to be understood.
  playSysExPiece({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00});
  playSysExPiece({0x20, 0x29, 0x12, 0x00, 0x34});
  playSysExPiece({0x00, 0x01, 0x02, 0x03, 0x04, 0xF7});
  EXPECT_TRUE(pumpSequencerUntil([controller] { return controller->isIdentified(); }));
  // The reply in hex without its first five bytes, F0 7E 00 06 02: the 12 left, F7 included, make
  // 24 digits.
  EXPECT_EQ(controller->lastSysExFullId(), "0020291200340001020304F7");
}

}  // namespace

// The seam between the controller layer's MIDI device tables and the MIDI system of Linux
// (the ALSA sequencer). A backend creates our client with one input and one output port,
// lists the other clients' ports, connects sources to our input, sends bytes to a
// destination and hands every incoming event back as the raw MIDI bytes it stands for, so
// that one packet parser serves every backend and tests can feed it directly.
//
// Threads: listing, creating, connecting and sending run on the thread that reloads the
// controllers (main or render thread) or that owns an output. Incoming bytes and setup
// announcements arrive on the backend's own reader thread. disconnectSource and
// disposeClient return only once no callback for that source (or any) is running.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// An endpoint names one port of another client; 0 is none.
using MidiEndpoint = uint32_t;

struct MidiPortInfo {
  std::string name;  // "client:port"
  MidiEndpoint endpoint = 0;
  int vendorId = 0;  // USB ids of the client's card, 0 when unknown
  int productId = 0;
};

// Setup change flags, as the controller layer knows them.
constexpr int kMidiSetupAdded = 1;
constexpr int kMidiSetupRemoved = 2;
constexpr int kMidiSetupChanged = 4;
constexpr int kMidiSetupPropertyChanged = 8;

// Reader thread. `bytes` holds one event's MIDI bytes (a short message, or a piece of a
// SysEx message); it is valid during the call only.
using MidiBytesCallback = void (*)(void* ref, unsigned char const* bytes, int length, int timeOffsetMs);
using MidiSetupCallback = void (*)(void* user, int flags);

class MidiBackend {
 public:
  virtual ~MidiBackend() = default;
  // False (and nothing created) when the system has no MIDI service.
  virtual bool createClient(MidiSetupCallback notify, void* user) = 0;
  virtual void disposeClient() = 0;
  virtual bool hasClient() const = 0;
  // Ports of other clients that can send to us (sources) or receive from us (destinations),
  // at most `maxCount` of each.
  virtual std::vector<MidiPortInfo> listSources(size_t maxCount) = 0;
  virtual std::vector<MidiPortInfo> listDestinations(size_t maxCount) = 0;
  virtual bool connectSource(MidiEndpoint source, MidiBytesCallback callback, void* ref) = 0;
  virtual void disconnectSource(MidiEndpoint source, void* ref) = 0;
  virtual bool send(MidiEndpoint destination, unsigned char const* bytes, size_t length) = 0;
};

// The ALSA sequencer backend; lists nothing and creates nothing without /dev/snd/seq.
std::unique_ptr<MidiBackend> makeAlsaMidiBackend();

}  // namespace platform

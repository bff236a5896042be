// The MIDI device tables: the sources (inputs) and destinations (outputs) the MIDI system
// lists, with their names and USB ids, rebuilt by each controller reload; and the creation
// of our own MIDI client. The layer is dormant in the application: nothing creates the
// client, so a reload only lists devices; tests create it.
//
// Threads: the tables are written by MIDI_init and MIDI_deinit on the thread that reloads
// the controllers and read by the settings dialog and the controllers without a lock, as
// the reload is the only writer and runs while no controller uses them.
#pragma once

#include <memory>
#include <string>

#include "platform/midi/MidiBackend.h"

constexpr int kMidiMaxDevices = 100;

struct TQVMidiDevice {
  std::string name;  // "client:port"
  platform::MidiEndpoint endpoint = 0;
  int vendorId = 0;
  int productId = 0;
  int network = 0;  // no network sessions on this system
  int selected = 0;
};

// The listed devices, the first `inputCount` / `outputCount` entries of each table in use.
struct QVMidiDeviceTables {
  TQVMidiDevice inputs[kMidiMaxDevices];
  TQVMidiDevice outputs[kMidiMaxDevices];
  int inputCount = 0;
  int outputCount = 0;
};
QVMidiDeviceTables& midiDevices();

// Setup changes arrive on the MIDI thread with the flags 1 added, 2 removed, 4 changed, 8 a
// property changed.
using TMidiNotifyFunc = void (*)(void* user, int flags);

// With createClient, creates our client and its ports (its announcements go to `notify`);
// always lists the devices (at most kMidiMaxDevices each, the tables cleared first). 1.
int MIDI_init(int createClient, TMidiNotifyFunc notify);
// With disposeClient, closes the client; always empties the tables.
void MIDI_deinit(int disposeClient);

int getMidiDeviceInputNameFromIndex(int index, char* buffer, size_t bufferBytes);
char const* getMidiDeviceInputName(int index);
char const* getMidiDeviceOutputName(int index);
int getMidiDeviceInputVID(int index);
int getMidiDeviceInputPID(int index);
int getMidiDeviceOutputVID(int index);
int getMidiDeviceOutputPID(int index);
int getMidiDeviceInputTotal();
int getMidiDeviceOutputTotal();
void setMidiDeviceInputSelected(int index, int value);

// The MIDI system in use: the ALSA sequencer unless a test put another in its place.
platform::MidiBackend& midiBackend();
// Replaces the backend (tests: a fake device table); gives back the previous one. Only
// while no MIDI input or output is open.
std::unique_ptr<platform::MidiBackend> replaceMidiBackend(std::unique_ptr<platform::MidiBackend> backend);

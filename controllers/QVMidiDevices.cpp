/*
 * Keeps one process-wide list of MIDI inputs and outputs, and the backend it is read from.
 * MIDI_init creates the client if asked, empties the tables and refills them from the backend; the
 * getters then read them by index, checked against the current count. The tables and the backend
 * are function-local statics, so they come into being at the first call. Setup changes travel the
 * other way: the backend calls onSetupChange, which passes the ones it can name to the listener
 * given to MIDI_init.
 */
#include "controllers/QVMidiDevices.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/QVLogging.h"

QVMidiDeviceTables& midiDevices() {
  static QVMidiDeviceTables tables;
  return tables;
}

namespace {

// Built at first use, so even a first call from replaceMidiBackend makes the ALSA backend and
// gives it back as the previous one.
std::unique_ptr<platform::MidiBackend>& backendSlot() {
  static std::unique_ptr<platform::MidiBackend> backend = platform::makeAlsaMidiBackend();
  return backend;
}

// Table indexes are dense: a port with endpoint 0 takes no place, so ports with endpoints 20, 0
// and 24 become entries 0 and 1. The format must take an int, a string and two ints, in that
// order.
int fillTable(TQVMidiDevice* table, std::vector<platform::MidiPortInfo> const& ports, char const* format) {
  int count = 0;
  for (platform::MidiPortInfo const& port : ports) {
    if (count == kMidiMaxDevices) break;
    if (port.endpoint == 0) continue;
    TQVMidiDevice& device = table[count];
    device = TQVMidiDevice{};
    device.name = port.name;
    device.endpoint = port.endpoint;
    device.vendorId = port.vendorId;
    device.productId = port.productId;
    QVLOG(format, count, device.name.c_str(), device.vendorId, device.productId);
    ++count;
  }
  return count;
}

TMidiNotifyFunc midiNotificationFunction = nullptr;

char const* setupChangeName(int flags) {
  // The flags are compared as one value, so a combination such as 5 (1 and 4) has no name here and
  // onSetupChange does not pass it on.
  switch (flags) {
    case platform::kMidiSetupAdded:
      return "kMIDIMsgObjectAdded";
    case platform::kMidiSetupRemoved:
      return "kMIDIMsgObjectRemoved";
    case platform::kMidiSetupChanged:
      return "kMIDIMsgSetupChanged";
    case platform::kMidiSetupPropertyChanged:
      return "kMIDIMsgPropertyChanged";
    default:
      return nullptr;
  }
}

// MIDI thread: names the change as the log has always named it, then tells the listener.
void onSetupChange(void* user, int flags) {
  char const* name = setupChangeName(flags);
  QVLOG("%s", name != nullptr ? name : "kMIDIMsg OTHER (unknown)");
  if (name != nullptr && midiNotificationFunction != nullptr) midiNotificationFunction(user, flags);
}

bool validInput(int index) { return index >= 0 && index < midiDevices().inputCount; }
bool validOutput(int index) { return index >= 0 && index < midiDevices().outputCount; }

}  // namespace

platform::MidiBackend& midiBackend() { return *backendSlot(); }

std::unique_ptr<platform::MidiBackend> replaceMidiBackend(std::unique_ptr<platform::MidiBackend> backend) {
  return std::exchange(backendSlot(), std::move(backend));
}

int MIDI_init(int createClient, TMidiNotifyFunc notify) {
  platform::MidiBackend& backend = midiBackend();
  // Stored before the client is created, because onSetupChange can run on the MIDI thread as soon
  // as the client exists.
  if (createClient != 0) midiNotificationFunction = notify;
  if (createClient != 0 && !backend.createClient(&onSetupChange, nullptr)) {
    QVLOG("no MIDI system: no MIDI client created, no MIDI device listed");
  }
  // A second init without deinit must not append the same devices again.
  MIDI_deinit(0);
  QVMidiDeviceTables& tables = midiDevices();
  tables.inputCount = fillTable(tables.inputs, backend.listSources(kMidiMaxDevices), "MidiIn  %d: '%s' (VID:PID = %04X:%04X)");
  tables.outputCount =
      fillTable(tables.outputs, backend.listDestinations(kMidiMaxDevices), "MidiOut %d: '%s' (VID:PID = %04X:%04X)");
  return 1;
}

void MIDI_deinit(int disposeClient) {
  if (disposeClient != 0) midiBackend().disposeClient();
  // The selected marks go too, and pointers from the name getters must not be used after this.
  midiDevices() = QVMidiDeviceTables{};
}

int getMidiDeviceInputNameFromIndex(int index, char* buffer, size_t bufferBytes) {
  if (buffer == nullptr || bufferBytes == 0) return 0;
  buffer[0] = 0;
  if (!validInput(index)) return 0;
  std::string const& name = midiDevices().inputs[index].name;
  // One byte is kept for the terminator: a buffer of 5 turns "Keypad" into "Keyp".
  size_t const n = std::min(name.size(), bufferBytes - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return 1;
}

char const* getMidiDeviceInputName(int index) { return validInput(index) ? midiDevices().inputs[index].name.c_str() : nullptr; }
char const* getMidiDeviceOutputName(int index) {
  return validOutput(index) ? midiDevices().outputs[index].name.c_str() : nullptr;
}
int getMidiDeviceInputVID(int index) { return validInput(index) ? midiDevices().inputs[index].vendorId : 0; }
int getMidiDeviceInputPID(int index) { return validInput(index) ? midiDevices().inputs[index].productId : 0; }
int getMidiDeviceOutputVID(int index) { return validOutput(index) ? midiDevices().outputs[index].vendorId : 0; }
int getMidiDeviceOutputPID(int index) { return validOutput(index) ? midiDevices().outputs[index].productId : 0; }
int getMidiDeviceInputTotal() { return midiDevices().inputCount; }
int getMidiDeviceOutputTotal() { return midiDevices().outputCount; }

void setMidiDeviceInputSelected(int index, int value) {
  if (validInput(index)) midiDevices().inputs[index].selected = value;
}

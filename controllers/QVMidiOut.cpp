/*
 * Looks up the endpoint once, at construction, and sends to that copy; an index outside the output
 * table is not lowered but leaves the object closed, and outlong then does nothing.
 */
#include "controllers/QVMidiOut.h"

#include "controllers/QVMidiDevices.h"

CQVMidiOut::CQVMidiOut(int deviceIndex) : deviceIndex_(deviceIndex) {
  if (deviceIndex < 0 || deviceIndex >= getMidiDeviceOutputTotal()) return;
  endpoint_ = midiDevices().outputs[deviceIndex].endpoint;
  opened_ = endpoint_ != 0;
}

void CQVMidiOut::outlong(char const* data, unsigned long length) {
  if (!opened_ || data == nullptr || length < 1 || length > kMaxMessageBytes) return;
  midiBackend().send(endpoint_, reinterpret_cast<unsigned char const*>(data), length);
}

/*
 * Receives raw packets from one MIDI source and hands on whole messages. onBytes, which the
 * backend calls with the object as its reference, leads to handlePacket, which sends the packet
 * down the SysEx or the short-message path. That choice is kept across packets: once an F0 has
 * opened a SysEx, what follows is gathered until an F7 closes it.
 */
#include "controllers/QVMidiIn.h"

#include "common/QVLogging.h"
#include "controllers/QVMidiDevices.h"

namespace {
constexpr unsigned char kSysExStart = 0xF0;
constexpr unsigned char kSysExEnd = 0xF7;
}  // namespace

// The closing F7 needs room as well: with a capacity of 4, F0 01 02 03 F7 stores four bytes, then
// sets overflowed and still returns true.
bool appendSysexArray(unsigned char* buffer, int capacityBytes, unsigned char const* data, int length, int& position,
                      bool& overflowed) {
  for (int i = 0; i < length; ++i) {
    unsigned char const byte = data[i];
    if (byte == kSysExStart) {
      position = 0;
      overflowed = false;
    }
    if (position < capacityBytes) buffer[position++] = byte;
    else overflowed = true;
    if (byte == kSysExEnd) return true;
  }
  return false;
}

CQVMidiIn::CQVMidiIn(int deviceIndex, TMidiShortCallback shortCallback, TMidiSysExCallback sysexCallback, void* user)
    : user_(user), shortCallback_(shortCallback), sysexCallback_(sysexCallback) {
  int const count = getMidiDeviceInputTotal();
  // With 3 inputs, index 7 becomes 2; with none, it becomes -1 and the constructor stops below.
  if (deviceIndex > count - 1) deviceIndex = count - 1;
  deviceIndex_ = deviceIndex;
  if (deviceIndex < 0) return;
  // Allocated before connecting, since packets may arrive on the reader thread from then on.
  sysex_ = std::make_unique<unsigned char[]>(kSysExBytes);
  endpoint_ = midiDevices().inputs[deviceIndex].endpoint;
  if (endpoint_ != 0) opened_ = midiBackend().connectSource(endpoint_, &CQVMidiIn::onBytes, this);
}

CQVMidiIn::~CQVMidiIn() {
  if (opened_) midiBackend().disconnectSource(endpoint_, this);
}

void CQVMidiIn::onBytes(void* ref, unsigned char const* bytes, int length, int timeOffsetMs) {
  static_cast<CQVMidiIn*>(ref)->handlePacket(bytes, length, timeOffsetMs);
}

void CQVMidiIn::handlePacket(unsigned char const* bytes, int length, int timeOffsetMs) {
  if (bytes == nullptr || length <= 0) return;
  if (bytes[0] == kSysExStart) {
    sysexInProgress_ = true;
    sysexLength_ = 0;
    sysexOverflowed_ = false;
  }
  if (sysexInProgress_) handleSysEx(bytes, length);
  else handleShortMessages(bytes, length, timeOffsetMs);
}

void CQVMidiIn::handleShortMessages(unsigned char const* bytes, int length, int timeOffsetMs) {
  if (shortCallback_ == nullptr) return;
  if (length <= 3) {
    // C3 05 gives status C0, channel 3, data1 5 and data2 -1.
    int const data1 = length >= 2 ? bytes[1] : -1;
    int const data2 = length >= 3 ? bytes[2] : -1;
    shortCallback_(user_, bytes[0] & 0xF0, bytes[0] & 0x0F, data1, data2, timeOffsetMs);
    return;
  }
  // A trailing part shorter than a whole message is dropped.
  for (int at = 0; at + 3 <= length; at += 3) {
    // Seven bytes give messages at 0 and 3; the last byte is left out.
    shortCallback_(user_, bytes[at] & 0xF0, bytes[at] & 0x0F, bytes[at + 1], bytes[at + 2], timeOffsetMs);
  }
}

void CQVMidiIn::handleSysEx(unsigned char const* bytes, int length) {
  if (sysex_ == nullptr) return;
  if (!appendSysexArray(sysex_.get(), kSysExBytes, bytes, length, sysexLength_, sysexOverflowed_)) return;
  sysexInProgress_ = false;
  if (sysexOverflowed_) {
    QVLOG("error: MIDI input %d: a SysEx message longer than %d bytes was dropped", deviceIndex_, kSysExBytes);
    sysexLength_ = 0;
    sysexOverflowed_ = false;
    return;
  }
  if (sysexCallback_ != nullptr) sysexCallback_(user_, sysex_.get(), sysexLength_);
}

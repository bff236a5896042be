// CQVMidiIn: one opened MIDI source. The MIDI system hands it each incoming event as a
// packet of raw bytes; the packet parser splits short messages (status with the channel
// masked off, the channel, two data bytes or -1) and gathers SysEx messages, which may span
// many packets, into one buffer delivered when the closing F7 arrives.
//
// Threads: constructed and destroyed on the thread that reloads the controllers; the parser
// and the callbacks run on the MIDI reader thread, which the destructor waits for. The
// callbacks must hand the data on without blocking.
#pragma once

#include <memory>

#include "platform/midi/MidiBackend.h"

using TMidiShortCallback = void (*)(void* user, int status, int channel, int data1, int data2, int timeOffsetMs);
using TMidiSysExCallback = void (*)(void* user, unsigned char* data, int length);

// Appends one packet's bytes to a SysEx buffer: F0 starts over at 0, F7 is stored and ends
// the message (true; the packet's later bytes are dropped). A message that would not fit
// `capacityBytes` sets `overflowed` and keeps only what fitted.
bool appendSysexArray(unsigned char* buffer, int capacityBytes, unsigned char const* data, int length, int& position,
                      bool& overflowed);

class CQVMidiIn {
 public:
  static constexpr int kSysExBytes = 32768;

  // An index above the last input is lowered to it; outside the table nothing is opened.
  CQVMidiIn(int deviceIndex, TMidiShortCallback shortCallback, TMidiSysExCallback sysexCallback, void* user);
  ~CQVMidiIn();
  CQVMidiIn(CQVMidiIn const&) = delete;
  CQVMidiIn& operator=(CQVMidiIn const&) = delete;

  int deviceIndex() const { return deviceIndex_; }
  bool isOpened() const { return opened_; }

  // MIDI thread: one packet of the source.
  void handlePacket(unsigned char const* bytes, int length, int timeOffsetMs);

 private:
  static void onBytes(void* ref, unsigned char const* bytes, int length, int timeOffsetMs);
  void handleShortMessages(unsigned char const* bytes, int length, int timeOffsetMs);
  void handleSysEx(unsigned char const* bytes, int length);

  int deviceIndex_ = -1;
  bool opened_ = false;
  void* user_ = nullptr;
  TMidiShortCallback shortCallback_ = nullptr;
  TMidiSysExCallback sysexCallback_ = nullptr;
  std::unique_ptr<unsigned char[]> sysex_;
  int sysexLength_ = 0;
  bool sysexInProgress_ = false;
  bool sysexOverflowed_ = false;
  platform::MidiEndpoint endpoint_ = 0;
};

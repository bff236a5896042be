// CQVMidiOut: one MIDI destination a controller sends to (identity requests, script output).
// Used by the thread that owns its controller.
#pragma once

#include "platform/midi/MidiBackend.h"

class CQVMidiOut {
 public:
  static constexpr unsigned long kMaxMessageBytes = 256;

  explicit CQVMidiOut(int deviceIndex);
  bool isOpened() const { return opened_; }
  int deviceIndex() const { return deviceIndex_; }
  // Sends 1..kMaxMessageBytes bytes as one message; other lengths send nothing.
  void outlong(char const* data, unsigned long length);

 private:
  int deviceIndex_ = -1;
  bool opened_ = false;
  platform::MidiEndpoint endpoint_ = 0;
};

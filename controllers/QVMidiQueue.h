// The hand-over of MIDI messages from the MIDI reader thread to the render thread: records
// carried by value in a lock-free queue, so the MIDI thread never waits and nothing is
// allocated per message. The render thread's tick drains it: a controller's message goes to
// that controller, an internal "setup has changed" message reloads the controllers, any other
// message goes to the built-in mapping.
#pragma once

struct TMIDIQueueMessage {
  void* controller = nullptr;  // the CQVHardwareController it came from; null for internal ones
  int marker = -1;             // -1 a MIDI message, -128 "the MIDI setup has changed"
  int status = 0;              // channel masked off
  int channel = 0;
  int data1 = -1;
  int data2 = -1;
  int timeOffsetMs = 0;
  int spare = -1;
};

constexpr int kMidiMarkerMessage = -1;
constexpr int kMidiMarkerSetupChanged = -128;

// MIDI thread: the only producer.
void PutMidiData(void* controller, int marker, int status, int channel, int data1, int data2, int timeOffsetMs);
// Render thread (the tick passes true): empties the queue; with false the messages are dropped.
void MIDIProcessRequestCallback(bool enabled);
// A MIDI setup announcement (flags of MIDI_init's notify): a change queues the reload.
void MIDISetupChangedNotification(void* user, int flags);
